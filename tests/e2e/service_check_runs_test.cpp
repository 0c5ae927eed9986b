// The check before a restart or an uninstall: the service stand-in publishes its status record
// while the real helper runs beside it, in the same private copy of the root with a /dev/shm of
// its own, so parallel tests never see each other's segment.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "restart_uninstall_fixture.h"

namespace qn::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

// What the system shows of the helper's 4008 "in use" result: its low byte.
constexpr int kInUseExitStatus = 4008 & 0xff;
constexpr int kAppInUseCode = 12;
constexpr const char kInUseLine[] = "event.status[12]:failed to install/uninstall.";
constexpr const char kSegmentPrefix[] = "segment ";

// Starts the stand-in with the arguments in "$service_args" and waits until its record is
// published; the stand-in gives its segment up after 300 seconds should the run never end.
std::string start_service(const std::string& service_args, const std::string& folder) {
    return "ready=" + folder + "/service-ready\nmkfifo \"$ready\"\n" + build_dir() +
           "/bin/test-service " + service_args +
           " --hold-seconds 300 > \"$ready\" &\nservice_pid=$!\nread -r line < \"$ready\"\n"
           "[ \"$line\" = ready ] || exit 98\n";
}

struct ServiceCheckCase {
    const char* name;
    std::vector<std::string> mode;
    std::string service_args;  // empty: no service runs
    bool refused;
};

void PrintTo(const ServiceCheckCase& c, std::ostream* out) {
    *out << c.name;
}

class ServiceCheckTest : public RestartUninstallFixture,
                         public ::testing::WithParamInterface<ServiceCheckCase> {
protected:
    ProcessResult run_beside_service(const ServiceCheckCase& c) {
        SandboxOptions options;
        options.prepare = "mount -t tmpfs tmpfs /dev/shm || exit 96\n";
        if (!c.service_args.empty()) {
            options.prepare += start_service(c.service_args, sandbox_.dir().path());
        }
        options.inspect = "for s in $(ls -A /dev/shm); do echo \"" + std::string(kSegmentPrefix) +
                          "$s\"; done\n[ -z \"$service_pid\" ] || kill \"$service_pid\"\n";
        return run_helper(c.mode, options);
    }

    static std::vector<std::string> segments(const ProcessResult& result) {
        std::vector<std::string> found;
        const std::string prefix = kSegmentPrefix;
        for (const std::string& line : inspect_lines(result)) {
            if (line.compare(0, prefix.size(), prefix) == 0) {
                found.push_back(line.substr(prefix.size()));
            }
        }
        return found;
    }
};

TEST_P(ServiceCheckTest, RefusesOnlyWhileTheServiceHasConnections) {
    const ServiceCheckCase& c = GetParam();
    const ProcessResult result = run_beside_service(c);

    const Poco::JSON::Object::Ptr log = posted_log();
    ASSERT_TRUE(log);
    if (c.refused) {
        EXPECT_EQ(result.exit_status, kInUseExitStatus) << result.err;
        EXPECT_THAT(result.event_lines(), ElementsAre(kStartingLine, kInUseLine, kStoppedLine));
        EXPECT_THAT(standin_commands(), IsEmpty());
        EXPECT_EQ(log->getValue<int>("error_code"), kAppInUseCode);
        EXPECT_EQ(log->getValue<std::string>("error_msg"),
                  "The SNT-service is in use, so a policy deprecates to stop it.");
    } else {
        EXPECT_EQ(result.exit_status, 0) << result.err;
        EXPECT_THAT(result.event_lines(), Not(::testing::Contains(kInUseLine)));
        EXPECT_THAT(standin_commands(), ::testing::Contains(daemon_command("unload")));
        EXPECT_EQ(log->getValue<int>("error_code"), 0);
    }
    const bool product_removed = !c.refused && c.mode.front() != "--restart";
    EXPECT_EQ(present_paths(result).count(install_path()), product_removed ? 0u : 1u);
    if (c.service_args.empty()) {
        // The check only reads: it never leaves a segment behind.
        EXPECT_THAT(segments(result), IsEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ServiceCheckTest,
    ::testing::Values(
        ServiceCheckCase{"NoServiceRestart", {"--restart"}, "", false},
        ServiceCheckCase{"NoServiceUninstall", {"--uninstall=all"}, "", false},
        ServiceCheckCase{"OneConnectionRestart", {"--restart"}, "--connections 1", true},
        ServiceCheckCase{"OneConnectionUninstall", {"--uninstall=all"}, "--connections 1", true},
        ServiceCheckCase{"IdleWithOtherFieldsSet",
                         {"--uninstall=all"},
                         "--first 4294967295 --connections 0 --third 4294967295 --flag 255",
                         false}),
    case_name<ServiceCheckCase>);

}  // namespace
}  // namespace qn::test
