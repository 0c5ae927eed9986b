/*
 * Removes the launchd property lists of daemons and agents, and the files of privileged helpers.
 * remove_plists tries every listed service and goes on past failures, while
 * remove_privileged_helpers stops at the first helper that fails. For each helper, remove_helper
 * first unloads its daemon with launchctl through osascript_admin_command. It then deletes the
 * property list and, last, the tool. Deletions go through CommandsInterpreter::remove_file, which
 * retries a busy file.
 */
#include <Poco/File.h>
#include <Poco/Format.h>

#include "system/commands_interpreter.h"
#include "system/launchctl_command.h"
#include "system/operation_log.h"
#include "system/process_utils.h"
#include "system/service_events.h"
#include "system/shell_quote.h"
#include "util/event_lines.h"

namespace qnsdk::installer {
namespace {

// %s takes the helper name: for name x the property list is /Library/LaunchDaemons/x.plist, and
// the tool is /Library/PrivilegedHelperTools/x.
constexpr const char kHelperDaemonPlist[] = "/Library/LaunchDaemons/%s.plist";
constexpr const char kHelperTool[] = "/Library/PrivilegedHelperTools/%s";
// Option of launchctl that overrides the property list's disabled flag.
constexpr const char kForceOption[] = "-F";

// Removes the property list; false when it exists and could not be removed.
bool remove_plist(const std::string& image) {
    // A property list that is already gone counts as removed, though it is still reported as a
    // missing daemon.
    if (!Poco::File(image).exists()) {
        report_missing_daemon();
        return true;
    }
    if (CommandsInterpreter::remove_file(Poco::File(image))) {
        return true;
    }
    report_event(
        Poco::format(util::event_text::kRemovePlist, int(util::kErrorUnlaunchDaemon), image));
    return false;
}

template <class Services>
bool remove_plists(const Services& services) {
    // Every entry is tried even after a failure; the result is false when any one failed.
    bool result = true;
    for (const auto& [name, folder] : services) {
        if (!remove_plist(service_image_path(folder, name))) {
            result = false;
        }
    }
    return result;
}

bool unload_helper_daemon(const std::string& plist) {
    const std::string command =
        osascript_admin_command(launchctl_command(launchctl_verb(false), kForceOption, plist));
    log_operation(Poco::format(
        "[=] CommandsInterpreter::remove_privileged_helpers -> Daemon path: [%s] -- system(%s)",
        plist, command));
    int32_t result_code = 0;
    const std::string output = run_system_command_with_stdlog(command, result_code);
    log_command_output(command, output);
    if (result_code != 0) {
        report_launchctl_failure(false, plist, result_code);
        log_operation(
            Poco::format("[-] CommandsInterpreter::remove_privileged_helpers -> Daemon "
                         "path: [%s] -- UNLOAD FAILED -- system(%s) : FALSE",
                         plist, command));
        return false;
    }
    log_operation(
        Poco::format("[=] CommandsInterpreter::remove_privileged_helpers -> Daemon "
                     "path: [%s] -- UNLOAD SUCCESS -- system(%s)",
                     plist, command));
    return true;
}

// Removes a helper's file and logs the outcome under the given kind ("Daemon", "Image").
bool remove_helper_file(const std::string& path, const std::string& kind) {
    if (CommandsInterpreter::remove_file(Poco::File(path))) {
        log_operation(Poco::format(
            "[=] CommandsInterpreter::remove_privileged_helpers -> %s path: [%s] -- DELETE SUCCESS",
            kind, path));
        return true;
    }
    log_operation(
        Poco::format("[=] CommandsInterpreter::remove_privileged_helpers -> %s path: "
                     "[%s] -- DELETE FAILED : FALSE",
                     kind, path));
    return false;
}

bool remove_helper(const std::string& name) {
    // A name is one file name; with a slash it would reach files outside the two folders.
    if (name.find('/') != std::string::npos) {
        log_operation(Poco::format(
            "[-] CommandsInterpreter::remove_privileged_helpers -> invalid name: [%s] : FALSE",
            name));
        return false;
    }
    const std::string plist = Poco::format(kHelperDaemonPlist, name);
    // The daemon is unloaded before its property list is deleted, and a failed unload keeps both
    // the list and the tool.
    if (Poco::File(plist).exists() &&
        (!unload_helper_daemon(plist) || !remove_helper_file(plist, "Daemon"))) {
        return false;
    }
    const std::string tool = Poco::format(kHelperTool, name);
    // A tool that is not there counts as removed.
    return !Poco::File(tool).exists() || remove_helper_file(tool, "Image");
}

}  // namespace

bool CommandsInterpreter::remove_daemon_plists(const DaemonList& daemons) {
    return remove_plists(daemons);
}

bool CommandsInterpreter::remove_agent_plists(const AgentMap& agents) {
    return remove_plists(agents);
}

bool CommandsInterpreter::remove_privileged_helpers(const std::list<std::string>& names) {
    // Helpers after the first failing one are left in place.
    for (const auto& name : names) {
        if (!remove_helper(name)) {
            return false;
        }
    }
    return true;
}

}  // namespace qnsdk::installer
