// Logging shared by the file and service operations.
#pragma once

#include <string>

namespace qnsdk::installer {

// Logs text at information priority.
void log_operation(const std::string& text);

// Logs a command that was run through the shell and what it printed.
void log_command_output(const std::string& command, const std::string& output);

// Writes an event line at once and logs it.
void report_event(const std::string& line);

}  // namespace qnsdk::installer
