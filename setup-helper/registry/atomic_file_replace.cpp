#include "registry/atomic_file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace qnsdk::installer {

namespace {

// Mode of a file that did not exist before: owner read-write, everyone else read.
constexpr mode_t kNewFileMode = 0644;
// Suffix mkstemp replaces with a unique name.
constexpr const char kTemporarySuffix[] = ".XXXXXX";

std::mutex hook_mutex;
std::function<void(const std::string&)> before_rename_hook;

void run_before_rename_hook(const std::string& temporary) {
    std::function<void(const std::string&)> hook;
    {
        std::lock_guard<std::mutex> lock(hook_mutex);
        hook = before_rename_hook;
    }
    if (hook) {
        hook(temporary);
    }
}

// The file a write to path would reach: path itself, or the target of a symbolic link.
std::string write_target(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
        return path;
    }
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

std::string folder_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool write_all(int fd, const std::string& content) {
    size_t done = 0;
    while (done < content.size()) {
        const ssize_t written = write(fd, content.data() + done, content.size() - done);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += static_cast<size_t>(written);
    }
    return true;
}

// Gives the new file the old file's mode and owner. An owner change is allowed to fail (only
// root may give files away); the mode is not.
bool take_over_attributes(int fd, const std::string& target) {
    struct stat old_file {};
    if (stat(target.c_str(), &old_file) != 0) {
        return fchmod(fd, kNewFileMode) == 0;
    }
    const bool owner_kept = fchown(fd, old_file.st_uid, old_file.st_gid) == 0;
    static_cast<void>(owner_kept);
    return fchmod(fd, old_file.st_mode & 07777) == 0;
}

void sync_folder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

}  // namespace

void set_before_rename_hook(std::function<void(const std::string&)> hook) {
    std::lock_guard<std::mutex> lock(hook_mutex);
    before_rename_hook = std::move(hook);
}

bool replace_file_atomically(const std::string& path, const std::string& content) {
    const std::string target = write_target(path);
    const std::string folder = folder_of(target);
    std::string temporary = folder + "/." + name_of(target) + kTemporarySuffix;
    const int fd = mkstemp(&temporary[0]);
    if (fd < 0) {
        return false;
    }
    const bool written =
        write_all(fd, content) && take_over_attributes(fd, target) && fsync(fd) == 0;
    const bool closed = close(fd) == 0;
    if (!written || !closed) {
        unlink(temporary.c_str());
        return false;
    }
    run_before_rename_hook(temporary);
    if (rename(temporary.c_str(), target.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    sync_folder(folder);
    return true;
}

}  // namespace qnsdk::installer
