/*
 * Builds the three request documents as XmlElement trees and writes each one with
 * write_xml_document. request_envelope supplies the attributes every request carries.
 * machine_request adds the machine id for the update check and the event report; the environment
 * query goes without it. In the output, attributes follow the byte order of their names, not the
 * order of the set calls, while children keep the order in which they were appended.
 */
#include "omaha/omaha_request_builder.h"

#include "omaha/xml_document_writer.h"

namespace qnsdk::installer {
namespace {

constexpr const char kProtocolVersion[] = "3.0";
constexpr const char kClientVersion[] = "2.2.1.8";
constexpr const char kInstallerVersion[] = "4.0.0.4i2.2.1.8";
// Brand and client name when no installer key was given.
constexpr const char kGeneralBrand[] = "QuillonGeneral";
// The application's install age is not tracked.
constexpr const char kUnknownInstallAge[] = "-1";

// Of these attributes, ismachine, installsource and testsource are fixed texts. The session and
// user ids come from values, so an empty id is still written, as an empty attribute.
XmlElement request_envelope(const OmahaRequestValues& values, const std::string& request_id) {
    XmlElement request("request");
    request.set("installer_version", kInstallerVersion)
        .set("installsource", "onclick")
        .set("ismachine", "1")
        .set("protocol", kProtocolVersion)
        .set("requestid", request_id)
        .set("sessionid", values.session_id)
        .set("testsource", "ossdev")
        .set("userid", values.user_id)
        .set("version", kClientVersion);
    return request;
}

// The envelope of the requests that identify the machine.
XmlElement machine_request(const OmahaRequestValues& values, const std::string& request_id) {
    XmlElement request = request_envelope(values, request_id);
    request.set("machineid", values.machine_id);
    return request;
}

XmlElement os_element(const OmahaRequestValues& values) {
    XmlElement os("os");
    os.set("arch", values.arch)
        .set("platform", "mac")
        .set("sp", values.service_pack)
        .set("version", values.os_version);
    return os;
}

// The brand falls back to the general brand only when installer_key is empty, while client is
// always the general brand. With key "K" the element carries brand="K" and
// client="QuillonGeneral". nextversion is always written empty.
XmlElement app_element(const OmahaRequestValues& values, const std::string& appid,
                       const std::string& version) {
    XmlElement app("app");
    app.set("appid", appid)
        .set("brand", values.installer_key.empty() ? kGeneralBrand : values.installer_key)
        .set("client", kGeneralBrand)
        .set("installage", kUnknownInstallAge)
        .set("lang", "en")
        .set("nextversion", "")
        .set("version", version);
    return app;
}

// Every field is written, zeros included. The enums are cast to int32_t so that the number, not a
// name, lands in the text: kEventUnpackFailed gives eventtype="111". Some attribute names differ
// from the fields: bytes_downloaded becomes downloaded, extra_code becomes extracode1 and
// total_bytes becomes total.
XmlElement event_element(const OmahaEvent& event) {
    XmlElement element("event");
    element.set("download_time_ms", std::to_string(event.download_time_ms))
        .set("downloaded", std::to_string(event.bytes_downloaded))
        .set("errorcode", std::to_string(event.error_code))
        .set("eventresult", std::to_string(static_cast<int32_t>(event.event_result)))
        .set("eventtype", std::to_string(static_cast<int32_t>(event.event_type)))
        .set("extracode1", std::to_string(event.extra_code))
        .set("install_time_ms", std::to_string(event.install_time_ms))
        .set("nextversion", event.next_version)
        .set("previousversion", event.previous_version)
        .set("source_url_index", std::to_string(event.source_url_index))
        .set("state_canceled", std::to_string(event.state_canceled))
        .set("time_since_download_start_ms", std::to_string(event.time_since_download_start_ms))
        .set("time_since_update_available_ms", std::to_string(event.time_since_update_available_ms))
        .set("total", std::to_string(event.total_bytes))
        .set("update_check_time_ms", std::to_string(event.update_check_time_ms));
    return element;
}

}  // namespace

// The query is the envelope with one empty child, which is written as a self-closing environments
// element.
std::string build_environment_query(const OmahaRequestValues& values,
                                    const std::string& request_id) {
    XmlElement request = request_envelope(values, request_id);
    request.append(XmlElement("environments"));
    return write_xml_document(request);
}

std::string build_update_check(const OmahaRequestValues& values, const std::string& request_id,
                               const std::string& appid, const std::string& version) {
    XmlElement request = machine_request(values, request_id);
    request.append(XmlElement("hw")).set("sse2", "1");
    request.append(os_element(values));
    // app refers into request's children, so it is filled before anything else is appended to
    // request. A later append could move the vector's storage and leave app dangling.
    XmlElement& app = request.append(app_element(values, appid, version));
    app.append(XmlElement("updatecheck"));
    app.append(XmlElement("ping")).set("r", "1");
    return write_xml_document(request);
}

std::string build_event_report(const OmahaRequestValues& values, const std::string& request_id,
                               const std::string& appid, const std::string& version,
                               const OmahaEvent& event) {
    XmlElement request = machine_request(values, request_id);
    request.append(os_element(values));
    // Unlike the update check, the report has no hw element. The event sits inside app, appended
    // through the reference that the first append returns.
    request.append(app_element(values, appid, version)).append(event_element(event));
    return write_xml_document(request);
}

}  // namespace qnsdk::installer
