// Quoting of text that is placed into shell commands and AppleScript strings, so that a path is
// always one literal argument whatever characters it holds.
#pragma once

#include <string>

namespace qnsdk::installer {

// The text as one single-quoted shell word: 'it'\''s' for it's.
std::string shell_quote(const std::string& text);

// A path as one shell word that no tool can take for an option and no shell looks up on the
// search path: a relative path gets a leading "./", which names the same file.
std::string shell_quote_path(const std::string& path);

// The text as an AppleScript string literal, quotes included.
std::string applescript_quote(const std::string& text);

// The shell command that has osascript run shell_command through "do shell script ... with
// administrator privileges". shell_command must already carry its own quoting for the shell
// that do shell script starts.
std::string osascript_admin_command(const std::string& shell_command);

}  // namespace qnsdk::installer
