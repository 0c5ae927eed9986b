// Channels of the "Installer" logger: an in-memory log (posted to the remote log endpoint at the
// end of a run) and, when the switch file exists in the log folder, a log file.
#pragma once

#include <ostream>
#include <string>

#include <Poco/Logger.h>

namespace qnsdk::installer {

// The file whose presence in the log folder turns the log file on; its contents are not read.
constexpr const char kLogFileSwitchName[] = "quillon-deployer.properties";
constexpr const char kLogPattern[] = "%Y-%m-%d %H:%M:%S %s: %t";

// Points the "Installer" logger at memory_log and, when switched on, at
// "<log folder>/<base_name>.log"; answers the logger, at information level.
Poco::Logger& setup_installer_logging(std::ostream& memory_log, const std::string& base_name);

}  // namespace qnsdk::installer
