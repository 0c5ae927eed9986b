// Event lines of the launchd service operations.
#pragma once

#include <cstdint>
#include <string>

namespace qnsdk::installer {

// The launch (is_load) or unlaunch failure line for the service's property list.
void report_launchctl_failure(bool is_load, const std::string& image, int32_t result_code);

// The line for a service whose property list is missing.
void report_missing_daemon();

}  // namespace qnsdk::installer
