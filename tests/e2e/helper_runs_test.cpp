// The setup helper run as a process: options, configuration errors, modes and their event lines.
#include <sys/stat.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/temp_dir.h"
#include "support/update_server.h"

namespace {

using qn::test::run_process;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char kStarting[] = "event.status[0]:starting...";
constexpr const char kStopped[] = "event.status[1]:stopped.";
// Exit status of an option error.
constexpr int kExitConfig = 78;
// Exit status when an exception escapes the run.
constexpr int kExitSoftware = 70;
// The unprivileged user and group the not-root runs take.
constexpr const char kNobody[] = "65534";

// A deployer.xml whose network settings stay on loopback, plus the given extra elements.
std::string deployer_xml(const std::string& extra, bool with_files = true) {
    std::string files = with_files ? "<distribution><files root=\"pkg\"><file source=\"a\" "
                                     "destination=\"b\" executable=\"\"/></files></distribution>"
                                   : "";
    return "<deployer><primary_ip_route>127.0.0.1</primary_ip_route>"
           "<connectivity_probe>127.0.0.1</connectivity_probe>" +
           files + extra + "</deployer>";
}

// Only the first, the result and the last line are checked: what a failing engine prints
// before its result is not the subject here.
void expect_run_lines(const std::vector<std::string>& lines, const std::string& result_line) {
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.front(), kStarting);
    EXPECT_EQ(lines.back(), kStopped);
    if (!result_line.empty()) {
        EXPECT_EQ(lines[lines.size() - 2], result_line);
        return;
    }
    for (const std::string& line : lines) {
        EXPECT_THAT(line, Not(HasSubstr("event.status[5]")));
        EXPECT_THAT(line, Not(HasSubstr("event.status[6]")));
    }
}

class HelperRunTest : public ::testing::Test {
protected:
    std::string write_config(const std::string& content) {
        const std::string path = dir_.file("deployer.xml");
        qn::test::write_file(path, content);
        return path;
    }

    // The required options plus the given ones.
    qn::test::ProcessResult run_helper(std::vector<std::string> args) {
        args.insert(args.begin(), {"--appid=app", "--userid=user", "--appver=1.0"});
        return run_process(qn::test::helper_binary(), args);
    }

    std::string config_not_found(const std::string& path) {
        return "event.error[1]:Configuration file [" + path + "] couldn't be found! Terminate.";
    }

    // Paths that make every engine operation fail early without touching the machine: a plain
    // file as data source (nothing is fetched) and as install path.
    std::string failing_paths(bool install_path, bool data_source) {
        const std::string file = dir_.file("existing");
        qn::test::write_file(file, "not a package");
        return (install_path ? "<install_path>" + file + "</install_path>" : "") +
               (data_source ? "<data_source>" + file + "</data_source>" : "");
    }

    qn::test::TempDir dir_;
};

TEST_F(HelperRunTest, OptionErrorsExitWith78AndNoEventLine) {
    const std::string config = "--config=" + write_config(deployer_xml(""));
    const std::vector<std::vector<std::string>> cases = {
        {config, "--userid=u", "--appver=1"},                              // missing appid
        {config, "--appid=a", "-iuser", "--appver=1"},                     // ambiguous -i
        {config, "--appid=a", "-i", "user", "--appver=1"},                 // ambiguous -i
        {config, "--appid=a", "--userid=u", "--appver=1", "--appid=b"},    // repeated
        {config, "--appid=a", "--userid=u", "--appver=1", "--no-such=1"},  // unknown
        {config, "--appid=a", "--userid=u", "--appver"},                   // missing argument
    };
    for (const auto& args : cases) {
        auto result = run_process(qn::test::helper_binary(), args);
        EXPECT_EQ(result.exit_status, kExitConfig) << ::testing::PrintToString(args);
        EXPECT_TRUE(result.event_lines().empty()) << result.out;
    }
}

TEST_F(HelperRunTest, HelpIsPrintedAndTheRunGoesOnWithTheOptionsBeforeIt) {
    const std::string path = write_config(deployer_xml(failing_paths(true, true)));
    auto result =
        run_process(qn::test::helper_binary(), {"--config=" + path, "--help", "-iunused"});
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_THAT(result.out, HasSubstr("Sentrel Packages Manager."));
    EXPECT_THAT(result.out, HasSubstr("--installer_key=name=value"));
    expect_run_lines(result.event_lines(), "event.status[5]:failed to install.");
}

TEST_F(HelperRunTest, UnusableConfigurationReportsErrorOneAndStops) {
    const std::string missing = dir_.file("nowhere/deployer.xml");
    const std::string cases[] = {"<deployer><install_path>", deployer_xml("", false), ""};
    for (const std::string& content : cases) {
        const std::string path = write_config(content);
        auto result = run_helper({"--config=" + path});
        EXPECT_EQ(result.exit_status, 0) << content;
        EXPECT_THAT(result.event_lines(), ElementsAre(config_not_found(path), kStopped)) << content;
    }
    auto result = run_helper({"--config=" + missing});
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_THAT(result.event_lines(), ElementsAre(config_not_found(missing), kStopped));
}

struct ModeCase {
    const char* name;
    std::vector<std::string> options;
    bool install_path;  // deployer.xml names an install path
    bool data_source;   // deployer.xml names a data source
    int exit_status;
    std::string result_line;  // the line before the stopped line; empty: no result line at all
};

// Test names and messages show the case by its name.
void PrintTo(const ModeCase& c, std::ostream* out) {
    *out << c.name;
}

class HelperModeTest : public HelperRunTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(HelperModeTest, PrintsTheResultLineOfItsMode) {
    const ModeCase& c = GetParam();
    std::vector<std::string> options = c.options;
    options.push_back("--config=" +
                      write_config(deployer_xml(failing_paths(c.install_path, c.data_source))));
    auto result = run_helper(options);
    EXPECT_EQ(result.exit_status, c.exit_status) << result.err;
    expect_run_lines(result.event_lines(), c.result_line);
}

const char kInstalled[] = "event.status[6]:installed successfully.";
const char kFailedToInstall[] = "event.status[5]:failed to install.";

INSTANTIATE_TEST_SUITE_P(
    Modes, HelperModeTest,
    ::testing::Values(
        ModeCase{"RestartPrintsNoResult", {"--restart"}, true, true, 0, ""},
        ModeCase{"RestartWinsOverUninstall", {"--uninstall=1", "--restart"}, true, true, 0, ""},
        ModeCase{"UninstallReportsInstalledEvenWhenItFailed",
                 {"--uninstall=1"},
                 true,
                 true,
                 0,
                 kInstalled},
        ModeCase{
            "UninstallWithoutInstallPathStillEnds", {"--uninstall=1"}, false, false, 0, kInstalled},
        ModeCase{"FailedInstall", {}, true, true, 0, kFailedToInstall},
        ModeCase{"FailedSelfUpgrade",
                 {"--upgrade=self", "--silent=yes"},
                 true,
                 true,
                 0,
                 kFailedToInstall},
        ModeCase{"InstallWithoutInstallPathFails", {}, false, true, 0, kFailedToInstall},
        ModeCase{"InstallWithoutDataSourceEscapes", {}, true, false, kExitSoftware, ""}),
    [](const ::testing::TestParamInfo<ModeCase>& param_info) {
        return std::string(param_info.param.name);
    });

// The log endpoint of the development server, over plain HTTP on loopback.
class HelperRemoteLogTest : public HelperRunTest {
protected:
    qn::test::UpdateServerConfig http_only() {
        qn::test::UpdateServerConfig config;
        config.https = false;
        return config;
    }

    std::string config_with_logger() {
        const std::string path = write_config(
            deployer_xml(failing_paths(true, true) + "<logger>" + server_.log_url() + "</logger>"));
        EXPECT_EQ(chmod(dir_.path().c_str(), 0755), 0);
        EXPECT_EQ(chmod(path.c_str(), 0644), 0);
        return path;
    }

    qn::test::UpdateServer server_{http_only()};
};

TEST_F(HelperRemoteLogTest, FinishedRunPostsItsLog) {
    auto result = run_helper({"--config=" + config_with_logger()});
    EXPECT_EQ(result.exit_status, 0) << result.err;
    const auto posts = server_.requests("/log");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_THAT(posts[0].body, HasSubstr("_start_deploy() is invoked..."));
}

// A run that cannot become root stops with error 15 and posts no remote log, although the
// configuration names a log endpoint that listens.
TEST_F(HelperRemoteLogTest, NotRootReportsFifteenAndSendsNoRemoteLog) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to switch to an unprivileged user";
    }
    auto result = run_process("setpriv", {"--reuid", kNobody, "--regid", kNobody, "--clear-groups",
                                          qn::test::helper_binary(), "--appid=a", "--userid=u",
                                          "--appver=1", "--config=" + config_with_logger()});
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_THAT(result.event_lines(),
                ElementsAre(kStarting, "event.error[15]:couldn't chmod a file.", kStopped));
    EXPECT_TRUE(server_.requests("/log").empty());
}

}  // namespace
