// Runs test code that needs fixed system folders ("/Library/...", "/usr/sbin/...") without
// touching the host: a forked child enters a private mount namespace whose root mirrors the
// host's, plus an empty "/Library" and an empty "/usr/sbin" (both tmpfs).
#pragma once

#include <functional>
#include <string>

namespace qn::test {

// Whether this process may create mount namespaces (root, and a system that allows them).
bool private_root_available();

// Runs body in the private root and returns what it returned: empty for success, otherwise a
// description of what went wrong. Failures to set up the root are returned the same way.
std::string run_in_private_root(const std::function<std::string()>& body);

}  // namespace qn::test
