// Property list paths and the launchctl command line shared by the service operations.
#pragma once

#include <string>

namespace qnsdk::installer {

// Option of launchctl that also overrides the property list's disabled flag.
constexpr const char kLaunchctlForceWriteOption[] = "-wF";

// The property list path of a service: folder, "/" unless the folder ends with one, name.
std::string service_image_path(const std::string& folder, const std::string& name);

// "load" or "unload".
const char* launchctl_verb(bool is_load);

// "/bin/launchctl <verb> <option> '<plist>'" with the property list path quoted for the shell.
std::string launchctl_command(const std::string& verb, const std::string& option,
                              const std::string& plist);

}  // namespace qnsdk::installer
