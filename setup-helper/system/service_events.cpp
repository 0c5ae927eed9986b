/*
 * Turns launchd service failures into error event lines. A failed launchctl load or unload gives
 * one line with the plist image and launchctl's result code. A missing daemon is reported under
 * the launch error number.
 */
#include "system/service_events.h"

#include <Poco/Format.h>

#include "system/operation_log.h"
#include "util/event_lines.h"

namespace qnsdk::installer {

void report_launchctl_failure(bool is_load, const std::string& image, int32_t result_code) {
    if (is_load) {
        report_event(Poco::format(util::event_text::kLaunchDaemon, int(util::kErrorLaunchDaemon),
                                  image, int(result_code)));
    } else {
        report_event(Poco::format(util::event_text::kUnlaunchDaemon,
                                  int(util::kErrorUnlaunchDaemon), image, int(result_code)));
    }
}

void report_missing_daemon() {
    report_event(Poco::format(util::event_text::kDaemonMissing, int(util::kErrorLaunchDaemon)));
}

}  // namespace qnsdk::installer
