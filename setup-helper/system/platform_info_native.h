// The platform layer behind platform_info.h: one implementation per platform
// (platform_info_<platform>.cpp).
#pragma once

#include <ifaddrs.h>

#include <array>
#include <string>

namespace qnsdk::installer::native {

// Bytes of an Ethernet-style link-level address.
constexpr size_t kMacAddressSize = 6;
using MacAddress = std::array<unsigned char, kMacAddressSize>;

// The system's shared caches folder; empty when there is none.
std::string caches_folder();

// The running kernel's release text (for example "5.10.0"); empty when unknown.
std::string kernel_release();

// A new random UUID in the platform's standard text form.
std::string new_uuid_text();

// True when the interface entry carries a link-level address of kMacAddressSize bytes.
bool link_level_address(const ifaddrs& entry, MacAddress& address);

}  // namespace qnsdk::installer::native
