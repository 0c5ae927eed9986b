// A package whose paths hold every character a shell gives a meaning to: the install folder,
// the daemon's and the agent's names and the helper's temporary folder. The install must
// succeed, every command must get each path as one literal argument, and no injected command
// may run.
#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fault_matrix_fixture.h"
#include "support/temp_dir.h"

namespace qn::e2e {
namespace {

namespace fs = std::filesystem;
using qn::test::StandinCall;
using ::testing::Contains;
using ::testing::ElementsAreArray;
using ::testing::Field;
using ::testing::IsEmpty;

// The file any of the injected commands would create, relative to the command's folder.
constexpr const char kCanary[] = "qn-canary";
// Blanks, both quotes, command substitution, backticks, ;, & and |, each running the canary.
constexpr const char kHostile[] =
    " 'sq' \"dq\" $(touch qn-canary) `touch qn-canary` ;touch qn-canary &touch qn-canary "
    "|touch qn-canary";

std::vector<std::string> canaries_below(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.path().filename() == kCanary) {
            found.push_back(entry.path().string());
        }
    }
    return found;
}

auto call_with_argument(const std::string& argument) {
    return Contains(Field(&StandinCall::args, Contains(argument)));
}

class HostilePathsTest : public FaultMatrixTest {
protected:
    HostilePathsTest() { helper_temp_name_ = std::string("tmp") + kHostile; }

    std::string hostile_install_dir() const { return sandbox_.file(std::string("in") + kHostile); }
    qn::sample::SamplePackageOptions hostile_options() const {
        auto options = package_options(kMatrixVersion);
        options.install_path = hostile_install_dir();
        options.daemon_name = std::string("daemon") + kHostile + ".plist";
        options.agent_name = std::string("agent") + kHostile + ".plist";
        return options;
    }
    std::string write_hostile_config() {
        qn::test::DeployerXml xml;
        xml.install_path(hostile_install_dir())
            .logger(log_server_->log_url())
            .certificate_entry("127.0.0.1", 0, qn::test::TestCa::instance().ca().cert_path)
            .data_source(server_->omaha_url());
        return write_config(xml, hostile_options());
    }
};

TEST_F(HostilePathsTest, AreInstalledAndPassedAsLiteralArguments) {
    const auto options = hostile_options();
    server_ = std::make_unique<qn::test::UpdateServer>(
        server_offering(make_package_zip(options, "package"), kMatrixVersion));
    auto result = run_matrix_helper(write_hostile_config());

    expect_clean_end(result);
    EXPECT_THAT(
        status_and_error_lines(result),
        ElementsAreArray({kStarting, kConnecting, kDownloading, kInstalling, kInstalled, kStopped}))
        << result.out;
    expect_posted_code(0);
    EXPECT_THAT(describe_requests(server_->requests()),
                ElementsAreArray(complete_install_requests()));

    const std::string install = hostile_install_dir();
    const std::string daemon = install + "/LaunchDaemons/" + options.daemon_name;
    const std::string agent = install + "/LaunchAgents/" + options.agent_name;
    EXPECT_TRUE(fs::is_regular_file(daemon));
    EXPECT_TRUE(fs::is_regular_file(agent));
    EXPECT_EQ(fs::read_symlink(install + "/Sentrel/snt-service").string(),
              install + "/Sentrel/Plugin/" + kMatrixVersion + "/snt-service");
    EXPECT_EQ(qn::test::read_file(install + "/Sentrel/Plugin/plugin.cfg"),
              qn::test::read_file(sandbox_.file("package/Sentrel/Plugin/plugin.cfg")));

    const auto calls = sandbox_.standin_calls();
    EXPECT_THAT(calls, call_with_argument(daemon));
    EXPECT_THAT(calls, call_with_argument(agent));
    EXPECT_THAT(calls, ::testing::Not(Contains(Field(&StandinCall::name, "osascript-malformed"))));
    EXPECT_THAT(canaries_below(sandbox_.dir().path()), IsEmpty());
    EXPECT_FALSE(fs::exists(std::string("/") + kCanary));
    expect_no_temporary_left();
}

}  // namespace
}  // namespace qn::e2e
