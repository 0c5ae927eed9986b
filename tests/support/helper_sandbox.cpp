#include "support/helper_sandbox.h"

#include <sstream>

namespace qn::test {
namespace {

std::string private_run_script() {
    return source_dir() + "/tests/support/private-run.sh";
}
std::string standins_folder() {
    return source_dir() + "/tests/stand-ins";
}

std::string path_with_standins() {
    // Falls back to a fixed PATH when none is set.
    const char* path = getenv("PATH");
    return standins_folder() + ":" + (path ? path : "/usr/sbin:/usr/bin:/sbin:/bin");
}

}  // namespace

HelperSandbox::HelperSandbox() = default;

ProcessResult HelperSandbox::run(const std::vector<std::string>& args,
                                 const SandboxOptions& options) {
    return run_program(helper_binary(), args, options);
}

ProcessResult HelperSandbox::run_program(const std::string& program,
                                         const std::vector<std::string>& args,
                                         const SandboxOptions& options) {
    // unshare's -m gives a new mount namespace and -n a new network namespace.
    std::vector<std::string> command{"-m"};
    if (options.private_network) {
        command.push_back("-n");
    }
    command.push_back(private_run_script());
    if (options.console_uid >= 0) {
        command.insert(command.end(), {"--console-uid", std::to_string(options.console_uid)});
    }
    std::vector<std::string> target{program};
    target.insert(target.end(), args.begin(), args.end());
    if (options.private_root) {
        // The private root folder lives inside the sandbox folder, and the source and build trees
        // are passed with --bind.
        const std::string root = file("private-root");
        write_file(root + "/.keep", "");
        command.insert(command.end(),
                       {"--private-root", root, "--bind", source_dir(), "--bind", build_dir()});
        // prepare, run, inspect: one shell inside the private root.
        std::string script = options.prepare + "\n\"$@\"; status=$?\n";
        if (!options.inspect.empty()) {
            script += "echo '--- inspect ---' >&2\n(" + options.inspect + ") >&2\n";
        }
        script += "exit $status\n";
        target.insert(target.begin(), {"/bin/sh", "-c", script, "sh"});
    }
    command.push_back("--");
    command.insert(command.end(), target.begin(), target.end());

    ProcessOptions process;
    process.working_dir = options.working_dir.empty() ? dir_.path() : options.working_dir;
    process.env_set = options.env_set;
    // Set after copying env_set, so these two override any same names given there.
    process.env_set["PATH"] = path_with_standins();
    process.env_set["QN_STANDIN_RECORD"] = record_file();
    process.env_unset = options.env_unset;
    return run_process("unshare", command, process);
}

std::vector<StandinCall> HelperSandbox::standin_calls() const {
    return parse_standin_record(read_file(record_file()));
}

bool HelperSandbox::namespaces_available() {
    // Probed once per process; the function-local static caches the answer.
    static const bool available = run_process("unshare", {"-m", "true"}).exit_status == 0;
    return available;
}

}  // namespace qn::test
