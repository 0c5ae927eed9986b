/*
 * Builds the pieces of a launchctl command line: a property list path joined from folder and name,
 * the verb chosen by a flag, and the full command with the path quoted for the shell.
 */
#include "system/launchctl_command.h"

#include "system/shell_quote.h"

namespace qnsdk::installer {

// Only one slash is ever inserted, so ("/Library/LaunchAgents", "a.plist") gives
// "/Library/LaunchAgents/a.plist", and an empty folder gives "/a.plist".
std::string service_image_path(const std::string& folder, const std::string& name) {
    const bool has_slash = !folder.empty() && folder.back() == '/';
    return folder + (has_slash ? "" : "/") + name;
}

const char* launchctl_verb(bool is_load) {
    return is_load ? "load" : "unload";
}

std::string launchctl_command(const std::string& verb, const std::string& option,
                              const std::string& plist) {
    return "/bin/launchctl " + verb + " " + option + " " + shell_quote_path(plist);
}

}  // namespace qnsdk::installer
