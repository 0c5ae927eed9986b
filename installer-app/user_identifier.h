// The user identifier the setup helper reports to the update server.
#pragma once

#include <cstdint>
#include <string>

namespace qnsdk::installer {

// "{<serial 4..11>-<serial 0..3>-<uid>-<gid>-<serial>}" with the ids as at least four lower-case
// hex digits; a serial shorter than twelve characters is padded with '0' first.
std::string make_user_identifier(std::string serial, uint32_t uid, uint32_t gid);

// The identifier of the user running the installer on this machine.
std::string current_user_identifier();

}  // namespace qnsdk::installer
