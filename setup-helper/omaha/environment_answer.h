// Reads the answer to the environment query: which server serves an environment.
#pragma once

#include <string>

namespace qnsdk::installer {

// The "url" of the first "env" element (name in any case) whose lower-cased "env_id" equals
// environment; an element with an empty "url" names no server and is passed over. Empty when
// no element matches or the answer is not well-formed XML.
std::string find_environment_url(const std::string& answer, const std::string& environment);

}  // namespace qnsdk::installer
