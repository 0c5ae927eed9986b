// The setup helper application: parses the command line, sets up logging, loads deployer.xml,
// hands its lists to the deployment engine and runs one mode (restart, uninstall or install).
#pragma once

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

#include <Poco/AutoPtr.h>
#include <Poco/Util/Application.h>
#include <Poco/Util/LayeredConfiguration.h>
#include <Poco/Util/OptionSet.h>

#include "deploy/package_deployer.h"
#include "system/deployment_lists.h"

namespace qnsdk::installer {

// Command-line handlers fill the string and flag fields while init parses options. main then reads
// those fields to pick one mode. m_init_error and m_last_error_message carry the run's outcome
// into the remote log.
class DeployerApplication : public Poco::Util::Application {
public:
    // What main answers when restart or uninstall is refused; the system shows its low byte.
    static constexpr int kExitAppInUse = 4008;

    DeployerApplication();

    bool upgrade() const { return m_upgrade; }
    bool self_upgrade() const { return m_self_upgrade; }
    bool silent() const { return m_silent; }
    // Dereferences m_deployer without a check, so the deployer must already exist when this is
    // called.
    const PackageDeployer& deployer() const { return *m_deployer; }

protected:
    void initialize(Poco::Util::Application& self) override;
    void uninitialize() override;
    void defineOptions(Poco::Util::OptionSet& options) override;
    int main(const ArgVec& args) override;

    void handle_help(const std::string& name, const std::string& value);
    void handle_config(const std::string& name, const std::string& value);
    void handle_appid(const std::string& name, const std::string& value);
    void handle_userid(const std::string& name, const std::string& value);
    void handle_appver(const std::string& name, const std::string& value);
    void handle_uninstall(const std::string& name, const std::string& value);
    void handle_restart(const std::string& name, const std::string& value);
    void handle_upgrade(const std::string& name, const std::string& value);
    void handle_silent(const std::string& name, const std::string& value);
    void handle_installer_key(const std::string& name, const std::string& value);
    void handle_env(const std::string& name, const std::string& value);
    void handle_lurl(const std::string& name, const std::string& value);
    void handle_report(const std::string& name, const std::string& value);
    void handle_omaha_server_url(const std::string& name, const std::string& value);

    void _display_help();
    int _start_deploy();
    bool load_configuration();
    std::string build_config_path() const;

    std::string _get_install_path() const;
    bool _get_softlink_pairs(SoftLinkMap& links) const;
    bool _get_daemons_to_launch(DaemonList& daemons) const;
    bool _get_agents_to_launch(AgentMap& agents) const;
    bool _get_map_of_file_to_be_copied(FilesMap& files) const;
    bool _get_executable_file_names(ExecutableList& executables) const;

private:
    std::string configuration_path() const;
    void hand_configuration_to_deployer();
    void apply_network_settings();
    void report_configuration_error();
    // Answers true, with the error fields set and a failure event printed, only when the shared
    // service info reports active connections.
    bool refuse_when_in_use(const char* abort_message);
    int run_restart();
    int run_uninstall();
    void run_install();
    void change_to_configuration_folder();
    void send_remote_log();

    // _start_deploy uses the deployer in every mode except a configuration error.
    std::shared_ptr<PackageDeployer> m_deployer;
    std::string m_app_id;
    std::string m_installer_key;
    std::string m_env;
    std::string m_logger_url;
    std::string m_user_id;
    std::string m_config_path;
    std::string m_app_version;
    // A non-empty value selects uninstall mode unless restart was also given, and is passed to the
    // deployer's uninstall as is.
    std::string m_uninstall;
    std::string m_report;
    std::string m_omaha_server_url;
    // Restart is checked before uninstall and install, so it wins when several modes are given.
    bool m_restart = false;
    bool m_upgrade = false;
    // Only true together with m_upgrade, when the upgrade value is exactly "self".
    bool m_self_upgrade = false;
    bool m_silent = false;
    // Zero means no error so far. kErrorConfiguration turns the run into a report only. After the
    // run, a zero is replaced by the deployer's last error.
    int32_t m_init_error = 0;
    std::string m_last_error_message;
    // Holds the whole run's log text; send_remote_log posts it when the configuration has a
    // "logger" key.
    std::stringstream m_memory_log;
    SoftLinkMap m_softlinks;
    DaemonList m_daemons;
    AgentMap m_agents;
    FilesMap m_files;
    // Read raw for the "data_source" and "logger" keys during the run.
    Poco::AutoPtr<Poco::Util::LayeredConfiguration> m_config;
};

}  // namespace qnsdk::installer
