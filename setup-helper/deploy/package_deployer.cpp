/*
 * Holds the deployment lists and options that the install and uninstall runs read, and the CA
 * certificate storage. Each list setter copies its argument into the matching member, and the
 * getters in the header hand those members back. set_ca_storage keeps the shared configuration and
 * loads the certificate entries from it with the storage key and IV.
 * read_certificates_from_ca_storage only finds data after that load has succeeded.
 */
#include "deploy/package_deployer.h"

#include "util/installer_logger.h"
#include "util/storage_keys.h"

namespace qnsdk::installer {
namespace {

// Certificate lookups start with the entry of the first priority.
constexpr int kFirstCaPriority = 0;

template <class List>
void assign_list(List& member, const List& value) {
    // Skips the copy when a getter's own member is passed back, e.g.
    // set_files_to_be_copied(files_to_be_copied()).
    if (&member != &value) {
        member = value;
    }
}

}  // namespace

PackageDeployer::PackageDeployer() = default;

PackageDeployer::~PackageDeployer() = default;

void PackageDeployer::on_download_status(Events, uint64_t&, uint64_t&, int32_t, const char*) {}

void PackageDeployer::set_softlinks_map(const SoftLinkMap& links) {
    assign_list(m_softlinks, links);
}

void PackageDeployer::set_daemons_to_launch(const DaemonList& daemons) {
    assign_list(m_daemons, daemons);
}

void PackageDeployer::set_agents_to_launch(const AgentMap& agents) {
    assign_list(m_agents, agents);
}

void PackageDeployer::set_files_to_be_copied(const FilesMap& files) {
    assign_list(m_files, files);
}

void PackageDeployer::set_upgrade_mode(bool upgrade, bool self_upgrade) {
    m_upgrade = upgrade;
    m_self_upgrade = self_upgrade;
}

void PackageDeployer::set_omaha_server_url(const std::string& url) {
    m_omaha_server_url = url;
}

void PackageDeployer::set_connectivity_probe_address(const std::string& address) {
    m_connectivity_probe = address;
}

int32_t PackageDeployer::get_last_error(std::string& message) const {
    message = m_last_error_message;
    return m_last_error_code;
}

void PackageDeployer::set_ca_storage(Poco::AutoPtr<Poco::Util::AbstractConfiguration> config) {
    // Passing the configuration already held leaves the AutoPtr untouched; the load below runs in
    // both cases.
    if (m_ca_storage_config.get() != config.get()) {
        m_ca_storage_config = config;
    }
    if (!m_ca_storage.load(m_ca_storage_config, GetStorageKey(), GetStorageIv())) {
        util::installer_logger().critical("Couldn't load ca certificates");
    }
}

std::string PackageDeployer::read_certificates_from_ca_storage(const std::string& url) const {
    EnvValidationStorage::Result result = m_ca_storage.getData(url, kFirstCaPriority);
    // A missing entry gives an empty string rather than an error.
    return result.found ? result.data : std::string();
}

}  // namespace qnsdk::installer
