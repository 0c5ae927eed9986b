// The encrypted certificate entries ("envs.env[n]") of a deployment configuration: sealing one
// for a host and priority, and reading back the hosts and priorities of a configuration.
#pragma once

#include <string>
#include <vector>

#include <Poco/Util/AbstractConfiguration.h>

namespace qnsdk::installer {

struct EnvEntrySummary {
    std::string host;  // empty when the id does not open with the storage pair
    int priority = 0;
};

// The <env> element for deployer.xml: host and certificate data sealed with the storage pair.
// False when either is empty or cannot be sealed.
bool seal_env_entry(const std::string& host, int priority, const std::string& certificate,
                    std::string& element);

// The host and priority of each entry, in configuration order. Throws on unreadable entries.
std::vector<EnvEntrySummary> list_env_entries(const Poco::Util::AbstractConfiguration& config);

}  // namespace qnsdk::installer
