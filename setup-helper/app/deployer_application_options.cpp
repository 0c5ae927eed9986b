// The command line of the setup helper: option table, callbacks and help text.
#include <iostream>

#include <Poco/Util/HelpFormatter.h>
#include <Poco/Util/Option.h>
#include <Poco/Util/OptionCallback.h>

#include "app/deployer_application.h"

namespace qnsdk::installer {
namespace {

using Poco::Util::Option;

// Placeholder shown in the help text for every option that takes a value.
constexpr const char kArgumentName[] = "name=value";
constexpr const char kHelpUsage[] = "OPTIONS";
constexpr const char kHelpHeader[] = "Sentrel Packages Manager.";
// The only upgrade value that also replaces the updater itself.
constexpr const char kSelfUpgradeValue[] = "self";
// Compared exactly, so --silent=TRUE or --silent=1 leaves silent mode off.
constexpr const char kSilentValue[] = "true";

using Handler = void (DeployerApplication::*)(const std::string&, const std::string&);

// One row of the option table; each row becomes one Poco option bound to its handler.
struct OptionDefinition {
    const char* name;
    const char* short_name;
    bool required;
    bool takes_argument;
    const char* help;
    Handler handler;
};

}  // namespace

void DeployerApplication::defineOptions(Poco::Util::OptionSet& options) {
    using App = DeployerApplication;
    // "userid" and "installer_key" share the short name "i": "-i" is rejected as ambiguous, and
    // callers give both in long form.
    const OptionDefinition definitions[] = {
        {"help", "h", false, false, "display help information on command line arguments",
         &App::handle_help},
        {"config", "c", false, true, "set a configuration file", &App::handle_config},
        {"appid", "a", true, true, "set an application identifier", &App::handle_appid},
        {"userid", "i", true, true, "set a current user identifier", &App::handle_userid},
        {"appver", "v", true, true, "set a version of an application to be installed.",
         &App::handle_appver},
        {"uninstall", "u", false, true, "inform a helper to uninstall packages.",
         &App::handle_uninstall},
        {"restart", "t", false, false, "inform a helper to restart daemons.", &App::handle_restart},
        {"upgrade", "r", false, true, "inform a helper to upgrade packages.", &App::handle_upgrade},
        {"silent", "s", false, true, "silent mode. no UI.", &App::handle_silent},
        {"installer_key", "i", false, true, "brand information", &App::handle_installer_key},
        {"env", "e", false, true, "environment information", &App::handle_env},
        {"lurl", "l", false, true, "remote logger url", &App::handle_lurl},
        {"report", "y", false, true, "report about installed version", &App::handle_report},
        {"omaha_server_url", "o", false, true, "omaha server url", &App::handle_omaha_server_url},
    };
    for (const OptionDefinition& definition : definitions) {
        // The last argument marks appid, userid and appver as required.
        Option option(definition.name, definition.short_name, definition.help, definition.required);
        // Poco rejects a second occurrence of a non-repeatable option. The callback calls the
        // handler as a member function on this object.
        option.repeatable(false).callback(
            Poco::Util::OptionCallback<App>(this, definition.handler));
        if (definition.takes_argument) {
            // The value is mandatory for these options, so an upgrade must be written with a
            // value, for example --upgrade=self or --upgrade=1.
            option.argument(kArgumentName, true);
        }
        options.addOption(option);
    }
    // Adds the base application's own options after this table.
    Application::defineOptions(options);
}

void DeployerApplication::handle_help(const std::string&, const std::string&) {
    _display_help();
    // Later command-line arguments are no longer handled after help is shown.
    stopOptionsProcessing();
}

void DeployerApplication::handle_config(const std::string&, const std::string& value) {
    m_config_path = value;
}

void DeployerApplication::handle_appid(const std::string&, const std::string& value) {
    m_app_id = value;
}

void DeployerApplication::handle_userid(const std::string&, const std::string& value) {
    m_user_id = value;
}

void DeployerApplication::handle_appver(const std::string&, const std::string& value) {
    m_app_version = value;
}

void DeployerApplication::handle_uninstall(const std::string&, const std::string& value) {
    m_uninstall = value;
}

void DeployerApplication::handle_restart(const std::string&, const std::string&) {
    // Takes no value; its presence alone selects restart mode.
    m_restart = true;
}

void DeployerApplication::handle_upgrade(const std::string&, const std::string& value) {
    m_upgrade = true;
    // For example, --upgrade=self sets both flags, while --upgrade=yes sets only m_upgrade.
    m_self_upgrade = value == kSelfUpgradeValue;
}

void DeployerApplication::handle_silent(const std::string&, const std::string& value) {
    // A later occurrence is rejected as a repeat, so the first value decides.
    m_silent = value == kSilentValue;
}

void DeployerApplication::handle_installer_key(const std::string&, const std::string& value) {
    m_installer_key = value;
}

void DeployerApplication::handle_env(const std::string&, const std::string& value) {
    m_env = value;
}

void DeployerApplication::handle_lurl(const std::string&, const std::string& value) {
    m_logger_url = value;
}

void DeployerApplication::handle_report(const std::string&, const std::string& value) {
    m_report = value;
}

void DeployerApplication::handle_omaha_server_url(const std::string&, const std::string& value) {
    m_omaha_server_url = value;
}

void DeployerApplication::_display_help() {
    // Formats every option defined above, plus the base application's options.
    Poco::Util::HelpFormatter formatter(options());
    formatter.setCommand(commandName());
    formatter.setUsage(kHelpUsage);
    formatter.setHeader(kHelpHeader);
    formatter.format(std::cout);
    // Flushed so the help text is complete before any later output.
    std::cout.flush();
}

}  // namespace qnsdk::installer
