// Tests that need an address other than loopback (host names of loopback addresses prove
// nothing to TLS checks) run again as a child of themselves inside a private network namespace,
// where they may give the namespace's loopback an address of their own.
#pragma once

#include <string>

#include "support/child_process.h"

namespace qn::test {

// True in the child that rerun_in_network_namespace started.
bool in_network_namespace_child();

// Brings the namespace's loopback up and adds address/32 to it; true when both worked.
bool add_namespace_address(const std::string& address);

// True when this machine lets the tests make private network namespaces.
bool network_namespaces_available();

// Runs this test program again in a new network namespace, only the tests gtest_filter selects.
ProcessResult rerun_in_network_namespace(const std::string& gtest_filter);

}  // namespace qn::test
