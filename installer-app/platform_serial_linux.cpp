#include <strings.h>

#include <fstream>

#include "platform_serial.h"

namespace qnsdk::installer {
namespace {

// Tried in order: firmware serial (readable by root only), firmware UUID, then the OS machine id.
constexpr const char* kSerialSources[] = {
    "/sys/class/dmi/id/product_serial",
    "/sys/class/dmi/id/product_uuid",
    "/etc/machine-id",
};

// Values firmware writes when no serial was set; they identify no machine.
constexpr const char* kPlaceholders[] = {"None", "Not Specified", "Default string",
                                         "To Be Filled By O.E.M.", "System Serial Number"};

bool is_placeholder(const std::string& value) {
    for (const char* placeholder : kPlaceholders) {
        if (strcasecmp(value.c_str(), placeholder) == 0) {
            return true;
        }
    }
    return false;
}

std::string first_line_trimmed(const char* path) {
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    const size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
        return {};
    }
    return line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
}

}  // namespace

std::string read_platform_serial_number() {
    for (const char* path : kSerialSources) {
        std::string serial = first_line_trimmed(path);
        if (!serial.empty() && !is_placeholder(serial)) {
            return serial;
        }
    }
    return {};
}

}  // namespace qnsdk::installer
