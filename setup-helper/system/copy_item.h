// Copies one file or folder into place.
#pragma once

#include <string>

// Copies source (resolved first) to destination (tilde expanded and standardized), replacing
// whatever is there, a dangling link included. Folders are copied recursively; symbolic links
// are copied as links and modes are kept. True when the item was copied.
bool copyItemto(const std::string& source, const std::string& destination);
