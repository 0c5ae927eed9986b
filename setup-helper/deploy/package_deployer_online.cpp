// Online package acquisition: update check, download into the caller's file, digest check.
#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Format.h>
#include <Poco/Net/ICMPClient.h>

#include <fstream>

#include "deploy/package_deployer.h"
#include "download/download_manager.h"
#include "omaha/omaha_client.h"
#include "system/platform_info.h"
#include "util/event_lines.h"
#include "util/installer_logger.h"
#include "util/log_helpers.h"

namespace qnsdk::installer {
namespace {

using util::installer_logger;

// The update check succeeded and its answer was taken in.
constexpr int kUpdateCheckParsed = 1;

// One echo request of 48 bytes, time-to-live 128, waiting up to 50 seconds for the reply.
constexpr int kProbeRepeat = 1;
constexpr int kProbeDataSize = 48;
constexpr int kProbeTtl = 128;
constexpr int kProbeTimeoutMs = 50000;

// Sends one echo request and answers true only when at least one reply arrives. Any Poco
// exception, for example from an address that cannot be resolved, counts as no answer.
bool connectivity_probe_answers(const std::string& address) {
    try {
        return Poco::Net::ICMPClient::pingIPv4(address, kProbeRepeat, kProbeDataSize, kProbeTtl,
                                               kProbeTimeoutMs) > 0;
    } catch (const Poco::Exception&) {
        return false;
    }
}

// Null C strings become empty, since building a std::string from a null pointer is undefined.
std::string text_or_empty(const char* text) {
    return text ? text : "";
}

}  // namespace

// The steps run in order: create the update client, run the update check, get the URL, size and
// expected digest, download into package_file, hash the file and compare. data_source is first
// handed to the client and later overwritten with the package path. Every failure path returns
// false and sets or reports its own error.
bool PackageDeployer::prepare_data_online(std::string& data_source, Poco::File& package_file,
                                          const char* user_id, const char* app_id,
                                          const char* app_version, const char* installer_key,
                                          const char* env) {
    installer_logger().information("[+] prepare_data_online");
    create_omaha_client(data_source, installer_key, env, user_id, app_id, app_version);
    util::print_event_line(
        Poco::format(util::event_text::kConnecting, int(util::kStatusConnecting)));

    // Only the value 1 counts as success. Any other result goes to report_update_check_failure,
    // which also logs the closing line.
    if (m_omaha_client->update_installer_status_from_remote(
            text_or_empty(app_id), text_or_empty(app_version)) != kUpdateCheckParsed) {
        report_update_check_failure();
        return false;
    }
    send_omaha_event(kEventUpdateCheck, kEventResultSuccess);

    unsigned long long size = 0;
    std::string expected_digest;
    // Fills size and expected_digest from the update answer. An empty URL means no version is
    // offered for this application and version.
    const std::string url = m_omaha_client->get_installer_data_url(size, &expected_digest);
    if (url.empty()) {
        m_last_error_code = util::kErrorNoVersion;
        m_last_error_message = Poco::format(
            "An error occured while getting URL-codebase for a version. APP_ID=[%s], APP_VER=[%s]",
            text_or_empty(app_id), text_or_empty(app_version));
        installer_logger().critical("no version available");
        installer_logger().information("[-] prepare_data_online");
        util::print_event_line(
            Poco::format(util::event_text::kNoVersion, int(util::kErrorNoVersion)));
        return false;
    }
    log_manifest_data(url, expected_digest, size);

    if (!download_package(url, package_file, size)) {
        return false;
    }
    // data_source is set before the digest check, so it holds the package path even when the
    // digests differ.
    data_source = package_file.path();
    // The file's base64 SHA-1 text is compared byte for byte with the digest from the update
    // answer.
    const std::string digest = _get_base64_sha1_hash_poco(package_file.path());
    log_downloaded_data(package_file.path(), digest);

    if (digest != expected_digest) {
        installer_logger().critical(Poco::format(
            "The file has been downloaded, but control hashes are different. URL=[%s], "
            "FileSize[%u], DL_HASH=[%s], PK_HASH=[%s]",
            encrypt_for_log(url), static_cast<unsigned>(size), digest, expected_digest));
        send_omaha_event(kEventDownloadFinished, kEventResultError);
        installer_logger().information("[-] prepare_data_online");
        return false;
    }
    send_omaha_event(kEventDownloadFinished, kEventResultSuccess);
    installer_logger().information("[-] prepare_data_online");
    return true;
}

// When the update check fails, the connectivity probe separates the two causes. An answered ping
// means the network works, so the error is blamed on the server; no answer is reported as having
// no internet.
void PackageDeployer::report_update_check_failure() {
    send_omaha_event(kEventUpdateCheck, kEventResultError);
    installer_logger().information(
        Poco::format(util::event_text::kNoInternet, int(util::kErrorNoInternet)));
    if (connectivity_probe_answers(m_connectivity_probe)) {
        m_last_error_code = util::kErrorInternalServer;
        m_last_error_message = Poco::format(
            "An error occurred while communication to the server. Exception.Msg=[%s], "
            "Exception.Code=[%d]",
            std::string(), 0);
        util::print_event_line(
            Poco::format(util::event_text::kInternalServer, int(util::kErrorInternalServer)));
    } else {
        m_last_error_code = util::kErrorNoInternet;
        m_last_error_message = "There is no internet connection.";
        util::print_event_line(
            Poco::format(util::event_text::kNoInternet, int(util::kErrorNoInternet)));
    }
    installer_logger().critical("FAILED download offline data!");
    installer_logger().information("[-] prepare_data_online");
}

bool PackageDeployer::download_package(const std::string& url, Poco::File& package_file,
                                       unsigned long long size) {
    // Any old file is deleted first; the stream below then creates the file anew, empty.
    if (file_exists(package_file)) {
        package_file.remove();
    }
    // A file that cannot be created makes the digest comparison fail later.
    std::ofstream output(package_file.path(), std::ios::binary | std::ios::trunc);
    const std::string started =
        Poco::format(util::event_text::kDownloading, int(util::kStatusDownloading));
    installer_logger().information(started);
    util::print_event_line(started);
    send_omaha_event(kEventDownloadStarted, kEventResultSuccess);

    // The null sink selects the default consumer, which prints progress and error lines.
    DownloadManager downloader(nullptr);
    // A copy is needed because download takes the size by non-const reference.
    uint64_t expected_size = size;
    if (!downloader.download(url, read_certificates_from_ca_storage(url), output, expected_size)) {
        m_last_error_code = util::kErrorDownload;
        m_last_error_message = Poco::format(
            "An error occured while downloading offline data for installing. URL=[%s], "
            "OutFile=[%s], FileSize=[%Lu]",
            encrypt_for_log(url), package_file.path(), static_cast<Poco::UInt64>(size));
        installer_logger().critical("downloader->download is failed!");
        installer_logger().information("[-] prepare_data_online");
        return false;
    }
    // Closing flushes the buffered bytes to the file before the caller reads it back to compute
    // the digest.
    output.close();
    return true;
}

}  // namespace qnsdk::installer
