/*
 * Implements sealing and listing of the certificate entries, both through the AES256 engine with
 * the storage key and IV. Sealing encrypts the host and the certificate separately and puts them
 * into one `<env>` element. Listing walks `envs.env[0]`, `envs.env[1]` and on, and opens only each
 * id, never the certificate text.
 */
#include "env_entries.h"

#include <Poco/Format.h>

#include "util/cipher_aes256.h"
#include "util/cipher_engine.h"
#include "util/storage_keys.h"

namespace qnsdk::installer {
namespace {

using Sealer = util::ciphers::Engine<util::ciphers::AES256>;

// `%d` is replaced by the entry index, so index 2 gives keys such as "envs.env[2][@priority]".
constexpr const char kEntryKey[] = "envs.env[%d]";
constexpr const char kPriorityKey[] = "envs.env[%d][@priority]";
constexpr const char kIdKey[] = "envs.env[%d][@id]";

bool seal(const std::string& clear, std::string& sealed) {
    return Sealer::encrypt(GetStorageKey(), GetStorageIv(), clear, sealed, true);
}

}  // namespace

// The sealed host becomes the id attribute and the sealed certificate becomes the element text;
// the priority is written as given.
bool seal_env_entry(const std::string& host, int priority, const std::string& certificate,
                    std::string& element) {
    std::string sealed_host;
    std::string sealed_certificate;
    if (!seal(host, sealed_host) || !seal(certificate, sealed_certificate)) {
        return false;
    }
    // Base64 text needs no XML escaping.
    element = Poco::format("<env id=\"%s\" priority=\"%d\">%s</env>", sealed_host, priority,
                           sealed_certificate);
    return true;
}

std::vector<EnvEntrySummary> list_env_entries(const Poco::Util::AbstractConfiguration& config) {
    std::vector<EnvEntrySummary> entries;
    // Stops at the first index that has no entry, so an entry after a gap is never listed.
    for (int index = 0; config.has(Poco::format(kEntryKey, index)); ++index) {
        EnvEntrySummary entry;
        // `getInt` throws on a missing or non-numeric priority, which ends the listing.
        entry.priority = config.getInt(Poco::format(kPriorityKey, index));
        // The decrypt result is ignored. A missing id is read as "", and the entry is added with
        // whatever host the decrypt left, starting from empty.
        Sealer::decrypt(GetStorageKey(), GetStorageIv(),
                        config.getRawString(Poco::format(kIdKey, index), ""), entry.host, true);
        entries.push_back(entry);
    }
    return entries;
}

}  // namespace qnsdk::installer
