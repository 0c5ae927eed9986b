/*
 * Helpers for the install end-to-end tests, plus the DeployTest fixture behind them. Recorded
 * update-server requests are reduced to short words ("update check", "event 8/1", "GET <path>") so
 * tests can compare whole request sequences. Helper output is split into status and progress
 * lines, and plugin.cfg and package digests are read back. A test first builds a sample package
 * and a deployer.xml through the fixture, then runs the helper in the sandbox and reads the log
 * post. SetUp must have created log_server_ before base_xml or posted_error_code run, and it skips
 * the test when root or namespaces are missing.
 */
#include "deploy_fixture.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include <Poco/AutoPtr.h>
#include <Poco/Base64Encoder.h>
#include <Poco/DOM/DOMParser.h>
#include <Poco/DOM/Document.h>
#include <Poco/DOM/Element.h>
#include <Poco/DOM/NodeList.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/NumberParser.h>
#include <Poco/SHA1Engine.h>

#include "support/temp_dir.h"

namespace qn::e2e {
namespace {

using qn::test::RecordedRequest;

// The first element of the name in an XML text; null when none or not XML.
Poco::XML::Element* first_element(Poco::XML::Document& document, const std::string& name) {
    // Matches come in document order, so item 0 is the first occurrence. The AutoPtr releases the
    // list when the function returns.
    Poco::AutoPtr<Poco::XML::NodeList> list = document.getElementsByTagName(name);
    return list->length() ? static_cast<Poco::XML::Element*>(list->item(0)) : nullptr;
}

Poco::AutoPtr<Poco::XML::Document> parse_xml(const std::string& text) {
    Poco::XML::DOMParser parser;
    return parser.parseString(text);
}

bool is_event_report(const RecordedRequest& request) {
    // The trailing space in "<event " keeps other tags that merely start with "event" from
    // counting.
    return request.method == "POST" && request.body.find("<event ") != std::string::npos;
}

bool starts_with(const std::string& line, const std::string& prefix) {
    // rfind starting at position 0 can only match at the start, e.g.
    // starts_with("event.progress[5]:x", "event.progress[") is true.
    return line.rfind(prefix, 0) == 0;
}

}  // namespace

// The checks are ordered. Any GET is named by its path without looking at a body, and
// "<environments" is tested before "<updatecheck". An event needs a POST. For <event eventtype="5"
// eventresult="1"> the result is "event 5/1", and any other request falls through to "<method>
// <path>".
std::string describe_request(const RecordedRequest& request) {
    if (request.method == "GET") {
        return "GET " + request.path;
    }
    if (request.body.find("<environments") != std::string::npos) {
        return "environments";
    }
    if (request.body.find("<updatecheck") != std::string::npos) {
        return "update check";
    }
    if (is_event_report(request)) {
        auto document = parse_xml(request.body);
        Poco::XML::Element* event = first_element(*document, "event");
        return "event " + event->getAttribute("eventtype") + "/" +
               event->getAttribute("eventresult");
    }
    return request.method + " " + request.path;
}

std::vector<std::string> describe_requests(const std::vector<RecordedRequest>& requests) {
    std::vector<std::string> described;
    for (const auto& request : requests) {
        described.push_back(describe_request(request));
    }
    return described;
}

std::vector<std::string> omaha_events(const std::vector<RecordedRequest>& requests) {
    std::vector<std::string> events;
    for (const auto& request : requests) {
        if (is_event_report(request)) {
            // Drops the "event " prefix, so "event 5/1" becomes "5/1".
            events.push_back(describe_request(request).substr(std::string("event ").size()));
        }
    }
    return events;
}

// Only the first event report of the type counts; later ones with the same type are ignored.
int event_extra_code(const std::vector<RecordedRequest>& requests, int type) {
    for (const auto& request : requests) {
        if (!is_event_report(request)) {
            continue;
        }
        auto document = parse_xml(request.body);
        Poco::XML::Element* event = first_element(*document, "event");
        if (event->getAttribute("eventtype") == std::to_string(type)) {
            return Poco::NumberParser::parse(event->getAttribute("extracode1"));
        }
    }
    return -1;
}

// "bytes=100-199" gives (100, 199): the start is read from offset 6 up to the dash, the end from
// after it. GETs without a "bytes=" Range header are skipped. Sorting orders pairs by first byte,
// then by last.
std::vector<std::pair<uint64_t, uint64_t>> requested_ranges(
    const std::vector<RecordedRequest>& requests) {
    std::vector<std::pair<uint64_t, uint64_t>> ranges;
    for (const auto& request : requests) {
        const std::string range = request.header("Range");
        if (request.method != "GET" || !starts_with(range, "bytes=")) {
            continue;
        }
        const auto dash = range.find('-');
        ranges.emplace_back(std::stoull(range.substr(6, dash - 6)),
                            std::stoull(range.substr(dash + 1)));
    }
    std::sort(ranges.begin(), ranges.end());
    return ranges;
}

std::vector<std::string> status_and_error_lines(const qn::test::ProcessResult& result) {
    std::vector<std::string> lines;
    for (const auto& line : result.event_lines()) {
        // This filter and the one in progress_lines are complementary, so together they account
        // for every event line.
        if (!starts_with(line, "event.progress[")) {
            lines.push_back(line);
        }
    }
    return lines;
}

std::vector<std::string> progress_lines(const qn::test::ProcessResult& result) {
    std::vector<std::string> lines;
    for (const auto& line : result.event_lines()) {
        if (starts_with(line, "event.progress[")) {
            lines.push_back(line);
        }
    }
    return lines;
}

// Each <version id> maps to the integer in its installcounter child, or to -1 when there is none.
// A repeated id keeps the last value. Keys are strings, so the map orders them textually.
std::map<std::string, int> registered_versions(const std::string& plugin_cfg) {
    std::map<std::string, int> versions;
    auto document = parse_xml(qn::test::read_file(plugin_cfg));
    Poco::AutoPtr<Poco::XML::NodeList> list = document->getElementsByTagName("version");
    for (unsigned long i = 0; i < list->length(); ++i) {
        auto* version = static_cast<Poco::XML::Element*>(list->item(i));
        Poco::XML::Element* counter = version->getChildElement("installcounter");
        versions[version->getAttribute("id")] =
            counter ? Poco::NumberParser::parse(counter->innerText()) : -1;
    }
    return versions;
}

// The 20-byte SHA-1 of the whole file is Base64-encoded to 28 characters. close() flushes the
// final group with its padding; without it the string would come out short.
std::string file_digest(const std::string& path) {
    Poco::SHA1Engine engine;
    engine.update(qn::test::read_file(path));
    const auto& digest = engine.digest();
    std::ostringstream out;
    Poco::Base64Encoder encoder(out);
    encoder.write(reinterpret_cast<const char*>(digest.data()), digest.size());
    encoder.close();
    return out.str();
}

void DeployTest::SetUp() {
    // GTEST_SKIP in SetUp skips the test body. log_server_ then stays null, and nothing below
    // runs.
    if (geteuid() != 0 || !qn::test::HelperSandbox::namespaces_available()) {
        GTEST_SKIP() << "needs root and mount namespaces";
    }
    qn::test::UpdateServerConfig log_config;
    log_config.https = false;
    log_server_ = std::make_unique<qn::test::UpdateServer>(log_config);
}

qn::sample::SamplePackageOptions DeployTest::package_options(const std::string& version) const {
    qn::sample::SamplePackageOptions options;
    // Every package built through these options installs into the sandbox's install folder.
    options.install_path = install_dir();
    options.version = version;
    return options;
}

std::string DeployTest::make_package_folder(const qn::sample::SamplePackageOptions& options,
                                            const std::string& name) {
    const std::string folder = sandbox_.file(name);
    qn::sample::write_sample_package(folder, options);
    return folder;
}

std::string DeployTest::make_package_zip(const qn::sample::SamplePackageOptions& options,
                                         const std::string& name) {
    const std::string zip = sandbox_.file(name + ".zip");
    // EXPECT_TRUE marks the test as failed when zipping fails but still returns the path, so the
    // test goes on.
    EXPECT_TRUE(qn::sample::zip_folder(make_package_folder(options, name), zip));
    return zip;
}

qn::test::DeployerXml DeployTest::base_xml() const {
    return base_xml(log_server_->log_url());
}

qn::test::DeployerXml DeployTest::base_xml(const std::string& logger_url) const {
    qn::test::DeployerXml xml;
    xml.install_path(install_dir())
        .logger(logger_url)
        .certificate_entry("127.0.0.1", 0, qn::test::TestCa::instance().ca().cert_path);
    return xml;
}

std::string DeployTest::write_config(const qn::test::DeployerXml& xml,
                                     const qn::sample::SamplePackageOptions& options,
                                     const std::string& path) {
    const std::string target = path.empty() ? sandbox_.file("deployer.xml") : path;
    // The manifest combines the package's own lists with the xml's elements, so the configuration
    // always matches the package built from the same options.
    qn::test::write_file(target, qn::sample::package_manifest(options, xml.elements()));
    return target;
}

qn::test::ProcessResult DeployTest::run_helper(const std::string& config,
                                               const std::vector<std::string>& options,
                                               const std::string& version,
                                               const qn::test::SandboxOptions& sandbox) {
    // The required options always come first, in this order, followed by the caller's options.
    std::vector<std::string> args = {std::string("--appid=") + kAppId,
                                     std::string("--userid=") + kUserId, "--appver=" + version,
                                     "--config=" + config};
    args.insert(args.end(), options.begin(), options.end());
    return sandbox_.run(args, sandbox);
}

int DeployTest::posted_error_code() const {
    // Only posts to /log count. With none or several, the non-fatal failure returns -1, which
    // matches none of the codes 0 or higher that tests expect.
    const auto posts = log_server_->requests("/log");
    if (posts.size() != 1) {
        ADD_FAILURE() << "expected one log post, got " << posts.size();
        return -1;
    }
    Poco::JSON::Parser parser;
    auto document = parser.parse(posts[0].body).extract<Poco::JSON::Object::Ptr>();
    return document->getValue<int>("error_code");
}

qn::test::UpdateServerConfig server_offering(const std::string& package_zip,
                                             const std::string& version) {
    qn::test::UpdateServerConfig config;
    config.apps.push_back(qn::test::ServerApp::with_package(kAppId, version, package_zip));
    return config;
}

}  // namespace qn::e2e
