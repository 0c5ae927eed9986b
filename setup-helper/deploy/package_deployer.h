// The deployment engine: holds what deployer.xml lists and runs one install, uninstall or
// restart. The application owns one deployer for the whole run.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <Poco/AutoPtr.h>
#include <Poco/File.h>
#include <Poco/Util/AbstractConfiguration.h>

#include "download/download_manager_events.h"
#include "omaha/omaha_event.h"
#include "system/deployment_lists.h"
#include "util/env_validation_storage.h"

namespace qnsdk::installer {

class OmahaClient;
class InstallerRegistry;
struct RegistryItem;

class PackageDeployer : public IDownloadManagerEvents {
public:
    // A public host that answers ICMP echo requests; probed when the update server fails.
    static constexpr const char kDefaultConnectivityProbe[] = "8.8.8.8";

    PackageDeployer();
    virtual ~PackageDeployer();
    PackageDeployer(const PackageDeployer&) = delete;
    PackageDeployer& operator=(const PackageDeployer&) = delete;

    // Download reports are shown by the downloader itself; the deployer ignores them.
    void on_download_status(Events event, uint64_t& missing, uint64_t& downloaded, int32_t code,
                            const char* message) override;

    void set_softlinks_map(const SoftLinkMap& links);
    void set_daemons_to_launch(const DaemonList& daemons);
    void set_agents_to_launch(const AgentMap& agents);
    void set_files_to_be_copied(const FilesMap& files);
    void set_upgrade_mode(bool upgrade, bool self_upgrade);
    void set_omaha_server_url(const std::string& url);
    // The address probed to tell "no internet connection" from a failing server.
    void set_connectivity_probe_address(const std::string& address);

    // message := the last error message; answers the last error code (0 when none).
    int32_t get_last_error(std::string& message) const;

    // Shares the configuration and opens its certificate entries with the storage key pair.
    void set_ca_storage(Poco::AutoPtr<Poco::Util::AbstractConfiguration> config);
    // The stored CA data for the URL's host at the first priority, or empty.
    std::string read_certificates_from_ca_storage(const std::string& url) const;

    bool deploy(const char* app_id, const char* installer_key, const char* env,
                const char* app_version, const char* user_id, const char* data_source,
                const char* install_dir);
    bool uninstall(const char* app_id, const char* app_version, const char* user_id,
                   const char* uninstall_selector, const char* install_path, bool& last);
    bool restart();

    // Steps of deploy, public for the tests that drive them one by one.
    bool prepare_filesystem_structure(Poco::File& install_dir);
    bool _unpack_data(const std::string& zip_path, Poco::File& target, const std::string& app_id);
    bool _reinitialize_deployer_from_online_config(const std::string& package_folder);
    void _check_files_permissions(Poco::File folder, bool& bundle_found, bool& executable_found);
    // Base64 of the file's SHA-1 digest; empty for a missing or empty file.
    std::string _get_base64_sha1_hash_poco(const std::string& path) const;
    bool prepare_data_online(std::string& data_source, Poco::File& package_file,
                             const char* user_id, const char* app_id, const char* app_version,
                             const char* installer_key, const char* env);
    bool install_on_device(Poco::File& install_dir, const std::string& package_folder,
                           const char* app_version);
    bool _register_deployment_status(const std::string& data_source,
                                     const std::string& package_folder, const std::string& app_id,
                                     const std::string& installer_key, const std::string& env,
                                     const std::string& status, const std::string& install_dir);

    const ExecutableList& executables() const { return m_executables; }
    const SoftLinkMap& softlinks_map() const { return m_softlinks; }
    const DaemonList& daemons_to_launch() const { return m_daemons; }
    const AgentMap& agents_to_launch() const { return m_agents; }
    const FilesMap& files_to_be_copied() const { return m_files; }
    bool upgrade_mode() const { return m_upgrade; }
    bool self_upgrade_mode() const { return m_self_upgrade; }
    const std::string& omaha_server_url() const { return m_omaha_server_url; }
    const std::string& connectivity_probe_address() const { return m_connectivity_probe; }
    Poco::AutoPtr<Poco::Util::AbstractConfiguration> ca_storage_config() const {
        return m_ca_storage_config;
    }

private:
    void create_omaha_client(const std::string& server_url, const char* installer_key,
                             const char* env, const char* user_id, const char* app_id,
                             const char* app_version);
    // Reports a step to the update server when a client exists.
    void send_omaha_event(OmahaEventType type, OmahaEventResult result);
    void fail_install_directory();
    void report_update_check_failure();
    bool download_package(const std::string& url, Poco::File& package_file,
                          unsigned long long size);
    void stop_services();
    bool read_existing_registry(const std::string& registry_path);
    bool copy_package_files(const FilesMap& files, Poco::File& install_dir,
                            const std::string& package_folder);
    bool create_package_links();
    bool start_services();
    // The package's registry is read from new_registry_path.
    void merge_registry(const std::string& new_registry_path, const std::string& version);
    void merge_version_into_old_registry(InstallerRegistry& new_registry,
                                         const std::string& version);
    std::shared_ptr<RegistryItem> release_registered_version(const std::string& registry_path,
                                                             const std::string& version,
                                                             bool& last);
    bool remove_version(const std::string& install_path, const std::string& version_id);
    void remove_product(const std::string& install_path);
    void remove_user_support_folder();
    void stop_all_services();

protected:
    ExecutableList m_executables;
    SoftLinkMap m_softlinks;
    DaemonList m_daemons;
    AgentMap m_agents;
    int32_t m_last_error_code = 0;
    std::string m_last_error_message;
    bool m_upgrade = false;
    bool m_self_upgrade = false;
    std::string m_omaha_server_url;
    std::shared_ptr<OmahaClient> m_omaha_client;
    std::shared_ptr<InstallerRegistry> m_installer_registry;
    FilesMap m_files;
    Poco::AutoPtr<Poco::Util::AbstractConfiguration> m_ca_storage_config;
    EnvValidationStorage m_ca_storage;
    std::string m_connectivity_probe = kDefaultConnectivityProbe;
};

}  // namespace qnsdk::installer
