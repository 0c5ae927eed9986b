/*
 * Runs a tool without a shell: two capture files are opened in a fixed folder, posix_spawn starts
 * the tool with its standard output and error moved onto them, and waitpid is polled every 100 ms
 * until the tool ends. The exit code, or the signal number when the tool was killed, is returned;
 * both capture files are closed and removed when runTool returns.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "system/run_tool.h"

// Passed to posix_spawn so that the tool inherits the caller's environment.
extern char** environ;

namespace {

// Folder of the capture files; it belongs to the product and must exist before a tool runs.
constexpr const char kCaptureFolder[] = "/Library/Application Support/Quillon";
constexpr const char kStdoutCapture[] = "stdout.txt";
constexpr const char kStderrCapture[] = "stderr.txt";
// Interval between two looks at whether the tool has ended.
constexpr useconds_t kPollIntervalMicroseconds = 100000;
// Status answered when the capture files cannot be made or the tool cannot be started.
constexpr int32_t kToolNotRunStatus = 127;
// Mode of a new capture file.
constexpr mode_t kCaptureFileMode = 0644;

class CaptureFile {
public:
    explicit CaptureFile(const char* name)
        : path_(std::string(kCaptureFolder) + "/" + name),
          fd_(open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kCaptureFileMode)) {}
    ~CaptureFile() {
        if (fd_ >= 0) {
            close(fd_);
            // The file is removed only when it was opened.
            unlink(path_.c_str());
        }
    }
    CaptureFile(const CaptureFile&) = delete;
    CaptureFile& operator=(const CaptureFile&) = delete;

    int fd() const { return fd_; }

private:
    std::string path_;
    int fd_;
};

// A normal exit gives its code, a killing signal gives its number (SIGKILL gives 9), anything else
// 127; so a signal and an exit code with the same value cannot be told apart.
int32_t termination_status(int wait_status) {
    if (WIFEXITED(wait_status)) {
        return WEXITSTATUS(wait_status);
    }
    return WIFSIGNALED(wait_status) ? WTERMSIG(wait_status) : kToolNotRunStatus;
}

bool spawn_tool(const std::string& tool, const std::vector<std::string>& arguments, int out_fd,
                int err_fd, pid_t& pid) {
    // argv_strings owns the text that argv points into, so it must live until posix_spawn returns;
    // argv[0] is the tool path itself.
    std::vector<std::string> argv_strings{tool};
    argv_strings.insert(argv_strings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& argument : argv_strings) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out_fd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err_fd, STDERR_FILENO);
    // The tool path is used as given, with no PATH search, so it must name the executable exactly.
    const int rc = posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0;
}

int32_t wait_for_tool(pid_t pid) {
    int wait_status = 0;
    for (;;) {
        // A zero result means the tool is still running; an EINTR failure is retried after the
        // pause.
        const pid_t done = waitpid(pid, &wait_status, WNOHANG);
        if (done == pid) {
            return termination_status(wait_status);
        }
        if (done < 0 && errno != EINTR) {
            return kToolNotRunStatus;
        }
        usleep(kPollIntervalMicroseconds);
    }
}

}  // namespace

int32_t runTool(const std::string& tool, const std::vector<std::string>& arguments) {
    // Declared before the spawn, the capture files are destroyed only after wait_for_tool returns,
    // so the tool has ended before they are unlinked.
    CaptureFile out(kStdoutCapture);
    CaptureFile err(kStderrCapture);
    if (out.fd() < 0 || err.fd() < 0) {
        return kToolNotRunStatus;
    }
    pid_t pid = 0;
    if (!spawn_tool(tool, arguments, out.fd(), err.fd(), pid)) {
        return kToolNotRunStatus;
    }
    return wait_for_tool(pid);
}
