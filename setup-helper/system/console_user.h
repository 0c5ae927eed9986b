// The user logged in at the machine's console.
#pragma once

#include <sys/types.h>

#include <string>

namespace qnsdk::installer {

// The uid of the user of the active local session; false when nobody is logged in there.
bool get_console_user_uid(uid_t& uid);

// Replaces the record of the active local session that get_console_user_uid reads; for tests.
// An empty path restores the system's record.
void set_console_session_record(const std::string& path);

}  // namespace qnsdk::installer
