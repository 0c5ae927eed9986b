/*
 * Builds a throwaway root for tests. A forked child gets its own mount namespace, mounts a tmpfs
 * over a fresh folder under /tmp, and recreates each top-level host directory or symlink inside it
 * as a bind mount or symlink. It then covers /Library and /usr/sbin with empty tmpfs mounts and
 * chroots into the result. The body runs there, and its result string travels back to the parent
 * through a pipe, with an empty string meaning success. Set-up steps return error text instead of
 * throwing, and the first non-empty text stops the sequence.
 */
#include "private_root.h"

#include <dirent.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

namespace qn::test {
namespace {

// Exit status of the child when the body failed or the root could not be set up.
constexpr int kChildFailed = 1;

// Reads errno at the moment it is called, so each caller calls it right after the failing system
// call.
std::string failure(const std::string& step) {
    return step + ": " + std::strerror(errno);
}

// Mirrors one top-level host entry. A symlink is recreated with the same target text. A directory
// gets an empty folder with the same permission bits, with the host directory bound recursively
// onto it. Any other kind, such as a plain file, is left out. An entry that cannot be stat'ed is
// skipped without error.
std::string mirror_entry(const std::string& root, const std::string& name) {
    const std::string host = "/" + name;
    const std::string mirror = root + host;
    struct stat info;
    if (lstat(host.c_str(), &info) != 0) {
        return "";
    }
    if (S_ISLNK(info.st_mode)) {
        char target[PATH_MAX];
        // readlink adds no terminator, so the string is built from the returned length.
        const ssize_t length = readlink(host.c_str(), target, sizeof target - 1);
        if (length < 0 || symlink(std::string(target, length).c_str(), mirror.c_str()) != 0) {
            return failure("link " + host);
        }
    } else if (S_ISDIR(info.st_mode)) {
        if (mkdir(mirror.c_str(), info.st_mode & 07777) != 0 ||
            mount(host.c_str(), mirror.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0) {
            return failure("bind " + host);
        }
    }
    return "";
}

std::string mirror_host(const std::string& root) {
    DIR* top = opendir("/");
    if (!top) {
        return failure("opendir /");
    }
    std::vector<std::string> names;
    while (const dirent* entry = readdir(top)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    closedir(top);
    for (const auto& name : names) {
        const std::string error = mirror_entry(root, name);
        if (!error.empty()) {
            return error;
        }
    }
    return "";
}

std::string enter_private_root(const std::string& root) {
    if (unshare(CLONE_NEWNS) != 0) {
        return failure("unshare");
    }
    // Without making / recursively private, mounts made below could propagate back to the host's
    // namespace.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return failure("make / private");
    }
    // The tmpfs gives the mirror a writable top level that exists only in this namespace.
    if (mount("qn-root", root.c_str(), "tmpfs", 0, "mode=0755") != 0) {
        return failure("tmpfs root");
    }
    std::string error = mirror_host(root);
    if (!error.empty()) {
        return error;
    }
    // /Library is created as a new folder in the tmpfs. /usr/sbin is covered over the bound host
    // folder, so tools that tests copy there are the only ones present.
    const std::string library = root + "/Library";
    if (mkdir(library.c_str(), 0755) != 0 ||
        mount("qn-library", library.c_str(), "tmpfs", 0, "mode=0755") != 0 ||
        mount("qn-sbin", (root + "/usr/sbin").c_str(), "tmpfs", 0, "mode=0755") != 0) {
        return failure("tmpfs folders");
    }
    // chdir("/") moves the working directory into the new root. Otherwise it would still point at
    // a host folder.
    if (chroot(root.c_str()) != 0 || chdir("/") != 0) {
        return failure("chroot");
    }
    return "";
}

// Writes in a loop because a pipe write may accept only part of the text. It stops on error
// without reporting it.
void write_all(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0) {
            return;
        }
        done += size_t(n);
    }
}

std::string read_all(int fd) {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
        text.append(buffer, size_t(n));
    }
    return text;
}

// Runs only in the child. The body runs only if set-up gave no error, and the message is sent
// either way. Exit status 1 marks a non-empty message.
[[noreturn]] void run_child(const std::string& root, const std::function<std::string()>& body,
                            int report_fd) {
    std::string message = enter_private_root(root);
    if (message.empty()) {
        message = body();
    }
    write_all(report_fd, message);
    close(report_fd);
    _exit(message.empty() ? 0 : kChildFailed);
}

}  // namespace

bool private_root_available() {
    // Only checks for effective user 0. A system that refuses namespaces shows up later as an
    // unshare error.
    return geteuid() == 0;
}

std::string run_in_private_root(const std::function<std::string()>& body) {
    char pattern[] = "/tmp/qn-root-XXXXXX";
    if (!mkdtemp(pattern)) {
        return failure("mkdtemp");
    }
    const std::string root = pattern;
    int report[2];
    if (pipe(report) != 0) {
        rmdir(root.c_str());
        return failure("pipe");
    }
    // Flushes stdio buffers so that text buffered before fork is not written a second time by the
    // child.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(report[0]);
        run_child(root, body, report[1]);
    }
    // Closing the write end lets read_all see end of file once the child exits.
    close(report[1]);
    std::string message = read_all(report[0]);
    close(report[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    rmdir(root.c_str());
    // A child that died or exited non-zero without a message, for example through a signal, still
    // yields a non-empty result that carries the raw waitpid status.
    if (message.empty() && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
        message = "private root child ended with status " + std::to_string(status);
    }
    return message;
}

}  // namespace qn::test
