/*
 * Support code for the fault matrix tests. It builds the update server request lists a run should
 * produce and compares output lines by prefix. It prepares each run with an emptied TMPDIR and a
 * seeded plugin.cfg, serves the sample package, runs the helper, and checks the exit, the posted
 * log code and any leftover temporaries. SetUp must run first, and serve_package must come before
 * install_from_server, which reads server_.
 */
#include "fault_matrix_fixture.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <gmock/gmock.h>

#include "support/temp_dir.h"

namespace qn::e2e {
namespace {

namespace fs = std::filesystem;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// The number of package GET lines that requests_with_download expects, one for each range request.
constexpr size_t kDownloadRanges = 4;
// The atomic registry writer names its temporary ".plugin.cfg.XXXXXX".
constexpr const char kTemporaryRegistryPrefix[] = ".plugin.cfg.";

std::vector<std::string> folder_entries(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    // The error_code overload leaves a missing or unreadable folder as an empty list instead of
    // throwing, so the emptiness checks also pass for an absent folder.
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

std::vector<std::string> temporary_registries(const std::vector<std::string>& names) {
    std::vector<std::string> found;
    for (const auto& name : names) {
        // An rfind from position 0 only matches at the start, so this is a prefix test.
        if (name.rfind(kTemporaryRegistryPrefix, 0) == 0) {
            found.push_back(name);
        }
    }
    return found;
}

}  // namespace

std::vector<std::string> requests_with_download(const std::vector<std::string>& after) {
    // With an empty `after` the list has seven entries: three opening requests and then four
    // identical package GETs.
    std::vector<std::string> requests = {"update check", "event 8/1", "event 5/1"};
    requests.insert(requests.end(), kDownloadRanges, std::string("GET ") + kPackagePath);
    requests.insert(requests.end(), after.begin(), after.end());
    return requests;
}

std::vector<std::string> complete_install_requests() {
    std::vector<std::string> after;
    // The complete list has 3 + 4 + 13 = 20 entries.
    for (const char* event : {"1/1", "6/1", "110/1", "112/1", "116/1", "117/1", "113/1", "115/1",
                              "121/1", "123/1", "118/1", "120/1", "2/1"}) {
        after.push_back(std::string("event ") + event);
    }
    return requests_with_download(after);
}

void expect_lines_starting_with(std::vector<std::string> lines,
                                const std::vector<std::string>& prefixes) {
    // std::unique only drops adjacent repeats: {A, B, B, C, B} becomes {A, B, C, B}. `lines` is a
    // copy, so the caller's vector is left unchanged.
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    // An ASSERT is used here so that a size mismatch stops the test before the loop indexes
    // `prefixes` out of range.
    ASSERT_EQ(lines.size(), prefixes.size()) << ::testing::PrintToString(lines);
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_THAT(lines[i], StartsWith(prefixes[i])) << "line " << i;
    }
}

void FaultMatrixTest::SetUp() {
    DeployTest::SetUp();
    // A skipped test returns here without touching the sandbox.
    if (IsSkipped()) {
        return;
    }
    fs::create_directories(helper_temp_dir());
    qn::test::write_file(plugin_cfg(), machine_registry());
}

std::string FaultMatrixTest::machine_registry() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plugin>\n\t<versions>\n"
           "\t\t<version id=\"0.9.0\" src=\"Plugin/0.9.0\">\n"
           "\t\t\t<installcounter>2</installcounter>\n"
           "\t\t\t<features>\n\t\t\t\t<feature>wsapi</feature>\n\t\t\t</features>\n"
           "\t\t</version>\n"
           "\t\t<version id=\"1.0.0\" src=\"Plugin/1.0.0\">\n"
           "\t\t\t<installcounter>4</installcounter>\n"
           "\t\t\t<features>\n\t\t\t\t<feature>wsapi</feature>\n\t\t\t</features>\n"
           "\t\t</version>\n"
           "\t</versions>\n</plugin>\n";
}

void FaultMatrixTest::serve_package(
    const std::function<void(qn::test::UpdateServerConfig&, qn::test::ServerApp&)>& arrange) {
    qn::test::UpdateServerConfig config;
    auto app = qn::test::ServerApp::with_package(
        kAppId, kMatrixVersion, make_package_zip(package_options(kMatrixVersion), "package"));
    // `arrange` may be empty. It runs before the app is copied into config.apps, so any changes it
    // makes to the offer are served.
    if (arrange) {
        arrange(config, app);
    }
    config.apps = {app};
    server_ = std::make_unique<qn::test::UpdateServer>(config);
}

std::string FaultMatrixTest::write_matrix_config(const std::string& data_source,
                                                 const std::string& further_host) {
    auto xml = base_xml();
    xml.data_source(data_source);
    // With an empty further_host, only the certificate entries from base_xml are used.
    if (!further_host.empty()) {
        xml.certificate_entry(further_host, 0, qn::test::TestCa::instance().ca().cert_path);
    }
    return write_config(xml, package_options(kMatrixVersion));
}

qn::test::ProcessResult FaultMatrixTest::run_matrix_helper(const std::string& config,
                                                           qn::test::SandboxOptions sandbox) {
    // `sandbox` is taken by value, so TMPDIR is set only for this run.
    sandbox.env_set["TMPDIR"] = helper_temp_dir();
    return run_helper(config, {}, kMatrixVersion, sandbox);
}

qn::test::ProcessResult FaultMatrixTest::install_from_server(qn::test::SandboxOptions sandbox) {
    // This dereferences server_, so serve_package (or an explicit assignment) must have happened
    // first.
    return run_matrix_helper(write_matrix_config(server_->omaha_url()), sandbox);
}

void FaultMatrixTest::expect_clean_end(const qn::test::ProcessResult& result) {
    EXPECT_EQ(result.exit_status, 0) << result.err;
    const auto lines = result.event_lines();
    // This guards the lines.back() call below.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), kStopped);
}

void FaultMatrixTest::expect_posted_code(int expected) const {
    // Any negative value means no /log post may have been made at all.
    if (expected < 0) {
        EXPECT_THAT(log_server_->requests("/log"), IsEmpty());
        return;
    }
    const auto posts = log_server_->requests("/log");
    ASSERT_FALSE(posts.empty()) << "no log was posted";
    Poco::JSON::Parser parser;
    // Only the last post's error_code is checked. Earlier posts are ignored.
    auto document = parser.parse(posts.back().body).extract<Poco::JSON::Object::Ptr>();
    EXPECT_EQ(document->getValue<int>("error_code"), expected);
}

void FaultMatrixTest::expect_no_temporary_left() const {
    EXPECT_THAT(folder_entries(helper_temp_dir()), IsEmpty());
    // Beside plugin.cfg, only the registry writer's temporaries count. Other files in that folder
    // are allowed.
    EXPECT_THAT(temporary_registries(folder_entries(install_dir() + "/Sentrel/Plugin")), IsEmpty());
}

// This takes the `ls -A` output captured inside the sandbox, one name per line, for runs where the
// install folder is mounted over and cannot be read afterwards.
void FaultMatrixTest::expect_no_temporary_left_in(const std::string& plugin_folder_listing) const {
    EXPECT_THAT(folder_entries(helper_temp_dir()), IsEmpty());
    std::vector<std::string> names;
    std::istringstream in(plugin_folder_listing);
    for (std::string name; std::getline(in, name);) {
        names.push_back(name);
    }
    EXPECT_THAT(temporary_registries(names), IsEmpty());
}

}  // namespace qn::e2e
