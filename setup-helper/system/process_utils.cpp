#include "system/process_utils.h"

#include <cerrno>
#include <cstdio>

#include "system/run_tool.h"
#include "system/shell_quote.h"

namespace {

// Merges standard error into the captured standard output.
constexpr const char kMergeStderr[] = " 2>&1";
// Size of one read from the command's output.
constexpr int kOutputBufferSize = 16384;
// The ownership tool and the owner it sets.
constexpr const char kChownTool[] = "/usr/sbin/chown";
constexpr const char kRootOwner[] = "root:wheel";
// The archive tool.
constexpr const char kUnzipTool[] = "/usr/bin/unzip";

}  // namespace

std::string run_system_command_with_stdlog(const std::string& command, int32_t& result_code) {
    std::string output;
    errno = 0;
    FILE* pipe = popen((command + kMergeStderr).c_str(), "r");
    if (!pipe) {
        // popen may fail without setting errno (out of memory); never report that as success.
        result_code = errno != 0 ? errno : ENOMEM;
        return output;
    }
    char buffer[kOutputBufferSize];
    while (fgets(buffer, sizeof buffer, pipe)) {
        output += buffer;
    }
    pclose(pipe);
    result_code = 0;
    return output;
}

bool chown_file(const std::string& path) {
    return runTool(kChownTool, {kRootOwner, path}) == 0;
}

bool unZipFile(const std::string& archive, const std::string& destination, std::string* output) {
    const std::string command = std::string(kUnzipTool) + " " +
                                qnsdk::installer::shell_quote_path(archive) + " -d " +
                                qnsdk::installer::shell_quote_path(destination);
    int32_t result_code = 0;
    std::string captured = run_system_command_with_stdlog(command, result_code);
    if (output) {
        *output = captured;
    }
    return result_code == 0;
}
