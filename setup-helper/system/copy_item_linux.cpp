/*
 * Implements copyItemto with std::filesystem: whatever is at the destination is removed first,
 * then the source is copied recursively with links kept as links.
 */
#include <sys/stat.h>

#include <filesystem>

#include "system/copy_item.h"
#include "system/path_resolution.h"

namespace fs = std::filesystem;

namespace {

// lstat looks at a link itself, so a dangling link at the destination also counts and is removed.
bool something_at(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

bool remove_existing(const std::string& path) {
    std::error_code error;
    fs::remove_all(path, error);
    return !error;
}

}  // namespace

bool copyItemto(const std::string& source, const std::string& destination) {
    const std::string from = resolvePath(source);
    const std::string to = qnsdk::installer::standardize_path(destination);
    if (something_at(to) && !remove_existing(to)) {
        return false;
    }
    std::error_code error;
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    return !error;
}
