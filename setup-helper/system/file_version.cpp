/*
 * Works out an installed item's version. read_bundle_info decides whether the item has an
 * Info.plist, and if so its bundle version is returned. Otherwise an executable file is run with
 * --version, its output captured in a private temporary folder. The text before the first colon is
 * split on dots and its first four numbers are summed into a decimal string. Any Poco exception
 * gives an empty string.
 */
#include "system/file_version.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <Poco/Exception.h>
#include <Poco/NumberParser.h>
#include <Poco/StringTokenizer.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "system/bundle_info.h"
#include "system/private_temp_dir.h"
#include "system/shell_quote.h"

namespace {

// Version numbers summed from a tool's --version output.
constexpr size_t kVersionNumberCount = 4;
// Thousands separator accepted inside each number.
constexpr char kThousandsSeparator = ',';

bool is_executable_file(const std::string& path) {
    struct stat item;
    return stat(path.c_str(), &item) == 0 && !S_ISDIR(item.st_mode) &&
           access(path.c_str(), X_OK) == 0;
}

std::string read_whole_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// The --version output of the tool, empty when the shell failed or the tool printed nothing.
std::string tool_version_output(const std::string& tool) {
    qnsdk::installer::PrivateTempDir folder;
    if (!folder.valid()) {
        return "";
    }
    const std::string capture = folder.file("version.txt");
    const std::string command = qnsdk::installer::shell_quote_path(tool) + " --version > " +
                                qnsdk::installer::shell_quote_path(capture) + " 2>/dev/null";
    // A nonzero status from the shell, including a tool that fails on --version, gives an empty
    // result.
    if (std::system(command.c_str()) != 0) {
        return "";
    }
    return read_whole_file(capture);
}

std::string version_sum(const std::string& numbers) {
    const Poco::StringTokenizer parts(numbers, ".", Poco::StringTokenizer::TOK_TRIM);
    if (parts.count() < kVersionNumberCount) {
        return "0";
    }
    long long sum = 0;  // wide enough that four int values never overflow
    for (size_t i = 0; i < kVersionNumberCount; ++i) {
        int number = 0;
        // Each part must be a whole number, with commas allowed as thousands separators, so
        // "1,000" reads as 1000.
        if (!Poco::NumberParser::tryParse(parts[i], number, kThousandsSeparator)) {
            return "0";
        }
        sum += number;
    }
    return std::to_string(sum);
}

std::string tool_version(const std::string& path) {
    if (!is_executable_file(path)) {
        return "";
    }
    const std::string output = tool_version_output(path);
    const auto colon = output.find(':');
    if (colon == std::string::npos) {
        return "";
    }
    return version_sum(output.substr(0, colon));
}

}  // namespace

std::string get_file_version(const std::string& path) {
    try {
        qnsdk::installer::BundleInfo info;
        if (!qnsdk::installer::read_bundle_info(path, info)) {
            return "";
        }
        if (info.has_info_plist) {
            // A bundle without a version gives an empty string, and the --version path is not
            // tried.
            return info.has_bundle_version ? info.bundle_version : "";
        }
        return tool_version(path);
    } catch (const Poco::Exception&) {
        return "";
    }
}
