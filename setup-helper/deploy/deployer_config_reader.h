// Turns a deployment configuration (deployer.xml or a package manifest) into the deployment lists.
// Every reader empties its list first and stops at the first incomplete element.
#pragma once

#include <string>

#include <Poco/Util/AbstractConfiguration.h>

#include "system/deployment_lists.h"

namespace qnsdk::installer {

class DeployerConfigReader {
public:
    // Keeps a reference: the configuration must outlive the reader.
    explicit DeployerConfigReader(const Poco::Util::AbstractConfiguration& config);

    const Poco::Util::AbstractConfiguration& config() const { return m_config; }

    // The "install_path" value; throws Poco::NotFoundException when it is missing.
    std::string _get_install_path() const;

    bool get_softlink_pairs(SoftLinkMap& links) const;
    bool get_daemons_to_launch(DaemonList& daemons) const;
    bool get_agents_to_launch(AgentMap& agents) const;
    bool get_executable_file_names(ExecutableList& executables) const;
    bool get_map_of_file_to_be_copied(FilesMap& files) const;

private:
    bool read_file_entry(const std::string& root, int index, FilesMap& files) const;
    void read_file_executables(int index, DestinationFileInfo& info) const;

    const Poco::Util::AbstractConfiguration& m_config;
};

}  // namespace qnsdk::installer
