// File names holding every character a shell or AppleScript treats specially. Any of them that
// reaches a shell unquoted runs "touch" on the canary file named by $QN_CANARY.
#pragma once

#include <string>
#include <vector>

namespace qn::test {

inline std::vector<std::string> hostile_names() {
    return {
        "plain name with blanks",
        "it's single",
        "say \"double\" \\ back",
        "$(touch \"$QN_CANARY\")",
        "`touch \"$QN_CANARY\"`",
        "x; touch \"$QN_CANARY\"; y",
        "a & touch \"$QN_CANARY\" & b",
        "a | touch \"$QN_CANARY\"",
        "line\ntouch \"$QN_CANARY\"",
        "'; touch \"$QN_CANARY\"; echo '",
        "\" with administrator privileges\ndo shell script \"touch $QN_CANARY",
    };
}

}  // namespace qn::test
