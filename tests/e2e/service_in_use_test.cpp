// Restart and uninstall refuse while the running service reports active connections. The
// service stand-in publishes its record in a private /dev/shm (own mount namespace), so parallel
// tests never see it.
#include <unistd.h>

#include <ostream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace {

using ::testing::ElementsAre;

// What the system shows of the helper's 4008 "in use" result: its low byte.
constexpr int kInUseExitStatus = 4008 & 0xff;

// $1 stand-in service, $2 its active connections, $3 folder, then the helper and its arguments.
// The stand-in holds its record for at most 300 seconds should the script never stop it.
constexpr const char kScript[] = R"(set -e
mount -t tmpfs tmpfs /dev/shm
service=$1 connections=$2 folder=$3
shift 3
mkfifo "$folder/ready"
"$service" --connections "$connections" --hold-seconds 300 > "$folder/ready" &
service_pid=$!
read -r line < "$folder/ready"
status=0
"$@" || status=$?
kill "$service_pid" 2> /dev/null || true
wait "$service_pid" 2> /dev/null || true
exit "$status"
)";

struct InUseCase {
    const char* name;
    const char* mode_option;
    const char* connections;
    bool refused;
};

// Test names and messages show the case by its name.
void PrintTo(const InUseCase& c, std::ostream* out) {
    *out << c.name;
}

class ServiceInUseTest : public ::testing::TestWithParam<InUseCase> {};

TEST_P(ServiceInUseTest, RefusesOnlyWhileConnectionsAreActive) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root for a private mount namespace";
    }
    const InUseCase& c = GetParam();
    qn::test::TempDir dir;
    const std::string config = dir.file("deployer.xml");
    // A plain file as install path: an uninstall that goes ahead fails before touching anything.
    qn::test::write_file(config,
                         "<deployer><primary_ip_route>127.0.0.1</primary_ip_route>"
                         "<install_path>" +
                             config +
                             "</install_path><distribution>"
                             "<files root=\"p\"><file source=\"a\" destination=\"b\" "
                             "executable=\"\"/></files></distribution></deployer>");
    auto result = qn::test::run_process(
        "unshare", {"-m", "--propagation", "private", "sh", "-c", kScript, "sh",
                    qn::test::build_dir() + "/bin/test-service", c.connections, dir.path(),
                    qn::test::helper_binary(), "--appid=a", "--userid=u", "--appver=1",
                    "--config=" + config, c.mode_option});
    const auto lines = result.event_lines();
    if (c.refused) {
        EXPECT_EQ(result.exit_status, kInUseExitStatus) << result.err;
        EXPECT_THAT(lines, ElementsAre("event.status[0]:starting...",
                                       "event.status[12]:failed to install/uninstall.",
                                       "event.status[1]:stopped."));
    } else {
        EXPECT_EQ(result.exit_status, 0) << result.err;
        EXPECT_THAT(
            lines,
            ::testing::Not(::testing::Contains("event.status[12]:failed to install/uninstall.")));
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, ServiceInUseTest,
                         ::testing::Values(InUseCase{"RestartInUse", "--restart", "1", true},
                                           InUseCase{"UninstallInUse", "--uninstall=1", "3", true},
                                           InUseCase{"RestartIdle", "--restart", "0", false},
                                           InUseCase{"UninstallNegativeCount", "--uninstall=1",
                                                     "-1", false}),
                         [](const ::testing::TestParamInfo<InUseCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

}  // namespace
