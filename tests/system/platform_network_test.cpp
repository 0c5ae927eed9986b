/*
 * Tests how the installer finds the primary IP address and the list of MAC addresses, using
 * set_primary_ip_route to choose which destination decides the primary interface. Tests that need
 * a known set of interfaces fork a child that enters a fresh network namespace, builds interfaces
 * there with the ip tool, and sends back a text summary through a pipe. The parent then compares
 * that text. The route is process-wide state, so the PrimaryIp fixture and several tests set it
 * back to the loopback address when they finish.
 */
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <list>
#include <regex>
#include <sstream>
#include <string>

#include "system/platform_info.h"

namespace {

using namespace qnsdk::installer;

// Default route of the helper: never reached from the host network in tests, only from inside
// a private network namespace.
constexpr const char kPublicResolver[] = "8.8.8.8";
// Exit status of a child that could not make its own network namespace.
constexpr int kNoNamespace = 77;

// Runs work in a forked child inside a new, empty network namespace and returns what it wrote.
// Skips the test when namespaces cannot be made (not root).
bool run_in_private_network(const std::function<std::string()>& work, std::string& output) {
    // If the pipe cannot be made, this returns false and leaves output untouched. Output is
    // appended to, so callers pass an empty string.
    int channel[2];
    if (pipe(channel) != 0) {
        return false;
    }
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        // Only the child moves into the new namespace, and the test process keeps the host
        // network. Exit status kNoNamespace lets the parent tell this case apart from a failed
        // write.
        if (unshare(CLONE_NEWNET) != 0) {
            _exit(kNoNamespace);
        }
        const std::string text = work();
        const ssize_t written = write(channel[1], text.data(), text.size());
        // _exit skips atexit handlers and stdio flushing in this copy of the test process. Status
        // 0 means the whole text went into the pipe in one write.
        _exit(written == static_cast<ssize_t>(text.size()) ? 0 : 1);
    }
    // The parent must close its own write end, or read would never see end of file after the child
    // exits.
    close(channel[1]);
    char buffer[4096];
    // Reading to end of file before waitpid keeps a child whose text exceeds the pipe buffer from
    // blocking forever in write.
    for (ssize_t n; (n = read(channel[0], buffer, sizeof(buffer))) > 0;) {
        output.append(buffer, static_cast<size_t>(n));
    }
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // This replaces anything read with the marker that the tests check when deciding whether to
    // skip.
    if (WIFEXITED(status) && WEXITSTATUS(status) == kNoNamespace) {
        output = "no namespace";
        return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Builds "ok|primary|mac,mac," for one route. The bool streams as 1 or 0, and primary starts as
// "entry" on each call, so an unchanged value shows as entry. For example, success with no MACs
// gives "1|entry|".
std::string describe_macs(const std::string& route) {
    set_primary_ip_route(route);
    std::list<std::string> macs;
    std::string primary = "entry";
    const bool ok = get_mac_address_list(macs, primary);
    std::ostringstream out;
    out << ok << "|" << primary << "|";
    for (const auto& mac : macs) {
        out << mac << ",";
    }
    return out.str();
}

class PrimaryIp : public ::testing::Test {
protected:
    void SetUp() override { set_primary_ip_route("127.0.0.1"); }
    void TearDown() override { set_primary_ip_route("127.0.0.1"); }
};

TEST_F(PrimaryIp, LoopbackRouteGivesLoopbackAddress) {
    char buffer[16] = "untouched";
    get_primary_ip(buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, "127.0.0.1");
}

TEST_F(PrimaryIp, FailuresLeaveTheBufferAlone) {
    // Each of these routes is expected to fail: text that is no address, an empty string, and the
    // IPv6 loopback "::1".
    for (const std::string route : {"not an address", "", "::1"}) {
        set_primary_ip_route(route);
        char buffer[16] = "untouched";
        get_primary_ip(buffer, sizeof(buffer));
        EXPECT_STREQ(buffer, "untouched") << route;
    }
    set_primary_ip_route("127.0.0.1");
    char small[4] = "abc";
    get_primary_ip(small, sizeof(small));
    EXPECT_STREQ(small, "abc");
}

TEST_F(PrimaryIp, NoRouteLeavesTheBufferAlone) {
    std::string output;
    const bool ran = run_in_private_network(
        [] {
            // The new namespace has no interface up, not even loopback, so no route to this
            // address exists.
            set_primary_ip_route(kPublicResolver);
            char buffer[16] = "untouched";
            get_primary_ip(buffer, sizeof(buffer));
            return std::string(buffer);
        },
        output);
    if (output == "no namespace") {
        GTEST_SKIP() << "needs root for a private network namespace";
    }
    ASSERT_TRUE(ran);
    EXPECT_EQ(output, "untouched");
}

TEST(MacAddressList, HostListHasNoZeroAddressAndWellFormedEntries) {
    set_primary_ip_route("127.0.0.1");
    std::list<std::string> macs;
    std::string primary = "entry";
    ASSERT_TRUE(get_mac_address_list(macs, primary));
    // The pattern is six colon-separated pairs of uppercase hex digits.
    const std::regex form("^([0-9A-F]{2}:){5}[0-9A-F]{2}$");
    for (const auto& mac : macs) {
        EXPECT_TRUE(std::regex_match(mac, form)) << mac;
        EXPECT_NE(mac, "00:00:00:00:00:00");
    }
    // The loopback interface has no MAC, so the primary is the last one listed.
    EXPECT_EQ(primary, macs.empty() ? "entry" : macs.back());
}

TEST(MacAddressList, OnlyLoopbackLeavesPrimaryAsItWas) {
    std::string output;
    const bool ran = run_in_private_network(
        [] {
            // Brings up loopback only. A failed ip call prefixes the result, so the mismatch shows
            // why.
            const int up = std::system("ip link set lo up");
            return (up == 0 ? "" : "ip failed ") + describe_macs(kPublicResolver);
        },
        output);
    if (output == "no namespace") {
        GTEST_SKIP() << "needs root for a private network namespace";
    }
    ASSERT_TRUE(ran);
    // The call succeeds with an empty list, and primary keeps its starting value.
    EXPECT_EQ(output, "1|entry|");
}

TEST(MacAddressList, PrimaryIsTheMacOfThePrimaryIpInterface) {
    // Two virtual Ethernet pairs, each with one end down (not listed): the routed interface
    // comes first, another one is listed after it.
    const char* setup =
        "ip link add qndown type veth peer name qnprim && "
        "ip link set qnprim address 02:00:00:00:0a:01 up && "
        "ip addr add 10.77.0.2/24 dev qnprim && ip link set qndown address 02:00:00:00:0b:01 && "
        "ip link add qnpeer type veth peer name qnlast && "
        "ip link set qnlast address 02:00:00:00:0c:01 up && "
        "ip link set qnpeer address 02:00:00:00:0d:01";
    std::string output;
    const bool ran = run_in_private_network(
        [setup] {
            if (std::system(setup) != 0) {
                return std::string("ip failed");
            }
            // Two summaries joined by "#": one with the route through qnprim's subnet, and one
            // with a route that no interface reaches.
            return describe_macs("10.77.0.1") + "#" + describe_macs(kPublicResolver);
        },
        output);
    if (output == "no namespace" || output == "ip failed") {
        GTEST_SKIP() << "needs root and virtual Ethernet interfaces: " << output;
    }
    ASSERT_TRUE(ran) << output;
    EXPECT_EQ(output,
              "1|02:00:00:00:0A:01|02:00:00:00:0A:01,02:00:00:00:0C:01,#"
              "1|02:00:00:00:0C:01|02:00:00:00:0A:01,02:00:00:00:0C:01,");
}

}  // namespace
