// Runs a tool directly (no shell) with its output sent to the product's capture files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Runs tool with arguments, each passed as one argument, waits for it and returns its
// termination status. The tool's standard output and error go to "stdout.txt" and "stderr.txt"
// in the product's capture folder, which are removed afterwards. Answers a non-zero status when
// the capture files cannot be made or the tool cannot be started. Not reentrant: the capture
// file names are fixed.
int32_t runTool(const std::string& tool, const std::vector<std::string>& arguments);
