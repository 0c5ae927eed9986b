/*
 * Helpers for the download tests: capture of the event lines the download code writes, a
 * repeatable byte pattern for test files, and an nginx fixture with the locations the tests
 * request. run_download runs DownloadManager while an EventCapture holds the event output, so the
 * written bytes and the lines come back together in one DownloadResult. The fixture writes its
 * files before nginx starts. requests_so_far sends a marker request and reads the log up to it, to
 * learn which requests a test made.
 */
#include "download_test_support.h"

#include <Poco/Exception.h>

#include <algorithm>

#include "download/download_manager.h"
#include "download/http_partial_stream_factory.h"
#include "util/event_lines.h"

namespace qn::test {
namespace {

constexpr const char kMarkerPath[] = "/marker";

// Multiplier and increment of the byte generator (a 32-bit linear congruential sequence).
constexpr uint32_t kGeneratorMultiplier = 1664525;
constexpr uint32_t kGeneratorIncrement = 1013904223;

}  // namespace

EventCapture::EventCapture() {
    // Points the event output at output_ for this object's lifetime; the destructor sets it back
    // to null.
    qnsdk::util::set_event_output(&output_);
}

EventCapture::~EventCapture() {
    qnsdk::util::set_event_output(nullptr);
}

std::vector<std::string> EventCapture::lines() const {
    // Flushes first so that lines still buffered by the event output are in output_ before it is
    // split on newlines.
    qnsdk::util::flush_event_output();
    std::vector<std::string> result;
    std::istringstream in(output_.str());
    for (std::string line; std::getline(in, line);) {
        result.push_back(line);
    }
    return result;
}

size_t EventCapture::count(const std::string& line) const {
    size_t matches = 0;
    for (const auto& captured : lines()) {
        matches += captured == line ? 1 : 0;
    }
    return matches;
}

DownloadResult run_download(const std::string& url, uint64_t size,
                            const std::string& certificates) {
    // Constructed before the download starts, so every line the workers write lands here; the
    // lines are read only after download returns.
    EventCapture events;
    std::ostringstream output;
    DownloadResult result;
    result.ok =
        qnsdk::installer::DownloadManager(nullptr).download(url, certificates, output, size);
    result.written = output.str();
    result.lines = events.lines();
    return result;
}

size_t count_prefixed(const std::vector<std::string>& lines, const std::string& prefix) {
    // rfind from position 0 only tries a match at the start, so this is a starts-with test.
    return std::count_if(lines.begin(), lines.end(),
                         [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
}

std::string file_content(size_t size) {
    std::string content(size, '\0');
    // The seed is fixed, so equal sizes give equal bytes and a shorter file is a prefix of a
    // longer one; the first state is 1 * 1664525 + 1013904223 = 1015568748, whose top byte is 60.
    uint32_t state = 1;
    for (auto& byte : content) {
        state = state * kGeneratorMultiplier + kGeneratorIncrement;
        // Takes the top 8 bits, because the low bits of a linear congruential sequence with a
        // power-of-two modulus repeat with short periods.
        byte = static_cast<char>(state >> 24);
    }
    return content;
}

std::string download_locations(const std::string& root) {
    const std::string files = root + "/files/";
    // In /whole/, max_ranges 0 makes nginx answer 200 with the full file whatever Range asks; each
    // /status/ location gives one fixed status.
    return "location /files/ { }\n"
           // Answers every request with the whole file.
           "location /whole/ { alias " +
           files +
           "; max_ranges 0; }\n"
           "location = /moved { return 302 /files/ten.bin; }\n"
           // Redirects only the second of four ranges of a 10-byte file.
           "location /partly-moved/ { alias " +
           files +
           "; "
           "if ($http_range = \"bytes=2-3\") { return 302 /files/ten.bin; } }\n"
           "location /private/ { alias " +
           files +
           "; auth_basic \"test\"; "
           "auth_basic_user_file " +
           root +
           "/htpasswd; }\n"
           "location = /status/301 { return 301 /files/ten.bin; }\n"
           "location = /status/302 { return 302 /files/ten.bin; }\n"
           "location = /status/303 { return 303 /files/ten.bin; }\n"
           "location = /status/307 { return 307 /files/ten.bin; }\n"
           "location = /status/304 { return 304; }\n"
           "location = /status/306 { return 306; }\n"
           "location = /status/404 { return 404; }\n"
           "location = /status/500 { return 500; }\n"
           // Past the last status Poco names.
           "location = /status/600 { return 600; }\n";
}

void NginxFixture::SetUp() {
    // The {PLAIN} scheme stores the password as written, and index.html gives the root URL a
    // 4-byte body.
    write_file(root_.file("htpasswd"), "user:{PLAIN}secret\n");
    write_file(root_.file("index.html"), "home");
    serve_file("ten.bin", file_content(10));
    nginx_ = start_server(TestCa::instance().server());
}

void NginxFixture::serve_file(const std::string& name, const std::string& content) {
    write_file(root_.file("files/" + name), content);
}

std::unique_ptr<NginxServer> NginxFixture::start_server(const CertificateFiles& certificate) const {
    return std::make_unique<NginxServer>(root_.path(), certificate,
                                         download_locations(root_.path()));
}

std::vector<NginxRequest> NginxFixture::requests_so_far() const {
    qnsdk::poco::extension::HTTPPartialStreamFactory factory(0, 0,
                                                             TestCa::instance().ca().cert_pem);
    try {
        delete factory.open(Poco::URI(nginx_->url(kMarkerPath)));
    } catch (const Poco::Exception&) {
        // The marker is not found; its log line is all it is for.
    }
    // Asks for one more log entry each round until the marker appears; everything logged before it
    // belongs to the test, so the list is cut there.
    for (size_t expected = 1;; ++expected) {
        auto logged = nginx_->requests(expected);
        for (size_t i = 0; i < logged.size(); ++i) {
            if (logged[i].uri == kMarkerPath) {
                logged.resize(i);
                return logged;
            }
        }
        // Fewer entries came back than were asked for and none was the marker, so the test fails
        // with what was logged.
        if (logged.size() < expected) {
            ADD_FAILURE() << "the marker request never reached the log";
            return logged;
        }
    }
}

}  // namespace qn::test
