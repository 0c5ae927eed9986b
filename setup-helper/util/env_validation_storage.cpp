/*
 * Loads encrypted per-host certificate entries from a configuration into a map of host to
 * priority, and answers lookups by URL host and priority. load clears the map and walks
 * envs.env[0], envs.env[1] and onward until an index is missing. Each entry's id attribute
 * deciphers to the host name and its text to the data, both AES-256 under Base64 with the caller's
 * key and IV. getData parses the URL, lower-cases its host and looks up the exact priority.
 */
#include "util/env_validation_storage.h"

#include <Poco/Format.h>
#include <Poco/String.h>
#include <Poco/URI.h>

#include <exception>

#include "util/cipher_aes256.h"
#include "util/cipher_engine.h"

namespace qnsdk::installer {

namespace {

using util::ciphers::AES256;
using util::ciphers::Engine;

constexpr const char kEntryKey[] = "envs.env[%d]";
constexpr const char kPriorityKey[] = "envs.env[%d][@priority]";
constexpr const char kIdKey[] = "envs.env[%d][@id]";

// Base64 layer flag of Engine: the entries are Base64 text.
constexpr bool kBase64Layer = true;

EnvValidationStorage::Result not_found() {
    return EnvValidationStorage::Result(false, "", -1, false);
}

}  // namespace

EnvValidationStorage::Result::Result(bool found_entry, std::string entry_data, int entry_priority,
                                     bool more)
    : found(found_entry), data(std::move(entry_data)), priority(entry_priority), has_more(more) {}

bool EnvValidationStorage::load(Poco::AutoPtr<Poco::Util::AbstractConfiguration> config,
                                const unsigned char* key, const unsigned char* iv) {
    hosts_.clear();
    if (config.isNull()) {
        return false;
    }
    try {
        // Exceptions from a missing or non-numeric priority attribute, or from the Base64 decoder,
        // end the load as false.
        return load_entries(*config, key, iv) > 0;
    } catch (const std::exception&) {
        return false;
    }
}

int EnvValidationStorage::load_entries(const Poco::Util::AbstractConfiguration& config,
                                       const unsigned char* key, const unsigned char* iv) {
    int count = 0;
    for (int n = 0; config.has(Poco::format(kEntryKey, n)); ++n) {
        const int priority = config.getInt(Poco::format(kPriorityKey, n));
        const std::string id = config.getString(Poco::format(kIdKey, n), "");
        if (id.empty()) {
            // A missing id stops the walk, and the load reports failure.
            return 0;
        }
        // An id that does not decipher leaves the host empty; the entry is stored under it.
        std::string host;
        Engine<AES256>::decrypt(key, iv, id, host, kBase64Layer);
        std::string data = config.getString(Poco::format(kEntryKey, n), "");
        if (data.empty()) {
            return 0;
        }
        // Deciphered in place. If the Base64 layer fails, the raw text is kept; if the AES layer
        // fails, an empty string is stored.
        Engine<AES256>::decrypt(key, iv, data, data, kBase64Layer);
        // The priority is cut to 8 bits, so 256 lands on key 0. A repeated host and priority keeps
        // the first entry, because emplace does not overwrite.
        hosts_[Poco::toLower(host)].emplace(static_cast<uint8_t>(priority), data);
        ++count;
    }
    return count;
}

EnvValidationStorage::Result EnvValidationStorage::getData(const std::string& url,
                                                           int priority) const {
    if (url.empty() || hosts_.empty()) {
        return not_found();
    }
    std::string host;
    try {
        host = Poco::toLower(Poco::URI(url).getHost());
    } catch (const std::exception&) {
        return not_found();
    }
    const auto entries = hosts_.find(host);
    if (entries == hosts_.end()) {
        return not_found();
    }
    const auto entry = entries->second.find(static_cast<uint8_t>(priority));
    if (entry == entries->second.end()) {
        return not_found();
    }
    // True when any larger priority key exists for the host; for example, with keys 0 and 2, a
    // lookup at 0 gives true.
    const bool has_more = std::next(entry) != entries->second.end();
    return Result(true, entry->second, entry->first, has_more);
}

}  // namespace qnsdk::installer
