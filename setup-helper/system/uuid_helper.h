// The machine identifier sent to the update server and with the remote log.
#pragma once

#include <cstdint>
#include <string>

namespace qnsdk::util {

enum UUID_HELPER_COINIT : int { UUID_HELPER_COINIT_DEFAULT = 0 };

class UuidHelper {
public:
    // The platform serial number, extended with '0' to at least 12 characters (all '0' when no
    // serial can be read). elapsed_us, when given, receives the microseconds spent. The mode has
    // no effect on this platform.
    static std::string get_uuid(uint64_t* elapsed_us, UUID_HELPER_COINIT mode);
};

}  // namespace qnsdk::util
