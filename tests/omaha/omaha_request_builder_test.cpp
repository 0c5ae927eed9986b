/*
 * Checks the exact text the request builder writes for environment queries, update checks and
 * event reports, and the escaping and layout rules of the XML writer under it. The expected
 * strings show attributes sorted byte-wise, one element per line, children indented by one tab per
 * level, and a trailing newline. Environment queries hold only an empty environments element and
 * leave out machineid. Update checks add hw and os, plus an app holding updatecheck and ping.
 * Event reports add os, plus an app holding a single event. Fixed values such as
 * installer_version, protocol, client and lang appear regardless of the sample values.
 */
#include "omaha/omaha_request_builder.h"

#include <Poco/DOM/AutoPtr.h>
#include <Poco/DOM/DOMParser.h>
#include <Poco/DOM/Document.h>
#include <Poco/DOM/Element.h>
#include <gtest/gtest.h>

#include "omaha/xml_document_writer.h"

namespace qnsdk::installer {
namespace {

// Each field feeds one attribute: session_id goes to sessionid, machine_id to machineid,
// installer_key to brand, and os_version, arch and service_pack to the os element.
OmahaRequestValues sample_values() {
    OmahaRequestValues values;
    values.session_id = "{SESSION}";
    values.user_id = "user-7";
    values.machine_id = "C02XK0ABJGH5";
    values.os_version = "10.15.7";
    values.arch = "x86_64";
    values.service_pack = "10.15.7_x86_64";
    values.installer_key = "KEY-1";
    return values;
}

TEST(OmahaRequestBuilder, EnvironmentQueryHasNoMachineId) {
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<request installer_version=\"4.0.0.4i2.2.1.8\" installsource=\"onclick\" ismachine=\"1\" "
        "protocol=\"3.0\" requestid=\"{REQ}\" sessionid=\"{SESSION}\" testsource=\"ossdev\" "
        "userid=\"user-7\" version=\"2.2.1.8\">\n"
        "\t<environments/>\n"
        "</request>\n";
    // The request id is passed apart from the values and is written as requestid.
    EXPECT_EQ(expected, build_environment_query(sample_values(), "{REQ}"));
}

TEST(OmahaRequestBuilder, UpdateCheck) {
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<request installer_version=\"4.0.0.4i2.2.1.8\" installsource=\"onclick\" ismachine=\"1\" "
        "machineid=\"C02XK0ABJGH5\" protocol=\"3.0\" requestid=\"{REQ}\" sessionid=\"{SESSION}\" "
        "testsource=\"ossdev\" userid=\"user-7\" version=\"2.2.1.8\">\n"
        "\t<hw sse2=\"1\"/>\n"
        "\t<os arch=\"x86_64\" platform=\"mac\" sp=\"10.15.7_x86_64\" version=\"10.15.7\"/>\n"
        "\t<app appid=\"{APP}\" brand=\"KEY-1\" client=\"QuillonGeneral\" installage=\"-1\" "
        "lang=\"en\" nextversion=\"\" version=\"1.2.3\">\n"
        "\t\t<updatecheck/>\n"
        "\t\t<ping r=\"1\"/>\n"
        "\t</app>\n"
        "</request>\n";
    EXPECT_EQ(expected, build_update_check(sample_values(), "{REQ}", "{APP}", "1.2.3"));
}

TEST(OmahaRequestBuilder, EventReportWritesEveryField) {
    OmahaEvent event;
    event.event_type = kEventCopyFilesFailed;
    event.event_result = kEventResultError;
    // A negative error code keeps its sign in the output.
    event.error_code = -3;
    event.extra_code = 14;
    event.download_time_ms = 1;
    // The largest unsigned 64-bit value is written out in full, so byte counts are neither cut
    // short nor turned negative.
    event.bytes_downloaded = 18446744073709551615ULL;
    event.total_bytes = 3;
    event.update_check_time_ms = 4;
    event.install_time_ms = 5;
    event.source_url_index = 6;
    event.state_canceled = 7;
    event.time_since_update_available_ms = 8;
    event.time_since_download_start_ms = 9;
    event.next_version = "2.0";
    event.previous_version = "1.0";
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<request installer_version=\"4.0.0.4i2.2.1.8\" installsource=\"onclick\" ismachine=\"1\" "
        "machineid=\"C02XK0ABJGH5\" protocol=\"3.0\" requestid=\"{REQ}\" sessionid=\"{SESSION}\" "
        "testsource=\"ossdev\" userid=\"user-7\" version=\"2.2.1.8\">\n"
        "\t<os arch=\"x86_64\" platform=\"mac\" sp=\"10.15.7_x86_64\" version=\"10.15.7\"/>\n"
        "\t<app appid=\"{APP}\" brand=\"KEY-1\" client=\"QuillonGeneral\" installage=\"-1\" "
        "lang=\"en\" nextversion=\"\" version=\"1.2.3\">\n"
        "\t\t<event download_time_ms=\"1\" downloaded=\"18446744073709551615\" errorcode=\"-3\" "
        "eventresult=\"0\" eventtype=\"114\" extracode1=\"14\" install_time_ms=\"5\" "
        "nextversion=\"2.0\" previousversion=\"1.0\" source_url_index=\"6\" state_canceled=\"7\" "
        "time_since_download_start_ms=\"9\" time_since_update_available_ms=\"8\" total=\"3\" "
        "update_check_time_ms=\"4\"/>\n"
        "\t</app>\n"
        "</request>\n";
    EXPECT_EQ(expected, build_event_report(sample_values(), "{REQ}", "{APP}", "1.2.3", event));
}

TEST(OmahaRequestBuilder, ShortEventWritesZeroAndEmptyForTheRest) {
    OmahaEvent event;
    event.event_type = kEventUpdateCheck;
    event.event_result = kEventResultSuccess;
    // Fields left at their defaults are still written, as 0 or as an empty string, so every event
    // carries the same fifteen attributes.
    const std::string document = build_event_report(sample_values(), "{REQ}", "{APP}", "1", event);
    EXPECT_NE(std::string::npos,
              document.find("<event download_time_ms=\"0\" downloaded=\"0\" errorcode=\"0\" "
                            "eventresult=\"1\" eventtype=\"8\" extracode1=\"0\" "
                            "install_time_ms=\"0\" nextversion=\"\" previousversion=\"\" "
                            "source_url_index=\"0\" state_canceled=\"0\" "
                            "time_since_download_start_ms=\"0\" "
                            "time_since_update_available_ms=\"0\" total=\"0\" "
                            "update_check_time_ms=\"0\"/>\n"))
        << document;
}

// An empty user id is written as an empty userid attribute in all three kinds of request, not left
// out.
TEST(OmahaRequestBuilder, EmptyUserIdIsStillWritten) {
    OmahaRequestValues values = sample_values();
    values.user_id.clear();
    for (const std::string& document :
         {build_environment_query(values, "r"), build_update_check(values, "r", "a", "1"),
          build_event_report(values, "r", "a", "1", OmahaEvent{})}) {
        EXPECT_NE(std::string::npos, document.find(" userid=\"\" ")) << document;
    }
}

// An empty key falls back to the brand QuillonGeneral, the same value as client.
TEST(OmahaRequestBuilder, EmptyInstallerKeyGivesTheGeneralBrand) {
    OmahaRequestValues values = sample_values();
    values.installer_key.clear();
    for (const std::string& document : {build_update_check(values, "r", "a", "1"),
                                        build_event_report(values, "r", "a", "1", OmahaEvent{})}) {
        EXPECT_NE(std::string::npos,
                  document.find(" brand=\"QuillonGeneral\" client=\"QuillonGeneral\" "))
            << document;
    }
}

TEST(OmahaRequestBuilder, HostileValuesAreEscaped) {
    OmahaRequestValues values = sample_values();
    // The value holds a quote, angle brackets, apostrophes, an existing entity and a comment
    // start, each of which would break the markup if written raw.
    values.user_id = "\"/><x a='1'>&amp;<!--";
    const std::string document = build_environment_query(values, "r");
    EXPECT_NE(std::string::npos,
              document.find(" userid=\"&quot;/&gt;&lt;x a=&apos;1&apos;&gt;&amp;amp;&lt;!--\" "))
        << document;
    Poco::XML::DOMParser parser;
    Poco::AutoPtr<Poco::XML::Document> parsed = parser.parseString(document);
    // Parsing the escaped text gives back the original value, so "&amp;" comes back as itself
    // instead of as a bare "&".
    EXPECT_EQ(values.user_id, parsed->documentElement()->getAttribute("userid"));
}

TEST(XmlDocumentWriter, EscapesAttributeValues) {
    const struct {
        std::string raw;
        // Expected text after escaping.
        std::string escaped;
    } cases[] = {
        {"plain", "plain"},
        {"a&b", "a&amp;b"},
        {"<tag>", "&lt;tag&gt;"},
        {"say \"hi\" 'now'", "say &quot;hi&quot; &apos;now&apos;"},
        {"line\nnext\ttab\rret", "line&#10;next&#9;tab&#13;ret"},
        {std::string("bell\x01\x1f", 6), "bell"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.escaped, escape_xml_attribute(c.raw)) << c.raw;
    }
}

TEST(XmlDocumentWriter, SortsAttributesByteWiseAndNestsWithTabs) {
    XmlElement root("root");
    // Byte-wise order puts "B" (0x42) before the lower-case names, and "a" before "a_b" because it
    // is a prefix of it.
    root.set("b", "2").set("B", "1").set("a_b", "4").set("a", "3");
    // append returns a reference to the stored child, so the leaf is nested under the child and
    // not under root.
    XmlElement& child = root.append(XmlElement("child"));
    child.append(XmlElement("leaf"));
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<root B=\"1\" a=\"3\" a_b=\"4\" b=\"2\">\n"
        "\t<child>\n"
        "\t\t<leaf/>\n"
        "\t</child>\n"
        "</root>\n";
    EXPECT_EQ(expected, write_xml_document(root));
}

}  // namespace
}  // namespace qnsdk::installer
