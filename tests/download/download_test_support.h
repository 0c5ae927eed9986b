// Fixtures shared by the download tests: captured event lines, file contents that show
// misplaced bytes, and an nginx instance serving a private folder with the test CA.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/nginx_server.h"
#include "support/temp_dir.h"
#include "support/test_ca.h"

namespace qn::test {

// Sends the event lines of the helper to a string while alive.
class EventCapture {
public:
    EventCapture();
    ~EventCapture();
    std::vector<std::string> lines() const;
    // How many lines equal line exactly.
    size_t count(const std::string& line) const;

private:
    std::ostringstream output_;
};

// What one download through the default sink gave.
struct DownloadResult {
    bool ok = false;
    std::string written;
    std::vector<std::string> lines;  // the event output
};

DownloadResult run_download(const std::string& url, uint64_t size,
                            const std::string& certificates = TestCa::instance().ca().cert_pem);

// How many lines begin with prefix.
size_t count_prefixed(const std::vector<std::string>& lines, const std::string& prefix);

// Names a parameterised test after its case's name field.
template <class Case>
std::string case_name(const ::testing::TestParamInfo<Case>& test) {
    return test.param.name;
}

// size bytes in which no two nearby ranges look alike.
std::string file_content(size_t size);

// The nginx locations the download tests use, for a server rooted at root.
std::string download_locations(const std::string& root);

class NginxFixture : public ::testing::Test {
protected:
    void SetUp() override;

    // Puts content at /files/<name> of the server.
    void serve_file(const std::string& name, const std::string& content);
    // Starts a second server with another certificate over the same files.
    std::unique_ptr<NginxServer> start_server(const CertificateFiles& certificate) const;
    // The requests logged before a marker request made now, so that nothing sent earlier can
    // still be on its way into the log.
    std::vector<NginxRequest> requests_so_far() const;

    TempDir root_;
    std::unique_ptr<NginxServer> nginx_;
};

}  // namespace qn::test
