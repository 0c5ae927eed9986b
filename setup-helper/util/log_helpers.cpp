/*
 * Formats the deployment's informational log lines and seals the values that must not appear in
 * plain text. Server URLs, request bodies and responses go through encrypt_for_log under the log
 * key pair. Checksums, paths and hashes are logged as they are. An empty installer key or
 * environment is replaced by a fixed placeholder.
 */
#include "util/log_helpers.h"

#include <Poco/Format.h>

#include "util/cipher_aes256.h"
#include "util/cipher_engine.h"
#include "util/event_lines.h"
#include "util/storage_keys.h"

namespace qnsdk::installer {
namespace {

constexpr const char kDefaultInstallerKey[] = "QuillonGeneral";
constexpr const char kDefaultEnvironment[] = "empty";
// Bytes in the megabyte that package sizes are shown in.
constexpr double kBytesPerMegabyte = 1048576.0;

// Only an empty value is replaced; a value made only of spaces is kept as it is.
std::string or_default(const std::string& value, const char* fallback) {
    return value.empty() ? fallback : value;
}

}  // namespace

std::string encrypt_for_log(const std::string& text) {
    std::string sealed;
    if (!util::ciphers::Engine<util::ciphers::AES256>::encrypt(GetLogKey(), GetLogIv(), text,
                                                               sealed, true)) {
        // On failure the output is emptied, so the log line carries nothing rather than whatever
        // the engine left in sealed.
        sealed.clear();
    }
    return sealed;
}

void log_basic_information(const std::string& mode, const std::string& installer_key,
                           const std::string& env) {
    util::log_info(Poco::format("%s started: installer_key=[%s], env=[%s]", mode,
                                or_default(installer_key, kDefaultInstallerKey),
                                or_default(env, kDefaultEnvironment)));
}

void log_manifest_data(const std::string& url, const std::string& checksum, uint64_t size) {
    util::log_info(Poco::format("Offline data url: %s", encrypt_for_log(url)));
    util::log_info(Poco::format("Offline data checksum: %s", checksum));
    // size is shown in binary megabytes to two decimal places, so 3145728 bytes reads as 3.00 MB.
    util::log_info(
        Poco::format("Offline data size: %.2f MB", static_cast<double>(size) / kBytesPerMegabyte));
}

void log_downloaded_data(const std::string& path, const std::string& hash) {
    util::log_info(Poco::format("Downloaded offline data path: %s", path));
    util::log_info(Poco::format("Downloaded offline data hash: %s", hash));
}

void log_post_data(const std::string& url, const std::string& body, int code,
                   const std::string& status_text, const std::string& response) {
    util::log_info(
        Poco::format("Posting data on '%s'\n%s", encrypt_for_log(url), encrypt_for_log(body)));
    util::log_info(Poco::format("Response: code=[%d] status=[%s]\n%s", code, status_text,
                                encrypt_for_log(response)));
}

}  // namespace qnsdk::installer
