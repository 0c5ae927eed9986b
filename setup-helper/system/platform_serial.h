// The machine's platform serial number.
#pragma once

#include <string>

namespace qnsdk::installer {

// The hardware serial number of the machine; empty when none can be read.
std::string platform_serial_number();

}  // namespace qnsdk::installer
