// The CA certificates accepted per server host, read from the encrypted "envs.env[n]" entries
// of the deployment configuration.
#pragma once

#include <Poco/AutoPtr.h>
#include <Poco/Util/AbstractConfiguration.h>

#include <cstdint>
#include <map>
#include <string>

namespace qnsdk::installer {

class EnvValidationStorage {
public:
    struct Result {
        bool found;
        std::string data;  // certificate data; empty when not found
        int priority;      // -1 when not found
        bool has_more;     // the host has entries with a higher priority number
        Result(bool found_entry, std::string entry_data, int entry_priority, bool more);
    };

    // Fills the storage from the configuration. True when at least one entry was loaded and the
    // list ended normally; entries loaded before a failure stay.
    bool load(Poco::AutoPtr<Poco::Util::AbstractConfiguration> config, const unsigned char* key,
              const unsigned char* iv);

    // The entry of the URL's host with the given priority (its low 8 bits).
    Result getData(const std::string& url, int priority) const;

private:
    using PriorityMap = std::map<uint8_t, std::string>;

    int load_entries(const Poco::Util::AbstractConfiguration& config, const unsigned char* key,
                     const unsigned char* iv);

    std::map<std::string, PriorityMap> hosts_;
};

}  // namespace qnsdk::installer
