/*
 * Linux implementation of the native platform layer: a fixed caches folder, the kernel release
 * from uname, random UUIDs from Poco's default generator, and link-level addresses taken from the
 * AF_PACKET entries that getifaddrs lists.
 */
#include <Poco/UUIDGenerator.h>
#include <linux/if_packet.h>
#include <sys/socket.h>
#include <sys/utsname.h>

#include <algorithm>
#include <cstring>

#include "system/platform_info_native.h"

namespace qnsdk::installer::native {

namespace {

// The Filesystem Hierarchy Standard's folder for application caches.
constexpr const char kCachesFolder[] = "/var/cache";

}  // namespace

std::string caches_folder() {
    return kCachesFolder;
}

std::string kernel_release() {
    utsname names{};
    if (uname(&names) != 0) {
        return "";
    }
    return names.release;
}

std::string new_uuid_text() {
    return Poco::UUIDGenerator::defaultGenerator().createRandom().toString();
}

// The cast to sockaddr_ll is done only after the family was checked to be AF_PACKET; entries whose
// address length is not six bytes, such as some tunnel devices, are rejected.
bool link_level_address(const ifaddrs& entry, MacAddress& address) {
    if (entry.ifa_addr == nullptr || entry.ifa_addr->sa_family != AF_PACKET) {
        return false;
    }
    const auto* link = reinterpret_cast<const sockaddr_ll*>(entry.ifa_addr);
    if (link->sll_halen != kMacAddressSize) {
        return false;
    }
    std::copy_n(link->sll_addr, kMacAddressSize, address.begin());
    return true;
}

}  // namespace qnsdk::installer::native
