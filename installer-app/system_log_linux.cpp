/*
 * Writes each text to syslog at notice priority, passing it through "%s" so that percent signs
 * stay literal.
 */
#include <syslog.h>

#include "system_log.h"

namespace qnsdk::installer {

void write_system_log(const std::string& text) {
    syslog(LOG_NOTICE, "%s", text.c_str());
}

}  // namespace qnsdk::installer
