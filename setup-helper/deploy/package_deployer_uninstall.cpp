// Restart of the product's services, and removal of one installation or of the whole product.
#include <sys/stat.h>

#include <Poco/Environment.h>
#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Format.h>
#include <Poco/Thread.h>

#include "deploy/package_deployer.h"
#include "registry/installer_registry.h"
#include "system/commands_interpreter.h"
#include "system/platform_info.h"
#include "util/installer_logger.h"

namespace qnsdk::installer {
namespace {

using util::installer_logger;

// Pause between stopping and starting the services again.
constexpr long kRestartPauseMs = 200;
// The uninstall selector that removes the whole product.
constexpr const char kSelectAll[] = "all";
// Installer registry file, relative to the install path.
constexpr const char kRegistryPath[] = "Sentrel/Plugin/plugin.cfg";
// The product's privileged helper tools, removed in this order.
const std::list<std::string> kPrivilegedHelpers = {
    "com.quillon.vm-detector-microservice",
    "com.quillon.process-scanner-microservice",
    "com.quillon.internal-updater-microservice",
};
constexpr const char kUserSupportFolder[] = "Library/Application Support/Quillon";
constexpr const char kApplicationBundle[] = "/Applications/Sentrel.app";
constexpr const char kPreferencePane[] = "/Library/PreferencePanes/Sentrel.prefPane";

// Stops the services and then starts them again after a short pause. If stopping fails, no start
// is tried and the result is false.
template <class Services>
bool restart_services(const Services& services, bool (*launchd)(const Services&, bool)) {
    if (!launchd(services, false)) {
        return false;
    }
    Poco::Thread::sleep(kRestartPauseMs);
    return launchd(services, true);
}

// A version's folder is the one folder inside "Plugin" named by its id; an id that is empty, a
// dot entry or holds a slash would name a folder above it, the registry's own included.
bool is_version_folder_name(const std::string& version_id) {
    // For example, "1.2" passes, while "", "..", and "a/b" are all rejected.
    return !version_id.empty() && version_id != "." && version_id != ".." &&
           version_id.find('/') == std::string::npos;
}

void remove_folder(const std::string& path) {
    CommandsInterpreter::remove_folder(Poco::File(path));
}

// lstat does not follow the link, so this detects the link itself. A missing path answers false.
bool is_link(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// Removes one of the product's folders at a fixed place. A link standing there goes alone:
// the folder it points to belongs to someone else.
void remove_fixed_folder(const std::string& path) {
    if (is_link(path)) {
        CommandsInterpreter::remove_file(Poco::File(path));
        return;
    }
    remove_folder(path);
}

}  // namespace

// Both restarts run before the results are combined, so the agents are restarted even when the
// daemons fail.
bool PackageDeployer::restart() {
    installer_logger().information("[+] restart()");
    const bool daemons = restart_services(m_daemons, &CommandsInterpreter::launchd_for_daemons_map);
    const bool agents = restart_services(m_agents, &CommandsInterpreter::launchd_for_agents_map);
    const bool restarted = daemons && agents;
    installer_logger().information(restarted ? "[-] restart() rc = TRUE"
                                             : "[-] restart rc = FALSE");
    return restarted;
}

// last starts true and is lowered only when the registry shows other installs of the version. A
// version still in use is left in place and only its lowered counter is committed. Otherwise the
// version leaves the registry: if other versions remain, only its folder goes, and if none remain,
// or the selector is "all", the whole product is removed.
bool PackageDeployer::uninstall(const char* app_id, const char* app_version, const char* user_id,
                                const char* uninstall_selector, const char* install_path,
                                bool& last) {
    installer_logger().information("[+] uninstall()");
    if (!app_id || !app_version || !user_id || !uninstall_selector || !install_path) {
        installer_logger().critical("Uninstall - failed! params is missed.");
        return false;
    }
    // The selector must equal "all" exactly; any other text removes one version.
    const bool remove_all = std::string(uninstall_selector) == kSelectAll;
    last = true;
    std::shared_ptr<RegistryItem> version_item =
        release_registered_version(combine_path(install_path, kRegistryPath), app_version, last);

    if (!last && !remove_all) {
        if (m_installer_registry) {
            m_installer_registry->commit();
        }
        installer_logger().information("[-] uninstall()");
        return true;
    }
    // The item is null when the registry file is missing, cannot be opened or lacks this version.
    if (!version_item && !remove_all) {
        installer_logger().critical("r_version_to_be_removed is NULL!");
        return false;
    }
    if (!remove_all) {
        if (!m_installer_registry) {
            installer_logger().critical("m_registry is NULL!");
            return false;
        }
        m_installer_registry->del_version(version_item);
        m_installer_registry->commit();
    }
    // The remove_all case skips this branch and always removes the whole product.
    if (m_installer_registry && !m_installer_registry->empty() && !remove_all) {
        return remove_version(install_path, version_item->id);
    }
    remove_product(install_path);
    installer_logger().information("[-] uninstall()");
    return last;
}

// Returns null when the registry file is missing or the version is not found, and in that case
// leaves last as the caller set it. A counter of 2 gives last false and becomes 1; a counter of 1
// gives last true and becomes 0.
std::shared_ptr<RegistryItem> PackageDeployer::release_registered_version(
    const std::string& registry_path, const std::string& version, bool& last) {
    std::shared_ptr<RegistryItem> item;
    if (!file_exists(Poco::File(registry_path))) {
        return item;
    }
    // A new registry object replaces any earlier one, but only when the file exists.
    m_installer_registry = std::make_shared<InstallerRegistry>();
    if (m_installer_registry->open(registry_path) &&
        m_installer_registry->get_version(version, item)) {
        last = item->install_counter < 2;
        item->install_counter -= 1;
    }
    return item;
}

bool PackageDeployer::remove_version(const std::string& install_path,
                                     const std::string& version_id) {
    // The services are stopped before the folder is deleted and started again whether or not
    // anything was removed.
    stop_all_services();
    const std::string folder =
        Poco::format("%s%s%s%s%s%s", combine_path(install_path, "Sentrel"), std::string("/"),
                     std::string("Plugin"), std::string("/"), version_id, std::string("/"));
    const bool folder_name = is_version_folder_name(version_id);
    if (!folder_name) {
        installer_logger().critical(
            Poco::format("Version id [%s] names no folder of its own", version_id));
    }
    // A folder that is not there also makes the result false.
    const bool removed = folder_name && file_exists(Poco::File(folder));
    if (removed) {
        remove_folder(folder);
    }
    CommandsInterpreter::launchd_for_daemons_map(m_daemons, true);
    CommandsInterpreter::launchd_for_agents_map(m_agents, true);
    installer_logger().information(removed ? "[-] uninstall() rc = TRUE"
                                           : "[-] uninstall rc = FALSE");
    return removed;
}

// Services are stopped before their plists and files are removed, and the install path itself goes
// last.
void PackageDeployer::remove_product(const std::string& install_path) {
    stop_all_services();
    CommandsInterpreter::remove_soft_links(m_softlinks);
    CommandsInterpreter::remove_daemon_plists(m_daemons);
    CommandsInterpreter::remove_agent_plists(m_agents);
    CommandsInterpreter::remove_privileged_helpers(kPrivilegedHelpers);
    remove_user_support_folder();
    // The removal always reports success, so the preference pane always follows the bundle.
    remove_fixed_folder(kApplicationBundle);
    remove_fixed_folder(kPreferencePane);
    remove_folder(install_path);
}

void PackageDeployer::remove_user_support_folder() {
    try {
        // Poco raises NotFoundException when HOME is unset. An empty HOME is skipped so that a
        // folder relative to the working directory is never removed.
        const std::string home = Poco::Environment::get("HOME");
        if (!home.empty()) {
            remove_fixed_folder(combine_path(home, kUserSupportFolder));
        }
    } catch (const Poco::NotFoundException& e) {
        installer_logger().warning(
            Poco::format("Failed to get HOME environment variable msg=[%s]. ~/Library/Application "
                         "Support/Quillon/ folder will not be removed if it exists",
                         e.displayText()));
    }
}

// false asks launchd to stop each service in the maps.
void PackageDeployer::stop_all_services() {
    CommandsInterpreter::launchd_for_daemons_map(m_daemons, false);
    CommandsInterpreter::launchd_for_agents_map(m_agents, false);
}

}  // namespace qnsdk::installer
