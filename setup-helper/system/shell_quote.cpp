/*
 * Builds quoted words for commands run through a shell and through osascript.
 * osascript_admin_command nests the two: the command is AppleScript-quoted inside a script that is
 * itself shell-quoted, so the caller's command passes both layers unchanged.
 */
#include "system/shell_quote.h"

namespace qnsdk::installer {

std::string shell_quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') {
            // Close the quote, add an escaped quote, reopen.
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    quoted += '\'';
    return quoted;
}

std::string shell_quote_path(const std::string& path) {
    // Only a non-empty path that does not start with '/' gets the prefix, so "-rf" becomes
    // './-rf'. An empty path is quoted as ''.
    return shell_quote(!path.empty() && path[0] != '/' ? "./" + path : path);
}

std::string applescript_quote(const std::string& text) {
    std::string quoted = "\"";
    for (char c : text) {
        switch (c) {
            case '\\':
                quoted += "\\\\";
                break;
            case '"':
                quoted += "\\\"";
                break;
            case '\n':
                quoted += "\\n";
                break;
            case '\r':
                quoted += "\\r";
                break;
            default:
                quoted += c;
        }
    }
    quoted += '"';
    return quoted;
}

std::string osascript_admin_command(const std::string& shell_command) {
    const std::string script =
        "do shell script " + applescript_quote(shell_command) + " with administrator privileges";
    return "osascript -e " + shell_quote(script);
}

}  // namespace qnsdk::installer
