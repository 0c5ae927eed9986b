/*
 * Loads or unloads the launchd daemons and agents of a deployment list. launch_services walks the
 * (name, folder) pairs, builds each image path with service_image_path and hands it to
 * handle_daemon or handle_agent. Daemons run launchctl through osascript_admin_command and
 * run_system_command_with_stdlog, while agents go through launch_agent, which runs launchctl for
 * the console user. Failures are reported through report_launchctl_failure. A missing image counts
 * as success on unload; on load it fails after report_missing_daemon.
 */
#include <Poco/File.h>
#include <Poco/Format.h>

#include "system/commands_interpreter.h"
#include "system/launch_agent.h"
#include "system/launchctl_command.h"
#include "system/operation_log.h"
#include "system/process_utils.h"
#include "system/service_events.h"
#include "system/shell_quote.h"
#include "util/event_lines.h"

namespace qnsdk::installer {
namespace {

// The chown result only feeds the log line; a failed chown never stops the launch.
const char* chown_status(const std::string& image) {
    return chown_file(image) ? "OK" : "NO";
}

bool run_daemon_command(const std::string& image, bool is_load) {
    if (is_load) {
        // chown_file is called only when loading a daemon; an unload leaves the image's owner as
        // it is.
        log_operation(Poco::format("CHOWN STATUS: %s", std::string(chown_status(image))));
    }
    // launchctl_verb(is_load) picks the verb, and the force-write option comes before the image
    // path. The whole launchctl line is then wrapped by osascript_admin_command.
    const std::string command = osascript_admin_command(
        launchctl_command(launchctl_verb(is_load), kLaunchctlForceWriteOption, image));
    log_operation(Poco::format(
        "[=] CommandsInterpreter::launchd_for_daemons_map -> Daemon path: [%s] -- system(%s)",
        image, command));
    int32_t result_code = 0;
    const std::string output = run_system_command_with_stdlog(command, result_code);
    log_command_output(command, output);
    // Any nonzero exit code counts as failure and is reported together with the load direction.
    if (result_code != 0) {
        report_launchctl_failure(is_load, image, result_code);
        log_operation(
            Poco::format("[-] CommandsInterpreter::launchd_for_daemons_map -> Daemon "
                         "path: [%s] -- FAILED -- system(%s) : FALSE",
                         image, command));
        return false;
    }
    log_operation(Poco::format(
        "[=] CommandsInterpreter::launchd_for_daemons_map -> Daemon path: [%s] -- SUCCESS -- "
        "system(%s)",
        image, command));
    return true;
}

bool handle_daemon(const std::string& image, bool is_load) {
    log_operation(Poco::format(
        "[=] CommandsInterpreter::launchd_for_daemons_map -> Daemon path: [%s]", image));
    if (Poco::File(image).exists()) {
        log_operation(
            "[=] CommandsInterpreter::launchd_for_daemons_map -> file_exists(daemon_image)");
        return run_daemon_command(image, is_load);
    }
    log_operation("[=] CommandsInterpreter::launchd_for_daemons_map -> !file_exists(daemon_image)");
    // Unloading a service whose image is already gone has nothing to do, so it succeeds.
    if (!is_load) {
        return true;
    }
    report_missing_daemon();
    log_operation(
        "[-] CommandsInterpreter::launchd_for_daemons_map -> !file_exists(daemon_image) -- "
        "is_load=true : FALSE");
    return false;
}

bool run_agent_command(const std::string& image, bool is_load) {
    // Unlike daemons, agents get chown_file on both load and unload.
    log_operation(
        Poco::format("CHOWN (Agent: %s) STATUS: %s", image, std::string(chown_status(image))));
    std::string output;
    // launch_agent returns ESRCH with empty output when nobody is logged in at the console, so an
    // agent then fails here in either direction.
    const int32_t result_code = launch_agent(image, is_load, &output);
    if (result_code != 0) {
        report_launchctl_failure(is_load, image, result_code);
        log_operation(
            Poco::format(is_load ? "ERROR_LAUNCH_DAEMON [is_load=true; status = %d]:\n{%s\n}"
                                 : "ERROR_LAUNCH_DAEMON [is_load=false; status = %d]:\n{%s\n}",
                         int(result_code), output));
        log_operation(
            Poco::format("[-] CommandsInterpreter::launchd_for_agents_map -> Agent path: "
                         "[%s] if (file_exists(agent_image)) OSStatus status = %d: FALSE",
                         image, int(result_code)));
        return false;
    }
    log_operation(
        Poco::format("SUCCESS_LAUNCH_DAEMON [is_load=true; status = %d]:\n{%s\n}", 0, output));
    return true;
}

bool handle_agent(const std::string& image, bool is_load) {
    log_operation(Poco::format(
        "[=] CommandsInterpreter::launchd_for_agents_map -> Agent path: [%s] ", image));
    if (Poco::File(image).exists()) {
        return run_agent_command(image, is_load);
    }
    if (!is_load) {
        return true;
    }
    report_missing_daemon();
    log_operation(
        Poco::format("[-] CommandsInterpreter::launchd_for_agents_map -> Agent path: "
                     "[%s] if (!file_exists(agent_image)) : FALSE",
                     image));
    return false;
}

// Handles each service in order, stopping at the first failure; operation names the log lines.
template <class Services>
bool launch_services(const Services& services, bool is_load, const std::string& operation,
                     bool (*handle)(const std::string&, bool)) {
    log_operation("[+] CommandsInterpreter::" + operation);
    // A DaemonList is handled in configuration order, with duplicates handled twice; an AgentMap
    // comes in byte order of its names.
    for (const auto& [name, folder] : services) {
        if (!handle(service_image_path(folder, name), is_load)) {
            // Services after the failed one are not touched, so an earlier load or unload stays in
            // effect.
            return false;
        }
    }
    log_operation("[-] CommandsInterpreter::" + operation + " : TRUE");
    return true;
}

}  // namespace

bool CommandsInterpreter::launchd_for_daemons_map(const DaemonList& daemons, bool is_load) {
    return launch_services(daemons, is_load, "launchd_for_daemons_map", handle_daemon);
}

bool CommandsInterpreter::launchd_for_agents_map(const AgentMap& agents, bool is_load) {
    return launch_services(agents, is_load, "launchd_for_agents_map", handle_agent);
}

}  // namespace qnsdk::installer
