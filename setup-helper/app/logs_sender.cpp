/*
 * Collects the run's outcome, user and application details, machine identifiers (primary MAC
 * address, UUID, OS version, build and architecture), a timestamp and the non-empty log lines into
 * one JSON object. The object is serialized compactly and posted once. Success means the endpoint
 * answered 200 or 201.
 */
#include "app/logs_sender.h"

#include <list>

#include <Poco/Format.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Timestamp.h>

#include "system/platform_info.h"
#include "system/uuid_helper.h"
#include "util/data_poster_http.h"
#include "util/https_events_consumer.h"

namespace qnsdk::installer {
namespace {

// The verification level that checks the endpoint's certificate.
constexpr int kVerifyServerCertificate = 1;
// Time-out of the post, in seconds.
constexpr uint64_t kTimeoutSeconds = 60;
constexpr const char kContentType[] = "application/json; charset=utf-8";
constexpr const char kOsFormat[] = "%s %s %s (%s)";
constexpr const char kOsName[] = "mac";
constexpr const char kSolutionFormat[] = "SNT v.%s - ID:%s";

// Reads from the stream's current position to its end and leaves it there with failbit set, so a
// second call on the same stream finds no lines. Empty lines are skipped.
Poco::JSON::Array::Ptr log_lines(std::stringstream& log) {
    Poco::JSON::Array::Ptr lines = new Poco::JSON::Array;
    for (std::string line; std::getline(log, line);) {
        if (!line.empty()) {
            lines->add(line);
        }
    }
    return lines;
}

}  // namespace

LogsSender::LogsSender(const std::string& url, const std::string& install_key, int error_code,
                       const std::string& error_msg, const std::string& user_id,
                       const std::string& version, const std::string& id)
    : url_(url),
      install_key_(install_key),
      error_code_(error_code),
      error_msg_(error_msg),
      user_id_(user_id),
      version_(version),
      id_(id) {}

std::string LogsSender::_build_document(std::stringstream& log) const {
    std::list<std::string> macs;
    std::string primary_mac;
    get_mac_address_list(macs, primary_mac);
    const std::string uuid = util::UuidHelper::get_uuid(nullptr, util::UUID_HELPER_COINIT_DEFAULT);
    std::string os_version;
    std::string os_build;
    get_platform_version(os_version, os_build);

    // Without the preserve-order option the object keeps its keys in a std::map, whose
    // std::string comparison is byte order: the document lists them in that order.
    Poco::JSON::Object document;
    document.set("install_key", install_key_);
    // The primary MAC address serves as the device identifier.
    document.set("device_id", primary_mac);
    document.set("user_id", user_id_);
    document.set("uuid", uuid);
    document.set("error_code", error_code_);
    document.set("error_msg", error_msg_);
    // For example, version "13.4", build "22F66" and architecture "x86_64" give "mac 13.4 22F66
    // (x86_64)".
    document.set("os", Poco::format(kOsFormat, std::string(kOsName), os_version, os_build,
                                    get_platform_arch()));
    // For example, version "2.1" and id "app" give "SNT v.2.1 - ID:app".
    document.set("solution", Poco::format(kSolutionFormat, version_, id_));
    // 100-nanosecond intervals since 1582-10-15 00:00:00 UTC.
    document.set("ts", static_cast<Poco::Int64>(Poco::Timestamp().utcTime()));
    document.set("log", log_lines(log));

    std::ostringstream text;
    // stringify without an indent writes the whole object on one line.
    document.stringify(text);
    return text.str();
}

bool LogsSender::send(std::stringstream& log) {
    // Trusts the system's CAs only, accepts no certificate error and never retries.
    class HttpClientEvents : public util::IHttpsEventsConsumer {
    public:
        std::string on_get_https_CA() const override { return ""; }
        void on_https_invalid_certificate(const void*, int, const char*, bool&) override {}
        void on_https_transmission_error(int, int, const char*, bool&, char*&,
                                         unsigned long&) override {}
    };

    const std::string document = _build_document(log);
    HttpClientEvents events;
    util::DataPosterHttp client(url_, &events, kVerifyServerCertificate);
    // One post with a 60-second time-out; nothing is retried.
    client.post(url_, document, kContentType, kTimeoutSeconds);
    const int status = client.status(nullptr);
    // Any other status, including a failed connection, answers false.
    return status == Poco::Net::HTTPResponse::HTTP_OK ||
           status == Poco::Net::HTTPResponse::HTTP_CREATED;
}

}  // namespace qnsdk::installer
