// Informational lines of a deployment, written to standard output (unflushed) and to the log.
// Server URLs and bodies only ever appear encrypted under the log key pair.
#pragma once

#include <cstdint>
#include <string>

namespace qnsdk::installer {

// "<mode> started: ..." with placeholders for an empty key or environment.
void log_basic_information(const std::string& mode, const std::string& installer_key,
                           const std::string& env);

// What the update server announced for the package; the URL is encrypted.
void log_manifest_data(const std::string& url, const std::string& checksum, uint64_t size);

void log_downloaded_data(const std::string& path, const std::string& hash);

// One request and its answer; URL, request body and response body are encrypted.
void log_post_data(const std::string& url, const std::string& body, int code,
                   const std::string& status_text, const std::string& response);

// AES-256 of the text under the log key pair, Base64 encoded; empty when it cannot be sealed.
std::string encrypt_for_log(const std::string& text);

}  // namespace qnsdk::installer
