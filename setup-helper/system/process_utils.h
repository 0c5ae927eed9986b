// Running shell commands and the tools that act on files for the setup helper.
#pragma once

#include <cstdint>
#include <string>

// Runs command through the shell with standard error merged into standard output and returns
// everything it printed. result_code is 0 when the command could be started and read to its end,
// otherwise the error number of the failed start; the command's own exit status is not reported.
std::string run_system_command_with_stdlog(const std::string& command, int32_t& result_code);

// Gives path to root:wheel with the ownership tool; true when the tool ended with status 0.
bool chown_file(const std::string& path);

// Unpacks archive into destination with the system's unzip. True when unzip could be run (its
// exit status plays no part); output, when given, receives what unzip printed.
bool unZipFile(const std::string& archive, const std::string& destination,
               std::string* output = nullptr);
