#include "user_identifier.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdio>

#include "system/platform_serial.h"

namespace qnsdk::installer {
namespace {

// Serials are padded to this length so every part of the identifier has its full width.
constexpr size_t kSerialLength = 12;
// Start and length of the serial's part that leads the identifier.
constexpr size_t kLeadingPartStart = 4;
constexpr size_t kLeadingPartLength = 8;
// Length of the serial's part that follows it.
constexpr size_t kSecondPartLength = 4;

std::string hex_id(uint32_t id) {
    char text[16];
    std::snprintf(text, sizeof text, "%04x", id);
    return text;
}

}  // namespace

std::string make_user_identifier(std::string serial, uint32_t uid, uint32_t gid) {
    if (serial.size() < kSerialLength) {
        serial.append(kSerialLength - serial.size(), '0');
    }
    return "{" + serial.substr(kLeadingPartStart, kLeadingPartLength) + "-" +
           serial.substr(0, kSecondPartLength) + "-" + hex_id(uid) + "-" + hex_id(gid) + "-" +
           serial + "}";
}

std::string current_user_identifier() {
    const uid_t uid = getuid();
    const passwd* user = getpwuid(uid);
    const gid_t gid = user ? user->pw_gid : getgid();
    return make_user_identifier(platform_serial_number(), uid, gid);
}

}  // namespace qnsdk::installer
