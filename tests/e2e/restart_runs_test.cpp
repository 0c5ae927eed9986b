// Restart mode of the real helper: daemons and agents are stopped and started again, and a
// daemon that cannot be stopped is not started again while the agents still are.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "restart_uninstall_fixture.h"

namespace qn::test {
namespace {

using ::testing::ElementsAreArray;

// A sanitized helper refuses to start when another library is preloaded before its runtime.
std::string asan_options_allowing_preload() {
    const char* options = std::getenv("ASAN_OPTIONS");
    return (options && *options ? std::string(options) + ":" : "") + "verify_asan_link_order=0";
}

struct RestartCase {
    const char* name;
    // Text of the shell commands that cannot be started; empty: all can.
    std::string refused_commands;
    std::vector<std::string> services;
    std::vector<std::string> events;
    const char* outcome_log_line;
};

void PrintTo(const RestartCase& c, std::ostream* out) {
    *out << c.name;
}

class RestartRunTest : public RestartUninstallFixture,
                       public ::testing::WithParamInterface<RestartCase> {};

TEST_P(RestartRunTest, CyclesTheServicesThatCouldBeStopped) {
    const RestartCase& c = GetParam();
    SandboxOptions options;
    if (!c.refused_commands.empty()) {
        options.env_set = {{"LD_PRELOAD", QN_FAIL_POPEN_LIBRARY},
                           {"QN_FAIL_POPEN_MATCH", c.refused_commands},
                           {"ASAN_OPTIONS", asan_options_allowing_preload()}};
    }
    const ProcessResult result = run_helper({"--restart"}, options);

    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_THAT(result.event_lines(), ElementsAreArray(c.events));
    EXPECT_THAT(standin_commands(), ElementsAreArray(c.services));
    EXPECT_TRUE(logged(c.outcome_log_line));
}

// The error a daemon unload reports when its command cannot be started (EAGAIN).
const std::string kDaemonUnloadNotStarted =
    std::string(
        "event.error[6]:could not successfully run a command 'launchctl' to unlaunch a "
        "daemon (") +
    kDaemonPlist + "), [details: result_code={11}]";

INSTANTIATE_TEST_SUITE_P(
    Restart, RestartRunTest,
    ::testing::Values(RestartCase{"AllServices",
                                  "",
                                  {daemon_command("unload"), daemon_command("load"),
                                   agent_command("unload"), agent_command("load")},
                                  {kStartingLine, kStoppedLine},
                                  "Restart sucessful..."},
                      RestartCase{"DaemonUnloadNotStarted",
                                  "LaunchDaemons",
                                  {agent_command("unload"), agent_command("load")},
                                  {kStartingLine, kDaemonUnloadNotStarted, kStoppedLine},
                                  "Restart FAILED"}),
    case_name<RestartCase>);

}  // namespace
}  // namespace qn::test
