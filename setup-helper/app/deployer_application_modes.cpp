// The run itself: becoming root, picking the one mode and reporting the outcome.
#include <unistd.h>

#include <exception>
#include <memory>

#include <Poco/Exception.h>
#include <Poco/Format.h>
#include <Poco/Path.h>

#include "app/deployer_application.h"
#include "app/logs_sender.h"
#include "service/shared_service_info_controller.h"
#include "util/event_lines.h"

namespace qnsdk::installer {
namespace {

using service::shared::SharedServiceInfo;
using service::shared::SharedServiceInfoController;

// The user id setuid asks for: root.
constexpr uid_t kRootUserId = 0;
// Read raw, so an empty value is kept and can then be replaced by the upgrade default below.
constexpr const char kDataSourceKey[] = "data_source";
constexpr const char kRemoteLoggerKey[] = "logger";
// An upgrade without a data source installs from the working directory.
constexpr const char kUpgradeDataSource[] = ".";
// Stored as the last error message whenever restart or uninstall is refused.
constexpr const char kAppInUseMessage[] =
    "The SNT-service is in use, so a policy deprecates to stop it.";

// Runs an engine operation; whatever it throws is logged and counts as a failure.
template <class Operation>
bool run_guarded(Poco::Logger& logger, const char* label, Operation operation) {
    // The operation's own result passes through unchanged; only a throw turns into false.
    try {
        return operation();
    } catch (const Poco::Exception& error) {
        logger.critical(Poco::format("[%s] %s", std::string(label), error.displayText()));
    } catch (const std::exception& error) {
        logger.critical(Poco::format("[%s] %s", std::string(label), std::string(error.what())));
    } catch (...) {
        logger.critical(Poco::format("[%s] Unhandled error", std::string(label)));
    }
    // Reached only through one of the catches above.
    return false;
}

}  // namespace

// setuid(0) succeeds only when the process already has root privileges. Otherwise no mode runs and
// no remote log is sent.
int DeployerApplication::main(const ArgVec&) {
    if (setuid(kRootUserId) == 0) {
        return _start_deploy();
    }
    const std::string line = Poco::format(util::event_text::kChmod, int(util::kErrorChmod));
    logger().information(line);
    util::print_event_line(line);
    m_init_error = util::kErrorChmod;
    m_last_error_message = "Could not setuid(0).";
    // The failure is visible only in the event line and the log; the exit code stays EXIT_OK.
    return EXIT_OK;
}

// The checks run in a fixed order: configuration error, then restart, then uninstall, then
// install.
int DeployerApplication::_start_deploy() {
    logger().information("_start_deploy() is invoked...");
    int result = EXIT_OK;
    if (m_init_error == util::kErrorConfiguration) {
        report_configuration_error();
    } else if (m_restart) {
        result = run_restart();
    } else if (!m_uninstall.empty()) {
        result = run_uninstall();
    } else {
        run_install();
    }
    // An error set earlier, such as app-in-use or a bad configuration, is kept instead of being
    // overwritten by the deployer's error.
    if (m_init_error == 0) {
        m_init_error = m_deployer->get_last_error(m_last_error_message);
    }
    // Runs for every mode, including a configuration error, so the outcome fields are final by
    // now.
    send_remote_log();
    return result;
}

void DeployerApplication::report_configuration_error() {
    const std::string path = configuration_path();
    util::print_event_line(Poco::format(util::event_text::kConfigurationNotFound,
                                        int(util::kErrorConfiguration), path));
    m_last_error_message = Poco::format("The configuration file is wrong: path=[%s]", path);
}

bool DeployerApplication::refuse_when_in_use(const char* abort_message) {
    std::unique_ptr<SharedServiceInfoController> reader(
        SharedServiceInfoController::create_reader());
    // Without a reader, the service counts as idle and the operation goes ahead.
    if (!reader) {
        return false;
    }
    SharedServiceInfo info{};
    reader->read(info);
    // A zero or negative count counts as no connections.
    if (info.active_connections <= 0) {
        return false;
    }
    logger().information(
        Poco::format("Installer detected active connections [%i]", int(info.active_connections)));
    logger().information(abort_message);
    m_init_error = util::kErrorAppInUse;
    m_last_error_message = kAppInUseMessage;
    util::print_event_line(
        Poco::format(util::event_text::kFailedToInstallUninstall, int(util::kStatusAppInUse)));
    return true;
}

int DeployerApplication::run_restart() {
    logger().information("Restart mode detected...");
    if (refuse_when_in_use("Restart aborted with APP_IS_IN_USE error code")) {
        return kExitAppInUse;
    }
    // A failed restart is only logged; the exit code is still EXIT_OK, and the deployer's error
    // reaches m_init_error afterwards.
    logger().information(m_deployer->restart() ? "Restart sucessful..." : "Restart FAILED");
    return EXIT_OK;
}

int DeployerApplication::run_uninstall() {
    logger().information("Uninstall mode detected...");
    if (refuse_when_in_use("Uninstallation aborted with APP_IS_IN_USE error code")) {
        return kExitAppInUse;
    }
    run_guarded(logger(), "m_deployer->uninstall", [this] {
        bool last = false;
        // Computed inside the guard, so an exception while reading the install path is caught and
        // logged too.
        const std::string install_path = _get_install_path();
        return m_deployer->uninstall(m_app_id.c_str(), m_app_version.c_str(), m_user_id.c_str(),
                                     m_uninstall.c_str(), install_path.c_str(), last);
    });
    util::print_event_line(
        Poco::format(util::event_text::kInstalledSuccessfully, int(util::kStatusInstalled)));
    logger().information("Uninstalled sucessful...");
    return EXIT_OK;
}

void DeployerApplication::run_install() {
    m_deployer->set_upgrade_mode(m_upgrade, m_self_upgrade);
    m_deployer->set_omaha_server_url(m_omaha_server_url);
    // The configuration needs a "data_source" key: getRawString without a default throws when the
    // key is missing, and this call sits outside any guard.
    std::string data_source = m_config->getRawString(kDataSourceKey);
    // For example, an upgrade with data_source="" installs from "."; a plain install keeps the
    // empty value.
    if ((m_upgrade || m_self_upgrade) && data_source.empty()) {
        data_source = kUpgradeDataSource;
    }
    // Done before deploy so that "." and other relative sources resolve against the
    // configuration's folder. For example, --config=/tmp/pkg/deployer.xml makes /tmp/pkg the
    // working directory.
    change_to_configuration_folder();
    const bool deployed = run_guarded(logger(), "m_deployer->deploy", [this, &data_source] {
        const std::string install_path = _get_install_path();
        return m_deployer->deploy(m_app_id.c_str(), m_installer_key.c_str(), m_env.c_str(),
                                  m_app_version.c_str(), m_user_id.c_str(), data_source.c_str(),
                                  install_path.c_str());
    });
    if (deployed) {
        logger().information("Application has been deployed...");
        util::print_event_line(
            Poco::format(util::event_text::kInstalledSuccessfully, int(util::kStatusInstalled)));
    } else {
        logger().error("Application has NOT been deployed!");
        util::print_event_line(
            Poco::format(util::event_text::kFailedToInstall, int(util::kStatusFailed)));
    }
}

// A relative data source is meant relative to the configuration given on the command line.
void DeployerApplication::change_to_configuration_folder() {
    // Without --config, the working directory stays as it was.
    if (m_config_path.empty()) {
        return;
    }
    const std::string folder = Poco::Path(m_config_path).parent().toString();
    // Failure is only a warning, and deploy then runs from the old working directory.
    if (chdir(folder.c_str()) != 0) {
        logger().warning(Poco::format("Could not change the working directory to %s", folder));
    }
}

void DeployerApplication::send_remote_log() {
    // The endpoint comes from the configuration's raw "logger" value; without that key nothing is
    // posted.
    if (!m_config->has(kRemoteLoggerKey)) {
        return;
    }
    LogsSender sender(m_config->getRawString(kRemoteLoggerKey), m_installer_key, m_init_error,
                      m_last_error_message, m_user_id, m_app_version, m_app_id);
    // Consumes m_memory_log from its current read position.
    sender.send(m_memory_log);
}

}  // namespace qnsdk::installer
