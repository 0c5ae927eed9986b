// The one logger of the setup helper. Its channels (in-memory log, optional log file) are set up
// by the application; until then messages go to Poco's default channel.
#pragma once

#include <Poco/Logger.h>

namespace qnsdk::util {

constexpr const char kInstallerLoggerName[] = "Installer";

inline Poco::Logger& installer_logger() { return Poco::Logger::get(kInstallerLoggerName); }

}  // namespace qnsdk::util
