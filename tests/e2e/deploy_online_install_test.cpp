// A fresh install fetched over HTTPS from the development update server: the environment is
// resolved by one server and the package served by another, so every request after the
// environment query proves that the resolved address is the one in use.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "deploy_fixture.h"
#include "support/temp_dir.h"

namespace qn::e2e {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// kVersion is the version the package is built for and, through run_helper's default, the --appver
// the helper gets.
constexpr const char kVersion[] = "1.0.0";
// kDownloadRanges is the number of ranged GETs expected for the package; both the request list and
// the range check use it.
constexpr size_t kDownloadRanges = 4;

// The lines a successful online install writes, in order, besides the progress lines.
bool is_reported_line(const std::string& line) {
    // Progress lines match no prefix here, so they are left out. A prefix counts only at the start
    // of a line.
    for (const char* prefix :
         {"event.status[", "event.error[", "Deploy started:", "Offline data checksum:",
          "Offline data size:", "Downloaded offline data hash:"}) {
        if (line.rfind(prefix, 0) == 0) {
            return true;
        }
    }
    return false;
}

// Works on raw stdout rather than event_lines, so the untagged "Deploy started:" and checksum
// lines are kept as well.
std::vector<std::string> reported_lines(const std::string& out) {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        if (is_reported_line(line)) {
            lines.push_back(line);
        }
    }
    return lines;
}

std::string size_in_megabytes(uint64_t size) {
    char text[32];
    // Binary megabytes with two decimals: 1048576 bytes give "1.00" and 1572864 give "1.50".
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(size) / 1048576.0);
    return text;
}

std::vector<std::string> expected_server_requests() {
    std::vector<std::string> requests = {"update check", "event 8/1", "event 5/1"};
    requests.insert(requests.end(), kDownloadRanges, "GET /packages/0/package.zip");
    // These events follow the four GETs in this exact order, ending with event 2/1.
    for (const char* event : {"1/1", "6/1", "110/1", "112/1", "116/1", "117/1", "113/1", "115/1",
                              "121/1", "123/1", "118/1", "120/1", "2/1"}) {
        requests.push_back(std::string("event ") + event);
    }
    return requests;
}

class OnlineInstallTest : public DeployTest {};

TEST_F(OnlineInstallTest, InstallsOverHttpsAndReportsEveryStep) {
    const auto options = package_options(kVersion);
    const std::string zip = make_package_zip(options, "package");
    const uint64_t size = qn::test::read_file(zip).size();
    const std::string digest = file_digest(zip);
    // Only the discovery server's URL goes into deployer.xml. Its environments answer maps kEnv to
    // this server, so the requests this server receives show the resolved address in use.
    qn::test::UpdateServer server(server_offering(zip, kVersion));
    qn::test::UpdateServerConfig discovery_config;
    discovery_config.environments = {{kEnv, server.omaha_url()}};
    qn::test::UpdateServer discovery(discovery_config);

    auto xml = base_xml();
    xml.data_source(discovery.omaha_url());
    auto result =
        run_helper(write_config(xml, options),
                   {std::string("--env=") + kEnv, std::string("--installer_key=") + kInstallerKey});

    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_THAT(
        reported_lines(result.out),
        ElementsAre(kStarting,
                    std::string("Deploy started: installer_key=[") + kInstallerKey + "], env=[" +
                        kEnv + "]",
                    kConnecting, "Offline data checksum: " + digest,
                    "Offline data size: " + size_in_megabytes(size) + " MB", kDownloading,
                    "Downloaded offline data hash: " + digest, kInstalling, kInstalled, kStopped))
        << result.out;
    // The last block leaves nothing missing; the completion line then repeats the total.
    const std::string total = std::to_string(size);
    const auto progress = progress_lines(result);
    ASSERT_GE(progress.size(), 2u);
    EXPECT_THAT(progress.front(), HasSubstr("event.progress[" + total + "]"));
    EXPECT_EQ(progress[progress.size() - 2],
              "event.progress[0]:downloaded - size={" + total + "} bytes.");
    EXPECT_EQ(progress.back(),
              "event.progress[" + total + "]:downloaded - size={" + total + "} bytes.");

    EXPECT_THAT(describe_requests(discovery.requests()), ElementsAre("environments"));
    EXPECT_THAT(describe_requests(server.requests()), ElementsAreArray(expected_server_requests()));
    const auto ranges = requested_ranges(server.requests());
    ASSERT_EQ(ranges.size(), kDownloadRanges);
    // Ranges must be contiguous from byte 0: with size 1000 and two ranges, (0,499) then (500,999)
    // leave next at 1000.
    uint64_t next = 0;
    for (const auto& [first, last] : ranges) {
        EXPECT_EQ(first, next);
        next = last + 1;
    }
    EXPECT_EQ(next, size);

    EXPECT_EQ(qn::test::read_file(plugin_cfg()),
              qn::test::read_file(sandbox_.file("package/Sentrel/Plugin/plugin.cfg")));
    struct stat program {};
    ASSERT_EQ(stat((install_dir() + "/Applications/Sentrel.app/Contents/MacOS/Sentrel").c_str(),
                   &program),
              0);
    // S_IXUSR checks that the owner-execute bit survived the install.
    EXPECT_TRUE(program.st_mode & S_IXUSR);
    EXPECT_EQ(qn::test::read_file(install_dir() + "/Sentrel/snt-service"),
              qn::test::read_file(sandbox_.file("package/Sentrel/Plugin/1.0.0/snt-service")));
    EXPECT_FALSE(qn::test::read_file(failure_marker()).size());
    EXPECT_EQ(posted_error_code(), 0);
}

}  // namespace
}  // namespace qn::e2e
