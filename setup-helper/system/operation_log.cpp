/*
 * Sends operation text to the installer logger at information priority; command output is framed
 * between "{==>" and "<==}" markers, and event lines are printed before they are logged.
 */
#include "system/operation_log.h"

#include <Poco/Format.h>

#include "util/event_lines.h"
#include "util/installer_logger.h"

namespace qnsdk::installer {

void log_operation(const std::string& text) {
    util::installer_logger().information(text);
}

void log_command_output(const std::string& command, const std::string& output) {
    log_operation(Poco::format(
        "Run command: %s\n\t has gotten the next output:\n\t\t{==>\n %s \n<==}", command, output));
}

void report_event(const std::string& line) {
    util::print_event_line(line);
    log_operation(line);
}

}  // namespace qnsdk::installer
