// Quoting of text that is placed into shell commands and AppleScript strings, so that a path is
// always one literal argument whatever characters it holds.
#pragma once

#include <string>

namespace qnsdk::installer {

// The text as one single-quoted shell word: 'it'\''s' for it's.
std::string shell_quote(const std::string& text);

// The text as an AppleScript string literal, quotes included.
std::string applescript_quote(const std::string& text);

// The shell command that has osascript run shell_command through "do shell script ... with
// administrator privileges". shell_command must already carry its own quoting for the shell
// that do shell script starts.
std::string osascript_admin_command(const std::string& shell_command);

}  // namespace qnsdk::installer
