// Install on device: stop the services, copy the files, make the links, start the services
// and merge the machine's plug-in registry with the package's.
#include <Poco/File.h>
#include <Poco/Format.h>

#include "deploy/package_deployer.h"
#include "omaha/omaha_client.h"
#include "registry/installer_registry.h"
#include "system/commands_interpreter.h"
#include "system/platform_info.h"
#include "util/event_lines.h"
#include "util/installer_logger.h"

namespace qnsdk::installer {
namespace {

using util::installer_logger;

// The plug-in registry, below the installation root.
constexpr const char kRegistryPath[] = "Sentrel/Plugin/plugin.cfg";
// Logged when the package holds a bundle whose Contents/MacOS has no executable entry.
constexpr const char kBadPermissions[] =
    "The unpacked data contains bundles with a wrong module permissions. It looks like the old "
    "autoupdater is in use.";

void log_step(const std::string& line) {
    installer_logger().information(line);
}

// The files map without the entry that would land on the registry path; the entry's source is
// then where the package's registry is read from. Unchanged when no entry lands there, or when
// it is the only one.
FilesMap without_registry_entry(const FilesMap& files, const std::string& install_dir,
                                const std::string& package_folder, const std::string& registry_path,
                                std::string& package_registry) {
    // Works on a copy, so the caller's map is never changed. Keys are source paths joined to
    // package_folder, and destinations are joined to install_dir.
    FilesMap rest = files;
    for (auto entry = rest.begin(); entry != rest.end(); ++entry) {
        // The size check keeps a one-entry map whole. With only {a.cfg ->
        // Sentrel/Plugin/plugin.cfg}, nothing is removed and package_registry keeps its incoming
        // value. Only the first matching entry is removed, and the match is a plain string
        // comparison of the joined paths.
        if (rest.size() > 1 &&
            combine_path(install_dir, entry->second.destination) == registry_path) {
            package_registry = combine_path(package_folder, entry->first);
            rest.erase(entry);
            break;
        }
    }
    return rest;
}

}  // namespace

// The order is: stop services, read the old registry, choose the files, check the bundles, copy,
// make links, start services, merge the registry. It returns false when the bundle check, the
// copy, the links or the service start fails. The merge never fails the call. Self-upgrade mode
// skips the stop and the start and copies the registry entry like any other file.
bool PackageDeployer::install_on_device(Poco::File& install_dir, const std::string& package_folder,
                                        const char* app_version) {
    log_step("[+] install_on_device()");
    send_omaha_event(kEventDeviceInstallStarted, kEventResultSuccess);
    // In self-upgrade mode the services keep running, yet the stopped event is still sent.
    if (!m_self_upgrade) {
        stop_services();
    }
    send_omaha_event(kEventServicesStopped, kEventResultSuccess);

    // Built with combine_path like the destinations in without_registry_entry, because the two are
    // compared as strings: an entry matches only when its destination joins to exactly this text.
    const std::string registry_path = combine_path(install_dir.path(), kRegistryPath);
    const bool registry_readable = read_existing_registry(registry_path);
    send_omaha_event(kEventRegistryRead, kEventResultSuccess);
    // A readable registry is replaced only by the merge's commit, in one step: copying the
    // package's registry over it first would leave the machine without its record of installed
    // versions when the run ends before the merge (killed, or out of disk space).
    std::string new_registry_path = registry_path;
    // When the old registry opened outside self-upgrade, the package's registry entry is left out
    // of the copy, and new_registry_path is pointed at that entry's source inside the package.
    // Otherwise every file is copied, and new_registry_path stays the installed path, which
    // merge_registry reads after the copy.
    const FilesMap files = registry_readable && !m_self_upgrade
                               ? without_registry_entry(m_files, install_dir.path(), package_folder,
                                                        registry_path, new_registry_path)
                               : m_files;

    bool bundle_found = false;
    bool executable_found = false;
    // Runs before any file is copied, so a rejected package leaves the installed files untouched,
    // but services stopped above stay stopped.
    _check_files_permissions(Poco::File(package_folder), bundle_found, executable_found);
    log_step(Poco::format("_check_file_permissions(%s, %s, %s)", package_folder,
                          std::string(bundle_found ? "YES" : "NO"),
                          std::string(executable_found ? "YES" : "NO")));
    if (bundle_found && !executable_found) {
        log_step(kBadPermissions);
        return false;
    }

    // Short-circuit order: links are made only after a successful copy, and services start only
    // after the links. A failure leaves in place whatever the earlier steps did.
    if (!copy_package_files(files, install_dir, package_folder) || !create_package_links() ||
        !start_services()) {
        return false;
    }
    send_omaha_event(kEventServicesStarted, kEventResultSuccess);
    // A null app_version becomes an empty version id for the merge.
    merge_registry(new_registry_path, app_version ? app_version : "");
    log_step("[-] install_on_device()");
    log_step("[-] install_on_device(): TRUE");
    return true;
}

// The false flag stops the daemons and then the agents; neither result is checked.
void PackageDeployer::stop_services() {
    log_step(
        "[=] install_on_device(): !m_is_self_upgrade_mode -> "
        "launchd_for_daemons_map(m_daemons_to_launch, false);");
    CommandsInterpreter::launchd_for_daemons_map(m_daemons, false);
    log_step(
        "[=] install_on_device(): !m_is_self_upgrade_mode -> "
        "launchd_for_agents_map(m_daemons_to_launch, false);");
    CommandsInterpreter::launchd_for_agents_map(m_agents, false);
}

bool PackageDeployer::read_existing_registry(const std::string& registry_path) {
    log_step("[=] install_on_device(): BEGIN: DO READ an existing registry...");
    bool opened = false;
    // With no registry file, m_installer_registry keeps its earlier value and false is returned. A
    // file that exists but fails to open still sets m_installer_registry, and false is returned
    // too.
    if (file_exists(Poco::File(registry_path))) {
        m_installer_registry = std::make_shared<InstallerRegistry>();
        opened = m_installer_registry->open(registry_path);
        if (!opened) {
            installer_logger().warning(
                "It seems to be an issue in the existing package, because the system couldn't "
                "open a registry file.");
        }
    }
    log_step("[=] install_on_device(): END: ------------");
    return opened;
}

bool PackageDeployer::copy_package_files(const FilesMap& files, Poco::File& install_dir,
                                         const std::string& package_folder) {
    int error_code = 0;
    log_step("[=] install_on_device(): CommandsInterpreter::copy_files -> in");
    // copy_files fills error_code, which is sent as the failure event's extra code.
    if (CommandsInterpreter::copy_files(files, package_folder, install_dir.path(), &error_code)) {
        log_step("[=] install_on_device(): CommandsInterpreter::copy_files -> out: TRUE");
        send_omaha_event(kEventFilesCopied, kEventResultSuccess);
        send_omaha_event(kEventCopyStepDone, kEventResultSuccess);
        return true;
    }
    // The failure event carries an extra code, so it is built here instead of through
    // send_omaha_event and needs its own client check.
    if (m_omaha_client) {
        OmahaEvent event;
        event.event_type = kEventCopyFilesFailed;
        event.event_result = kEventResultError;
        event.extra_code = error_code;
        m_omaha_client->send_event(event);
    }
    send_omaha_event(kEventInstallAbandoned, kEventResultCancelled);
    const std::string line = Poco::format(util::event_text::kCopyFiles, int(util::kErrorCopyFiles));
    log_step(line);
    installer_logger().critical("Couldn't copy files to destination! FAILED!");
    util::print_event_line(line);
    log_step("[=] install_on_device(): CommandsInterpreter::copy_files -> out: FALSE");
    return false;
}

bool PackageDeployer::create_package_links() {
    log_step("[=] install_on_device(): create_soft_links -> in");
    if (!CommandsInterpreter::create_soft_links(m_softlinks)) {
        send_omaha_event(kEventLinksFailed, kEventResultError);
        installer_logger().critical("Couldn't create softlinks! FAILED!");
        log_step("[=] install_on_device(): create_soft_links -> out: FALSE");
        return false;
    }
    log_step("[=] install_on_device(): create_soft_links -> out: TRUE");
    send_omaha_event(kEventLinksCreated, kEventResultSuccess);
    send_omaha_event(kEventLinkStepDone, kEventResultSuccess);
    return true;
}

// In self-upgrade mode nothing is started and the step counts as success, matching the skipped
// stop.
bool PackageDeployer::start_services() {
    if (m_self_upgrade) {
        return true;
    }
    log_step("[=] install_on_device(): launchd_for_daemons_map || launchd_for_agents_map -> in");
    // Agents start only when the daemons started. Either failure fails the install after the files
    // and links are already in place.
    if (!CommandsInterpreter::launchd_for_daemons_map(m_daemons, true) ||
        !CommandsInterpreter::launchd_for_agents_map(m_agents, true)) {
        send_omaha_event(kEventServicesStartFailed, kEventResultError);
        installer_logger().critical("Couldn't launch daemon/agent. FAILED!");
        log_step(
            "[=] install_on_device(): launchd_for_daemons_map || launchd_for_agents_map -> out: "
            "FALSE");
        return false;
    }
    log_step(
        "[=] install_on_device(): launchd_for_daemons_map || launchd_for_agents_map -> out: TRUE");
    return true;
}

// Outside self-upgrade, when a registry object is held, the package's registry is merged into it
// and committed. In self-upgrade mode, or with no registry object, the file at new_registry_path
// is only opened to log its state and left as it is.
void PackageDeployer::merge_registry(const std::string& new_registry_path,
                                     const std::string& version) {
    InstallerRegistry new_registry;
    const bool new_opened = new_registry.open(new_registry_path);
    log_step("[=] install_on_device(): if (!m_is_self_upgrade_mode && m_registry) -> before");
    if (m_self_upgrade) {
        if (new_opened) {
            log_step("Only new plugin.cfg found, save it without changes.");
        } else {
            installer_logger().warning("No present or no any correct plugin.cfg files.");
        }
        return;
    }
    if (!m_installer_registry) {
        log_step(
            "It is a self upgrade of the auto-updater mode. There are no need actions on the "
            "Registry.");
        return;
    }
    log_step("[=] install_on_device(): if (!m_is_self_upgrade_mode && m_registry) -> in");
    // With an unreadable package registry the old registry is committed unchanged.
    if (!new_opened) {
        log_step("No new plugin.cfg, save old version.");
    } else {
        merge_version_into_old_registry(new_registry, version);
    }
    m_installer_registry->commit();
    log_step("[=] install_on_device(): if (!m_is_self_upgrade_mode && m_registry) -> out");
}

// Four cases, by whether version is in the old registry, the new one, both or neither.
void PackageDeployer::merge_version_into_old_registry(InstallerRegistry& new_registry,
                                                      const std::string& version) {
    std::shared_ptr<RegistryItem> new_item;
    std::shared_ptr<RegistryItem> old_item;
    new_registry.get_version(version, new_item);
    m_installer_registry->get_version(version, old_item);
    if (old_item && new_item) {
        // With both present, the old count goes up by one on both items, e.g. 3 becomes 4. The new
        // item, carrying that count, is then added to the old registry.
        const int32_t counter = old_item->install_counter + 1;
        old_item->install_counter = counter;
        new_item->install_counter = counter;
        m_installer_registry->add_version(new_item);
    } else if (old_item) {
        log_step(
            "[=] install_on_device(): if (!m_is_self_upgrade_mode && m_registry) -> if (r_item) "
            "-- r_new_item == null");
        installer_logger().warning("It seems on downgrade upgrade.");
        log_step(Poco::format(
            "New plugin.cfg does not contain plugin version %s, just save the old one", version));
    } else if (new_item) {
        m_installer_registry->add_version(new_item);
    } else {
        log_step(
            "[=] install_on_device(): if (!m_is_self_upgrade_mode && m_registry) else (r_item) "
            "-> r_new_item == null");
        log_step(Poco::format(
            "No plugin version %s in the old or the new plugin.cfg; the new file's single version "
            "is registered under it",
            version));
        std::shared_ptr<RegistryItem> single;
        // When get_single_version succeeds, its item is renamed to version and added, e.g. an item
        // with id 2.0 is registered as 2.1; otherwise nothing is added.
        if (new_registry.get_single_version(single)) {
            single->id = version;
            m_installer_registry->add_version(single);
        }
    }
}

}  // namespace qnsdk::installer
