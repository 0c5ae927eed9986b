// The machine's serial number, the same source the setup helper reads.
#pragma once

#include <string>

namespace qnsdk::installer {

// The platform serial number; empty when the machine has none that can be read.
std::string read_platform_serial_number();

}  // namespace qnsdk::installer
