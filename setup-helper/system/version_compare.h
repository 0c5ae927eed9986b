// Version tests used to decide whether an installed file is kept.
#pragma once

#include <string>

namespace qnsdk::installer::pimpl {

// True when version a is greater than version b. Both are split at every "."; versions with
// different part counts are not comparable (false). Parts are compared as byte strings, so
// "9" is greater than "10".
bool is_version_greater(const std::string& a, const std::string& b);

// True when the running kernel's major is one of the known keys above 12.
bool is_maverics_or_higher();

}  // namespace qnsdk::installer::pimpl
