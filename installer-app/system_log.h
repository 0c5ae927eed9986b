// The system log, where the installer keeps what the setup helper printed.
#pragma once

#include <string>

namespace qnsdk::installer {

void write_system_log(const std::string& text);

}  // namespace qnsdk::installer
