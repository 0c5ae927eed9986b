/*
 * Loads or unloads a launchd agent in the session of the console user. It looks up that user's
 * uid, wraps the launchctl line in launchctl asuser and runs it through sudo. It returns the exit
 * code and, when asked, the captured output.
 */
#include "system/launch_agent.h"

#include <Poco/Format.h>

#include <cerrno>

#include "system/console_user.h"
#include "system/launchctl_command.h"
#include "system/process_utils.h"
#include "util/installer_logger.h"

namespace {

// Result code when nobody is logged in at the console: there is no user to run the agent for.
constexpr int32_t kNoConsoleUserResult = ESRCH;

}  // namespace

int32_t launch_agent(const std::string& image, bool is_load, std::string* output) {
    uid_t uid = 0;
    // With no console user nothing runs, and the caller gets ESRCH with empty output.
    if (!qnsdk::installer::get_console_user_uid(uid)) {
        qnsdk::util::installer_logger().information("[-] launch_agent -> no console user : FALSE");
        if (output) {
            output->clear();
        }
        return kNoConsoleUserResult;
    }
    const std::string command =
        Poco::format("sudo launchctl asuser %u ", static_cast<unsigned>(uid)) +
        qnsdk::installer::launchctl_command(qnsdk::installer::launchctl_verb(is_load),
                                            qnsdk::installer::kLaunchctlForceWriteOption, image);
    int32_t result_code = 0;
    std::string captured = run_system_command_with_stdlog(command, result_code);
    if (output) {
        *output = captured;
    }
    return result_code;
}
