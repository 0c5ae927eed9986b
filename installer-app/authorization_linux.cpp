/*
 * Starts the setup helper as administrator on Linux: directly when the process is already root,
 * otherwise through pkexec, which asks for the password as it starts. execute spawns the command
 * with its standard output on a pipe handed back as a FILE* and keeps the child's pid. finish
 * reaps that pid and turns pkexec's own exit statuses into canceled or denied. release only sets a
 * flag.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "authorization.h"

extern char** environ;

namespace qnsdk::installer {
namespace {

// Fixed path: a search through PATH would let the environment pick the program that gets root.
constexpr char kPkexecPath[] = "/usr/bin/pkexec";
// pkexec's exit statuses when it did not run the program.
constexpr int kPkexecDismissed = 126;
constexpr int kPkexecNotAuthorized = 127;

class LinuxAuthorization : public Authorization {
public:
    explicit LinuxAuthorization(bool via_pkexec) : via_pkexec_(via_pkexec) {}

    // With pkexec, the helper path becomes pkexec's first argument, so the command reads pkexec,
    // then the helper, then the arguments.
    int32_t execute(const std::string& path, const std::vector<std::string>& arguments,
                    FILE** output) override {
        std::vector<std::string> command;
        if (via_pkexec_) {
            command.push_back(kPkexecPath);
        }
        command.push_back(path);
        command.insert(command.end(), arguments.begin(), arguments.end());
        return spawn_with_output(command, output);
    }

    int32_t finish(bool output_seen) override {
        int wait_status = 0;
        // Without a child to wait for, the start counts as successful; clearing child_ makes a
        // second call return success without waiting.
        if (child_ <= 0 || waitpid(child_, &wait_status, 0) != child_) {
            return kAuthorizationSuccess;
        }
        child_ = 0;
        // Once the helper has printed anything, 126 and 127 are its own exit codes, not pkexec's,
        // so they are not read as a dialog result.
        if (!via_pkexec_ || output_seen || !WIFEXITED(wait_status)) {
            return kAuthorizationSuccess;
        }
        switch (WEXITSTATUS(wait_status)) {
            case kPkexecDismissed:
                return kAuthorizationCanceled;
            case kPkexecNotAuthorized:
                return kAuthorizationDenied;
            default:
                return kAuthorizationSuccess;
        }
    }

    void release() override { released_ = true; }
    bool is_released() const override { return released_; }

private:
    int32_t spawn_with_output(const std::vector<std::string>& command, FILE** output) {
        int fds[2];
        // A failure answers with errno, a positive value that stays apart from the negative
        // authorization codes.
        if (pipe2(fds, O_CLOEXEC) != 0) {
            return errno;
        }
        std::vector<char*> argv;
        for (const std::string& part : command) {
            argv.push_back(const_cast<char*>(part.c_str()));
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        // posix_spawn takes argv[0] as a literal path without searching PATH, and it returns its
        // error number rather than setting errno.
        const int result = posix_spawn(&child_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // The parent drops its write end, so reading hits end of file once the child exits.
        close(fds[1]);
        if (result != 0) {
            close(fds[0]);
            child_ = 0;
            return result;
        }
        *output = fdopen(fds[0], "r");
        if (*output == nullptr) {
            const int error = errno;
            close(fds[0]);
            return error;
        }
        return kAuthorizationSuccess;
    }

    bool via_pkexec_;
    std::atomic<bool> released_{false};
    pid_t child_ = 0;
};

}  // namespace

std::shared_ptr<Authorization> obtain_authorization(AuthorizationFailure& failure) {
    if (geteuid() == 0) {
        return std::make_shared<LinuxAuthorization>(false);
    }
    if (access(kPkexecPath, X_OK) != 0) {
        failure = {errno, "Error Creating Initial Authorization."};
        return nullptr;
    }
    return std::make_shared<LinuxAuthorization>(true);
}

}  // namespace qnsdk::installer
