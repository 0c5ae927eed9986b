// Replacing a file's content so that readers see either the old or the new file, never a part.
#pragma once

#include <functional>
#include <string>

namespace qnsdk::installer {

// Writes content to a new file beside path, flushes it to disk, gives it the mode (and, where
// allowed, the owner) of the file it replaces and renames it over path. On any failure the file
// at path is left as it was and false is returned. A symbolic link at path is followed.
bool replace_file_atomically(const std::string& path, const std::string& content);

// Called with the temporary file's path just before the rename; tests use it to stop the
// writer at the worst moment. An empty function removes the hook.
void set_before_rename_hook(std::function<void(const std::string&)> hook);

}  // namespace qnsdk::installer
