#include "system/uuid_helper.h"

#include <Poco/Timestamp.h>

#include "system/platform_serial.h"

namespace qnsdk::util {

namespace {

// Shortest identifier; shorter serial numbers are extended at their end.
constexpr size_t kMinimumLength = 12;
// Fill character, as the installer app extends serials for its user identifier.
constexpr char kFill = '0';

}  // namespace

std::string UuidHelper::get_uuid(uint64_t* elapsed_us, UUID_HELPER_COINIT /*mode*/) {
    const Poco::Timestamp start;
    std::string identifier = installer::platform_serial_number();
    if (identifier.size() < kMinimumLength) {
        identifier.append(kMinimumLength - identifier.size(), kFill);
    }
    if (elapsed_us != nullptr) {
        *elapsed_us = static_cast<uint64_t>(start.elapsed());
    }
    return identifier;
}

}  // namespace qnsdk::util
