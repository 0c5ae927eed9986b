// Runs the real setup helper the way the end-to-end tests need it: in a private mount namespace
// with a console user, with recording stand-ins for osascript and sudo first on PATH, and
// optionally in a writable private copy of the root filesystem (for /Library, /Applications).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/standin_record.h"
#include "support/temp_dir.h"

namespace qn::test {

struct SandboxOptions {
    int console_uid = 501;                       // -1: no user at the console
    bool private_root = false;                   // a writable copy of / for fixed paths
    bool private_network = false;                // a network namespace of its own (no network)
    std::string working_dir;                     // empty: the sandbox folder
    std::map<std::string, std::string> env_set;  // added to the helper's environment
    std::vector<std::string> env_unset;
    // Shell commands run inside the private root before the helper starts (e.g. to create
    // files under /Library); they run as root with /bin/sh.
    std::string prepare;
    // Shell commands run inside the private root after the helper ended; their output goes to
    // ProcessResult::err after a line "--- inspect ---".
    std::string inspect;
};

class HelperSandbox {
public:
    HelperSandbox();

    // The sandbox's own folder; tests put their deployer.xml, packages and install folders here.
    const TempDir& dir() const { return dir_; }
    std::string file(const std::string& name) const { return dir_.file(name); }

    // Runs build/bin/quillon-snt-service-setup with the arguments.
    ProcessResult run(const std::vector<std::string>& args, const SandboxOptions& options = {});
    // Runs any program the same way (for the installer app, for instance).
    ProcessResult run_program(const std::string& program, const std::vector<std::string>& args,
                              const SandboxOptions& options = {});

    // What the stand-ins recorded so far.
    std::vector<StandinCall> standin_calls() const;
    std::string record_file() const { return dir_.file("standin.rec"); }

    // False where mount namespaces are refused; tests skip then.
    static bool namespaces_available();

private:
    TempDir dir_;
};

}  // namespace qn::test
