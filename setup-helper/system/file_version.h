// The version of an installed file.
#pragma once

#include <string>

// The bundle version of the item at path; for an executable file that is no bundle, the sum of
// the first four numbers its --version output shows before the first ":" ("0" when they cannot
// be read). Empty when nothing can be learned.
std::string get_file_version(const std::string& path);
