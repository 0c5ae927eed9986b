#include <Poco/String.h>

#include <fstream>
#include <string>

#include "system/platform_serial.h"

namespace qnsdk::installer {

namespace {

// In order of preference: the firmware's product serial, its product UUID, and the identifier
// the system made at installation (virtual machines often lack the first two).
constexpr const char* kSerialSources[] = {"/sys/class/dmi/id/product_serial",
                                          "/sys/class/dmi/id/product_uuid", "/etc/machine-id"};

// Values firmware writes when no serial was set.
constexpr const char* kPlaceholders[] = {"None", "Not Specified", "Default string",
                                         "To Be Filled By O.E.M.", "System Serial Number"};

std::string first_line(const char* path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return Poco::trim(line);
}

bool is_placeholder(const std::string& value) {
    for (const char* placeholder : kPlaceholders) {
        if (Poco::icompare(value, std::string(placeholder)) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::string platform_serial_number() {
    for (const char* source : kSerialSources) {
        const std::string value = first_line(source);
        if (!value.empty() && !is_placeholder(value)) {
            return value;
        }
    }
    return "";
}

}  // namespace qnsdk::installer
