/*
 * Lets a test run again inside a fresh network namespace. The parent reruns its own executable
 * under unshare -n with a marker variable and a gtest filter, and the child detects the marker and
 * sets up loopback with ip.
 */
#include "support/network_namespace.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace qn::test {
namespace {

// Set in the environment of the child, so that it knows to run the namespaced part.
constexpr const char kChildMarker[] = "QN_NETWORK_NAMESPACE_CHILD";

std::string self_path() {
    char buffer[PATH_MAX] = {};
    // readlink does not terminate with NUL, so the returned length bounds the string; failure
    // gives "".
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return length > 0 ? std::string(buffer, size_t(length)) : "";
}

}  // namespace

bool in_network_namespace_child() {
    return std::getenv(kChildMarker) != nullptr;
}

bool add_namespace_address(const std::string& address) {
    // && short-circuits, so no address is added when bringing lo up fails.
    return run_process("ip", {"link", "set", "lo", "up"}).exit_status == 0 &&
           run_process("ip", {"addr", "add", address + "/32", "dev", "lo"}).exit_status == 0;
}

bool network_namespaces_available() {
    return run_process("unshare", {"-n", "true"}).exit_status == 0;
}

ProcessResult rerun_in_network_namespace(const std::string& gtest_filter) {
    ProcessOptions options;
    options.env_set[kChildMarker] = "1";
    return run_process("unshare", {"-n", self_path(), "--gtest_filter=" + gtest_filter}, options);
}

}  // namespace qn::test
