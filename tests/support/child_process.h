// Runs a program as a child process and collects what it printed.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace qn::test {

struct ProcessResult {
    int exit_status = -1;  // exit code, or 128 + signal number when killed
    std::string out;
    std::string err;

    // The lines of out that start with "event.", in order.
    std::vector<std::string> event_lines() const;
};

struct ProcessOptions {
    std::string working_dir;                     // empty: inherit
    std::map<std::string, std::string> env_set;  // added to (or replacing in) the environment
    std::vector<std::string> env_unset;
    std::string stdin_text;
};

ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                          const ProcessOptions& options = {});

// Paths of the build tree (set by CMake at compile time).
std::string build_dir();
std::string source_dir();
std::string helper_binary();  // build/bin/quillon-snt-service-setup

}  // namespace qn::test
