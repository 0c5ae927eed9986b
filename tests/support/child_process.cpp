/*
 * Spawns a program with its standard input, output and error on pipes, feeds it text and collects
 * both outputs until it exits. run_process builds argv and an environment (the parent's, minus
 * env_unset, plus env_set), starts the child with posix_spawnp and closes the child's pipe ends.
 * drain then polls until both output pipes reach end of file, and waitpid collects the exit
 * status. A pipe failure throws, but a spawn failure comes back as a result carrying the message
 * in err.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace qn::test {
namespace {

// env_unset is applied before env_set, so a name listed in both ends up set. Entries without '='
// are dropped, and the map sorts the result by name.
std::vector<std::string> child_environment(const ProcessOptions& options) {
    std::map<std::string, std::string> env;
    for (char** entry = environ; *entry; ++entry) {
        std::string text(*entry);
        auto eq = text.find('=');
        if (eq != std::string::npos) {
            env[text.substr(0, eq)] = text.substr(eq + 1);
        }
    }
    for (const auto& name : options.env_unset) {
        env.erase(name);
    }
    for (const auto& [name, value] : options.env_set) {
        env[name] = value;
    }
    std::vector<std::string> result;
    for (const auto& [name, value] : env) {
        result.push_back(name + "=" + value);
    }
    return result;
}

// The pointers point into the strings' own buffers, so strings must outlive the result and must
// not be modified meanwhile. The trailing nullptr ends the list as exec expects.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> result;
    for (auto& s : strings) {
        result.push_back(s.data());
    }
    result.push_back(nullptr);
    return result;
}

// Polls both output pipes and the input pipe together, so a child blocked on a full output pipe
// never deadlocks against a parent blocked writing its stdin. It loops until both outputs are
// closed, and -1 marks a closed descriptor.
void drain(int out_fd, int err_fd, int in_fd, const std::string& input, ProcessResult& result) {
    size_t written = 0;
    // With no input, stdin is closed at once so the child sees end of file immediately.
    if (in_fd >= 0 && input.empty()) {
        close(in_fd);
        in_fd = -1;
    }
    char buffer[65536];
    while (out_fd >= 0 || err_fd >= 0) {
        pollfd fds[3];
        int count = 0;
        if (out_fd >= 0)
            fds[count++] = {out_fd, POLLIN, 0};
        if (err_fd >= 0)
            fds[count++] = {err_fd, POLLIN, 0};
        if (in_fd >= 0)
            fds[count++] = {in_fd, POLLOUT, 0};
        // Waits without a timeout; EINTR retries, and any other poll error stops collecting.
        if (poll(fds, count, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        for (int i = 0; i < count; ++i) {
            if (!fds[i].revents) {
                continue;
            }
            if (fds[i].fd == in_fd) {
                // Writes the rest from offset written: for 100 bytes of input and a first write of
                // 60, the next round writes the last 40 from offset 60.
                ssize_t n = write(in_fd, input.data() + written, input.size() - written);
                written += n > 0 ? size_t(n) : 0;
                // Closing after the last byte gives the child end of file; a failed write also
                // gives up on the input.
                if (n < 0 || written == input.size()) {
                    close(in_fd);
                    in_fd = -1;
                }
                continue;
            }
            // A read of 0 (end of file) or an error closes that pipe and drops it from later
            // polls.
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                (fds[i].fd == out_fd ? result.out : result.err).append(buffer, size_t(n));
            } else {
                close(fds[i].fd);
                (fds[i].fd == out_fd ? out_fd : err_fd) = -1;
            }
        }
    }
    // Output may end before all input was written, so the input end is closed here.
    if (in_fd >= 0) {
        close(in_fd);
    }
}

}  // namespace

// rfind at position 0 is a prefix test; getline strips the newline from each line.
std::vector<std::string> ProcessResult::event_lines() const {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("event.", 0) == 0) {
            lines.push_back(line);
        }
    }
    return lines;
}

ProcessResult run_process(const std::string& program, const std::vector<std::string>& args,
                          const ProcessOptions& options) {
    int out_pipe[2], err_pipe[2], in_pipe[2];
    // O_CLOEXEC keeps the parent's pipe ends out of the child, which only gets the copies that
    // dup2 puts on 0, 1 and 2.
    if (pipe2(out_pipe, O_CLOEXEC) || pipe2(err_pipe, O_CLOEXEC) || pipe2(in_pipe, O_CLOEXEC)) {
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    if (!options.working_dir.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, options.working_dir.c_str());
    }
    std::vector<std::string> argv_strings{program};
    argv_strings.insert(argv_strings.end(), args.begin(), args.end());
    auto env_strings = child_environment(options);
    auto argv = pointers(argv_strings);
    auto envp = pointers(env_strings);

    pid_t pid = 0;
    int rc = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its copies of the child's ends; otherwise the output pipes never report
    // end of file while the parent still holds their write ends.
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    ProcessResult result;
    // Spawn failure leaves exit_status at -1 and puts the message in err instead of throwing.
    if (rc != 0) {
        close(in_pipe[1]);
        close(out_pipe[0]);
        close(err_pipe[0]);
        result.err = std::string("spawn failed: ") + strerror(rc);
        return result;
    }
    drain(out_pipe[0], err_pipe[0], in_pipe[1], options.stdin_text, result);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by SIGKILL (9) reports 137.
    result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

// QN_BUILD_DIR and QN_SOURCE_DIR are compile-time definitions.
std::string build_dir() {
    return QN_BUILD_DIR;
}
std::string source_dir() {
    return QN_SOURCE_DIR;
}
std::string helper_binary() {
    return build_dir() + "/bin/quillon-snt-service-setup";
}

}  // namespace qn::test
