// measure: runs one command and prints "<wall seconds> <peak resident KiB> <exit status>
// <line seconds>" to standard output.
// Usage: measure [--until <line>] -- <command> [<arguments>...]
// The peak resident memory is the largest of the command and the children it waited for.
// The command's standard output goes to standard error, so that standard output carries only the
// figures. With --until, it is read and dropped instead, and line seconds is the time at which a
// line starting with <line> appeared ("-" when none did, or without --until).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    std::optional<std::string> until;
    std::vector<char*> command;
};

struct Outcome {
    double wall_seconds = 0;
    long peak_kib = 0;
    int status = -1;
    std::optional<double> line_seconds;
};

bool parse(int argc, char** argv, Options& options) {
    int i = 1;
    if (i + 1 < argc && std::strcmp(argv[i], "--until") == 0) {
        options.until = argv[i + 1];
        i += 2;
    }
    if (i >= argc || std::strcmp(argv[i], "--") != 0 || i + 1 >= argc) {
        return false;
    }
    options.command.assign(argv + i + 1, argv + argc);
    options.command.push_back(nullptr);
    return true;
}

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

[[noreturn]] void exec_child(const Options& options, int output_fd) {
    dup2(output_fd >= 0 ? output_fd : STDERR_FILENO, STDOUT_FILENO);
    execvp(options.command[0], options.command.data());
    std::perror(options.command[0]);
    _exit(127);
}

// Reads the command's output to its end; answers when a line starting with prefix arrived.
std::optional<double> watch_lines(int fd, const std::string& prefix, Clock::time_point start) {
    std::optional<double> seen;
    std::string pending;
    char block[65536];
    ssize_t count;
    while ((count = read(fd, block, sizeof block)) > 0) {
        pending.append(block, static_cast<size_t>(count));
        size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            if (!seen && pending.compare(0, prefix.size(), prefix) == 0) {
                seen = seconds_since(start);
            }
            pending.erase(0, end + 1);
        }
    }
    return seen;
}

Outcome run(const Options& options) {
    int pipe_fds[2] = {-1, -1};
    if (options.until && pipe(pipe_fds) != 0) {
        std::perror("pipe");
        return {};
    }
    Outcome outcome;
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (options.until) {
            close(pipe_fds[0]);
        }
        exec_child(options, pipe_fds[1]);
    }
    if (options.until) {
        close(pipe_fds[1]);
        outcome.line_seconds = watch_lines(pipe_fds[0], *options.until, start);
        close(pipe_fds[0]);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) {
        std::perror("wait");
        return outcome;
    }
    outcome.wall_seconds = seconds_since(start);
    outcome.peak_kib = usage.ru_maxrss;
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return outcome;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr, "usage: measure [--until <line>] -- <command> [<arguments>...]\n");
        return 2;
    }
    const Outcome outcome = run(options);
    std::fflush(stdout);
    if (outcome.line_seconds) {
        std::printf("%.6f %ld %d %.6f\n", outcome.wall_seconds, outcome.peak_kib, outcome.status,
                    *outcome.line_seconds);
    } else {
        std::printf("%.6f %ld %d -\n", outcome.wall_seconds, outcome.peak_kib, outcome.status);
    }
    return outcome.status == 0 ? 0 : 1;
}
