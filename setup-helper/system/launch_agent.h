// Loading and unloading a launchd agent on behalf of the console user.
#pragma once

#include <cstdint>
#include <string>

// Runs launchctl load (is_load) or unload with -wF on the agent's property list at image, as
// the user logged in at the console. Returns the command result code (0: the command ran);
// output, when given, receives what it printed. With no console user no command is built and
// the result is non-zero.
int32_t launch_agent(const std::string& image, bool is_load, std::string* output = nullptr);
