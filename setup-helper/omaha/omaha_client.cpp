/*
 * Talks to the update server for the installer. Each request is built from the current request
 * values and posted through an HTTP client that calls back here for CA certificates. After a
 * network failure it is retried with the next stored certificate. The constructor loads those
 * certificates, may swap the server for the one an environment query names, and rebuilds the
 * client for it. The update check's answer is parsed into application info, which
 * get_installer_data_url reads, so the check must run first.
 */
#include "omaha/omaha_client.h"

#include <Poco/Exception.h>
#include <Poco/Format.h>

#include "omaha/environment_answer.h"
#include "omaha/omaha_response_handler.h"
#include "system/platform_info.h"
#include "system/uuid_helper.h"
#include "util/event_lines.h"
#include "util/installer_logger.h"
#include "util/log_helpers.h"
#include "util/storage_keys.h"

namespace qnsdk::installer {
namespace {

constexpr const char kContentType[] = "application/xml; charset=utf-8";
// Time-out of every request to the update server.
constexpr uint64_t kPostTimeoutSeconds = 60;
// Certificate verification of the HTTP clients: the server certificate is verified.
constexpr int kVerifyRelaxed = 1;
// HTTP client status of a request that failed in the network layer (TLS handshakes included).
constexpr int kStatusNetworkFailure = 98;
// Stored certificates have 8-bit priorities, so no index beyond this one can hold one.
constexpr int32_t kLastCaPriority = 255;

// Results of the update check.
constexpr int kUpdateCheckParsed = 1;
constexpr int kUpdateCheckUnparsable = 2;
constexpr int kUpdateCheckEmpty = 3;

using qnsdk::util::installer_logger;

// The event-error texts of the client go to the log only; the deployment engine prints its own.
void log_event_error(const char* pattern, int code) {
    installer_logger().information(Poco::format(pattern, code));
}

// A null value leaves the previous one in place, so the setters never clear a field.
void assign_unless_null(std::string& target, const char* value) {
    if (value != nullptr) {
        target = value;
    }
}

}  // namespace

OmahaClient::OmahaClient(const std::string& server_url, const std::string& installer_key,
                         const std::string& environment,
                         Poco::AutoPtr<Poco::Util::AbstractConfiguration> configuration)
    : server_url_(server_url), session_id_(create_GUID()), installer_key_(installer_key) {
    // Certificates are loaded before the first client exists, as that client may ask for one
    // during the environment query.
    load_ca_storage(configuration);
    renew_http_client();
    // The query is posted to the given server; server_url_ changes only after it returns.
    server_url_ = _resolve_server_url(server_url, environment);
    if (server_url_ != server_url) {
        // Start over with the first certificate of the new host before its client asks for one.
        ca_index_ = 0;
        // The flag comes from entry 0 of the new host, so _post knows whether a fallback exists.
        more_cas_ = ca_storage_.getData(server_url_, 0).has_more ? 1 : 0;
    }
    // Rebuilt in every case, so the client targets the final server_url_.
    renew_http_client();
    machine_id_ =
        qnsdk::util::UuidHelper::get_uuid(nullptr, qnsdk::util::UUID_HELPER_COINIT_DEFAULT);
    std::string build;
    get_platform_version(os_version_, build);
    arch_ = get_platform_arch();
}

OmahaClient::~OmahaClient() = default;

void OmahaClient::set_user_id(const char* user_id) {
    assign_unless_null(user_id_, user_id);
}

void OmahaClient::set_application_id(const char* application_id) {
    assign_unless_null(application_id_, application_id);
}

void OmahaClient::set_application_ver(const char* application_version) {
    assign_unless_null(application_version_, application_version);
}

int OmahaClient::update_installer_status_from_remote(const std::string& appid,
                                                     const std::string& version) {
    // Each request carries a fresh GUID besides the session id fixed at construction.
    const std::string request = build_update_check(request_values(), create_GUID(), appid, version);
    const std::string response = _post(request);
    std::string status_text;
    const int status = http_client_->status(&status_text);
    log_post_data(server_url_, request, status, status_text, response);
    // Answers 1 when parsed, 2 when unparsable and 3 when empty.
    return _do_process_omaha_response_for_app(response);
}

// A base of .../dl and a package named pkg give .../dl/pkg, and an empty base gives /pkg; size and
// hash are written only when a URL is returned.
std::string OmahaClient::get_installer_data_url(unsigned long long& size, std::string* hash) const {
    std::list<std::string> urls;
    if (!application_info_ || !application_info_->getCodeBaseUrls(urls)) {
        return {};
    }
    const auto& packages = application_info_->getManifestInfo().packages();
    if (packages.empty()) {
        return {};
    }
    std::string url = urls.front();
    if (url.empty() || url.back() != '/') {
        url += '/';
    }
    // Only the first package entry is used.
    const OmahaPackageInfo& package = packages.begin()->second;
    size = package.size();
    if (hash != nullptr) {
        *hash = package.hash();
    }
    return url + package.name();
}

bool OmahaClient::send_event(OmahaEventType type, OmahaEventResult result) {
    OmahaEvent event;
    event.event_type = type;
    event.event_result = result;
    return send_event(event);
}

bool OmahaClient::send_event(const OmahaEvent& event) {
    const std::string request = build_event_report(request_values(), create_GUID(), application_id_,
                                                   application_version_, event);
    // Success means any non-empty answer; the HTTP status is not consulted.
    return !_post(request).empty();
}

std::string OmahaClient::on_get_https_CA() const {
    return take_ca_entry();
}

void OmahaClient::on_https_invalid_certificate(const void*, int, const char*, bool& ignore) {
    // A certificate that fails verification is always refused.
    ignore = false;
}

void OmahaClient::on_https_transmission_error(int, int, const char*, bool&, char*&,
                                              unsigned long&) {}

// Falls back to url when no environment is given, the query gets no answer or no element matches.
std::string OmahaClient::_resolve_server_url(const std::string& url,
                                             const std::string& environment) {
    if (environment.empty()) {
        return url;
    }
    const std::string response = _post(build_environment_query(request_values(), create_GUID()));
    if (response.empty()) {
        return url;
    }
    const std::string environment_url = find_environment_url(response, environment);
    return environment_url.empty() ? url : environment_url;
}

std::string OmahaClient::_get_os_servicepack() const {
    return Poco::format("%s_%s", os_version_, arch_);
}

std::string OmahaClient::_post(const std::string& body) {
    std::string result = http_client_->post(server_url_, body, kContentType, kPostTimeoutSeconds);
    // Example: if entries 0 and 1 say more follow and entry 2 does not, one failure moves to index
    // 1 and another to index 2, whose entry clears the flag. A third failure then logs the error
    // and returns the last result.
    while (http_client_->status(nullptr) == kStatusNetworkFailure) {
        if (!has_further_ca()) {
            log_event_error(qnsdk::util::event_text::kInternalServer,
                            qnsdk::util::kErrorInternalServer);
            return result;
        }
        // An index without an entry leaves the flag unchanged, so the index can still climb up to
        // 255.
        ++ca_index_;
        // A plain HTTP client never asks for a certificate, so the flag is refreshed here too.
        take_ca_entry();
        renew_http_client();
        result = http_client_->post(server_url_, body, kContentType, kPostTimeoutSeconds);
    }
    return result;
}

int OmahaClient::_do_process_omaha_response_for_app(const std::string& response) {
    if (response.empty()) {
        return kUpdateCheckEmpty;
    }
    try {
        // Empty or unparsable answers keep any application info from an earlier check.
        application_info_ = parse_omaha_response(response);
        return kUpdateCheckParsed;
    } catch (const Poco::Exception&) {
        log_event_error(qnsdk::util::event_text::kOmahaParse, qnsdk::util::kErrorOmahaParse);
        return kUpdateCheckUnparsable;
    }
}

void OmahaClient::load_ca_storage(Poco::AutoPtr<Poco::Util::AbstractConfiguration> configuration) {
    if (!ca_storage_.load(configuration, GetStorageKey(), GetStorageIv())) {
        // Construction goes on when loading fails; only the log records it.
        installer_logger().critical("Couldn't load ca certificates");
    }
}

void OmahaClient::renew_http_client() {
    // The new client replaces the old one, targets server_url_ as it is now and sends certificate
    // requests back to this object.
    http_client_ = std::make_shared<qnsdk::util::DataPosterHttp>(server_url_, this, kVerifyRelaxed);
}

std::string OmahaClient::take_ca_entry() const {
    const EnvValidationStorage::Result entry = ca_storage_.getData(server_url_, ca_index_);
    if (!entry.found) {
        return {};
    }
    more_cas_ = entry.has_more ? 1 : 0;
    return entry.data;
}

bool OmahaClient::has_further_ca() const {
    // Stops at index 255, since no stored priority can lie beyond it.
    return more_cas_ != 0 && ca_index_ < kLastCaPriority;
}

// Built anew per request, so a user id set later is included.
OmahaRequestValues OmahaClient::request_values() const {
    OmahaRequestValues values;
    values.session_id = session_id_;
    values.user_id = user_id_;
    values.machine_id = machine_id_;
    values.os_version = os_version_;
    values.arch = arch_;
    values.service_pack = _get_os_servicepack();
    values.installer_key = installer_key_;
    return values;
}

}  // namespace qnsdk::installer
