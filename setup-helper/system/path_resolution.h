// Path forms: tilde expansion, standardizing, and resolving to the real path.
#pragma once

#include <string>

namespace qnsdk::installer {

// "~" and "~/rest" become the current user's home folder, "~name/rest" that user's; a path
// naming an unknown user, or without a leading tilde, is returned unchanged.
std::string expand_tilde(const std::string& path);

// Expands a leading tilde, drops "." components, repeated and trailing slashes, and in an
// absolute path folds each ".." into the component before it. Nothing is looked up on disk.
std::string standardize_path(const std::string& path);

}  // namespace qnsdk::installer

// The absolute path with every link resolved, of the expanded and standardized path; when that
// cannot be resolved (for example it does not exist), the input unchanged.
std::string resolvePath(const std::string& path);
