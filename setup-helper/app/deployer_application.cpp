// Start and end of a run: logging, deployer.xml and the hand-over of its lists.
#include "app/deployer_application.h"

#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Format.h>
#include <Poco/Util/XMLConfiguration.h>

#include "app/deployer_logging.h"
#include "deploy/deployer_config_reader.h"
#include "system/platform_info.h"
#include "util/event_lines.h"
#include "util/xml_dom.h"

namespace qnsdk::installer {
namespace {

// The file expected next to the helper executable when no path was set.
constexpr const char kDefaultConfigName[] = "deployer.xml";
constexpr const char kBaseNameKey[] = "application.baseName";
// Settings of deployer.xml that keep the helper's network checks where they are wanted.
constexpr const char kPrimaryIpRouteKey[] = "primary_ip_route";
// When present, its value goes to the deployer as the address for its connectivity check.
constexpr const char kConnectivityProbeKey[] = "connectivity_probe";

}  // namespace

// m_config is a separate configuration from the application's own config(), and deployer.xml is
// loaded into it.
DeployerApplication::DeployerApplication()
    : m_deployer(std::make_shared<PackageDeployer>()),
      m_config(new Poco::Util::LayeredConfiguration) {}

// The base class initializes first, and the logger is replaced before anything is logged. On a
// load failure the error is only recorded in m_init_error and m_last_error_message, and the
// configuration is not handed on.
void DeployerApplication::initialize(Poco::Util::Application& self) {
    Application::initialize(self);
    setLogger(setup_installer_logging(m_memory_log, config().getString(kBaseNameKey, "")));
    logger().information(Poco::format(util::event_text::kStarting, int(util::kStatusStarting)));
    if (!load_configuration()) {
        logger().critical("Failed to load configuration file");
        m_last_error_message = "Failed to load configuration";
        m_init_error = util::kErrorConfiguration;
        return;
    }
    hand_configuration_to_deployer();
}

// The softlink, daemon and agent lists go to the deployer whatever their reads return. Only the
// file list must be read successfully; without it, the CA storage is not set and no starting event
// is printed.
void DeployerApplication::hand_configuration_to_deployer() {
    apply_network_settings();
    _get_softlink_pairs(m_softlinks);
    _get_daemons_to_launch(m_daemons);
    _get_agents_to_launch(m_agents);
    m_deployer->set_softlinks_map(m_softlinks);
    m_deployer->set_daemons_to_launch(m_daemons);
    m_deployer->set_agents_to_launch(m_agents);
    if (!_get_map_of_file_to_be_copied(m_files)) {
        logger().critical("Failed to get files to copy");
        m_init_error = util::kErrorConfiguration;
        m_last_error_message = Poco::format(
            "Configuration file is wrong. There are no files to be copied: "
            "files_to_be_copied.size()=%d",
            static_cast<int>(m_files.size()));
        return;
    }
    m_deployer->set_files_to_be_copied(m_files);
    // The true argument makes the AutoPtr take its own reference, so the deployer and this
    // application share one configuration object.
    m_deployer->set_ca_storage(Poco::AutoPtr<Poco::Util::AbstractConfiguration>(m_config, true));
    util::print_event_line(Poco::format(util::event_text::kStarting, int(util::kStatusStarting)));
}

// getRawString returns the values without expanding ${...} references, and each setting is applied
// only when its key exists.
void DeployerApplication::apply_network_settings() {
    if (m_config->has(kPrimaryIpRouteKey)) {
        set_primary_ip_route(m_config->getRawString(kPrimaryIpRouteKey));
    }
    if (m_config->has(kConnectivityProbeKey)) {
        m_deployer->set_connectivity_probe_address(m_config->getRawString(kConnectivityProbeKey));
    }
}

// The stopped line is written before the base class shuts down.
void DeployerApplication::uninitialize() {
    const std::string line = Poco::format(util::event_text::kStopped, int(util::kStatusStopped));
    logger().information(line);
    util::print_event_line(line);
    Application::uninitialize();
}

// An explicitly set path wins; otherwise the path is derived from the command.
std::string DeployerApplication::configuration_path() const {
    return m_config_path.empty() ? build_config_path() : m_config_path;
}

// Example: command "/x/Distributive/helper" gives "/x/Distributive/deployer.xml". A command
// without a slash gives an empty path, which load_configuration rejects.
std::string DeployerApplication::build_config_path() const {
    const std::string command = commandPath();
    const auto slash = command.rfind('/');
    if (slash == std::string::npos) {
        return {};
    }
    return command.substr(0, slash + 1) + kDefaultConfigName;
}

// A file that is not well-formed XML counts as missing: the run must still end in order.
bool DeployerApplication::load_configuration() {
    const std::string path = configuration_path();
    logger().information(Poco::format("Started loading configuration from file: %s", path));
    // An empty path and a missing file fail alike, before any parsing is attempted.
    if (path.empty() || !file_exists(Poco::File(path))) {
        return false;
    }
    try {
        m_config->add(util::load_xml_configuration(path));
    } catch (const Poco::Exception& error) {
        logger().log(error);
        return false;
    }
    return true;
}

// Each of these getters builds a fresh DeployerConfigReader over the loaded configuration and
// returns its result unchanged.
std::string DeployerApplication::_get_install_path() const {
    return DeployerConfigReader(*m_config)._get_install_path();
}

bool DeployerApplication::_get_softlink_pairs(SoftLinkMap& links) const {
    return DeployerConfigReader(*m_config).get_softlink_pairs(links);
}

bool DeployerApplication::_get_daemons_to_launch(DaemonList& daemons) const {
    return DeployerConfigReader(*m_config).get_daemons_to_launch(daemons);
}

bool DeployerApplication::_get_agents_to_launch(AgentMap& agents) const {
    return DeployerConfigReader(*m_config).get_agents_to_launch(agents);
}

bool DeployerApplication::_get_map_of_file_to_be_copied(FilesMap& files) const {
    return DeployerConfigReader(*m_config).get_map_of_file_to_be_copied(files);
}

bool DeployerApplication::_get_executable_file_names(ExecutableList& executables) const {
    return DeployerConfigReader(*m_config).get_executable_file_names(executables);
}

}  // namespace qnsdk::installer
