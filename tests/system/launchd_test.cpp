#include <gtest/gtest.h>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <string>

#include "interpreter_fixture.h"
#include "private_root.h"
#include "stand_ins.h"
#include "system/commands_interpreter.h"
#include "system/console_user.h"

namespace {

namespace fs = std::filesystem;
using qn::test::StandInCall;
using qn::test::write_file;
using qnsdk::installer::CommandsInterpreter;

// Event line logged once when a listed property list does not exist.
constexpr const char kDaemonMissing[] = "event.error[7]:Daemon doesn't exist";
// The console user the session record names.
constexpr const char kConsoleUid[] = "501";

// From now on, every attempt of the calling process to start another fails (EAGAIN). Unlike
// running out of descriptors, this leaves a sanitizer's runtime the pipes it checks memory with.
bool forbid_starting_processes() {
    // Loads the system call number. Clone jumps one ahead to the EAGAIN return. Any other number
    // falls through to the clone3 test, which either reaches the EAGAIN return or skips it to
    // allow the call.
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone, 1, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone3, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EAGAIN),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    // PR_SET_NO_NEW_PRIVS must be set first, or an unprivileged process may not install a seccomp
    // filter.
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// The error number popen leaves when no process can start.
int popen_error() {
    // Cleared first so that a failure which sets no errno reads as 0, the same as a successful
    // start.
    errno = 0;
    if (FILE* started = popen("true", "r")) {
        pclose(started);
        return 0;
    }
    return errno;
}

StandInCall launchctl_call(const std::string& verb, const std::string& option,
                           const std::string& image) {
    // Daemons run through osascript, with launchctl, the verb, an option and the property list
    // path as its four arguments.
    return {"osascript", {"/bin/launchctl", verb, option, image}};
}

StandInCall agent_call(const std::string& verb, const std::string& image) {
    // Agents run as sudo launchctl asuser with the console uid, followed by the real launchctl,
    // the verb, -wF and the path: seven arguments in all.
    return {"sudo", {"launchctl", "asuser", kConsoleUid, "/bin/launchctl", verb, "-wF", image}};
}

class LaunchdTest : public qn::test::InterpreterTest {
protected:
    void SetUp() override {
        InterpreterTest::SetUp();
        // ACTIVE_UID is the field the console user is taken from; NoConsoleUserBuildsNoCommand
        // rewrites the record without it.
        write_file(session_,
                   std::string("IS_SEAT0=1\nACTIVE=c2\nACTIVE_UID=") + kConsoleUid + "\n");
        qnsdk::installer::set_console_session_record(session_);
    }
    void TearDown() override {
        qnsdk::installer::set_console_session_record("");
        InterpreterTest::TearDown();
    }
    std::string plist(const std::string& name) {
        // Writes a minimal property list under services and returns its full path, the form the
        // commands must carry.
        write_file(dir_.file("services/" + name), "<plist/>");
        return dir_.file("services/" + name);
    }
    std::vector<StandInCall> expect_calls(const std::vector<StandInCall>& expected) {
        const auto calls = stand_ins_.calls();
        EXPECT_EQ(calls.size(), expected.size());
        // Compares only up to the shorter list, so a count mismatch, already reported above,
        // cannot read past either end.
        for (size_t i = 0; i < std::min(calls.size(), expected.size()); ++i) {
            EXPECT_EQ(calls[i].tool, expected[i].tool) << "call " << i;
            EXPECT_EQ(calls[i].arguments, expected[i].arguments) << "call " << i;
        }
        return calls;
    }

    qn::test::StandIns stand_ins_;
    std::string session_ = dir_.file("seat0");
    std::string folder_ = dir_.file("services");
};

TEST_F(LaunchdTest, LoadsDaemonsInListOrderWithOrWithoutTrailingSlash) {
    const std::string b = plist("b.plist");
    const std::string a = plist("a.plist");
    // Calls follow list order, b then a. The trailing slash on a's folder must not produce a
    // doubled separator in the path.
    EXPECT_TRUE(CommandsInterpreter::launchd_for_daemons_map(
        {{"b.plist", folder_}, {"a.plist", folder_ + "/"}}, true));
    expect_calls({launchctl_call("load", "-wF", b), launchctl_call("load", "-wF", a)});
    EXPECT_TRUE(events().empty());
}

TEST_F(LaunchdTest, LaunchctlExitStatusDoesNotCount) {
    plist("a.plist");
    stand_ins_.fail_with(1);
    EXPECT_TRUE(CommandsInterpreter::launchd_for_daemons_map({{"a.plist", folder_}}, false));
    EXPECT_EQ(stand_ins_.calls().size(), 1u);
}

TEST_F(LaunchdTest, MissingDaemonsStopLoadingButNotUnloading) {
    const std::string present = plist("present.plist");
    const qnsdk::installer::DaemonList daemons{{"missing.plist", folder_},
                                               {"present.plist", folder_}};
    // Unloading a missing daemon succeeds with no event. Loading stops at the first missing entry
    // with one event, so present.plist is never loaded and no command runs at all.
    EXPECT_TRUE(CommandsInterpreter::launchd_for_daemons_map({{"missing.plist", folder_}}, false));
    EXPECT_TRUE(events().empty());
    EXPECT_FALSE(CommandsInterpreter::launchd_for_daemons_map(daemons, true));
    EXPECT_EQ(events(), std::vector<std::string>{kDaemonMissing});
    EXPECT_TRUE(stand_ins_.calls().empty());
}

TEST_F(LaunchdTest, ACommandThatCannotStartFailsWithItsErrorNumber) {
    const std::string image = plist("a.plist");
    // Flushes stdio before fork so buffered output is not written twice, once by each process.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        std::ostringstream child_events;
        qnsdk::util::set_event_output(&child_events);
        // Exit code 2 marks a child that could not block process starts (the filter failed, or
        // popen still ran), distinct from 1 for wrong results.
        const int error = forbid_starting_processes() ? popen_error() : 0;
        if (error == 0) {
            _exit(2);
        }
        const bool loaded =
            CommandsInterpreter::launchd_for_daemons_map({{"a.plist", folder_}}, true);
        const bool unloaded =
            CommandsInterpreter::launchd_for_daemons_map({{"a.plist", folder_}}, false);
        const std::string expected =
            "event.error[7]:could not successfully run a command 'launchctl' to launch a daemon (" +
            image + "), [details: result_code={" + std::to_string(error) + "}]\n" +
            "event.error[6]:could not successfully run a command 'launchctl' to unlaunch a daemon "
            "(" +
            image + "), [details: result_code={" + std::to_string(error) + "}]\n";
        // _exit ends the child without running the test framework's cleanup; the parent reads only
        // the exit status.
        _exit(!loaded && !unloaded && child_events.str() == expected ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(LaunchdTest, AgentsRunForTheConsoleUserInKeyOrder) {
    const std::string b = plist("b.plist");
    const std::string a = plist("a.plist");
    const qnsdk::installer::AgentMap agents{
        {"b.plist", folder_}, {"a.plist", folder_ + "/"}, {"missing.plist", folder_}};
    EXPECT_TRUE(CommandsInterpreter::launchd_for_agents_map(agents, false));
    expect_calls({agent_call("unload", a), agent_call("unload", b)});
    EXPECT_TRUE(events().empty());
    EXPECT_FALSE(CommandsInterpreter::launchd_for_agents_map(agents, true));
    EXPECT_EQ(events(), std::vector<std::string>{kDaemonMissing});
}

TEST_F(LaunchdTest, NoConsoleUserBuildsNoCommand) {
    const std::string image = plist("a.plist");
    // Rewriting the record without ACTIVE_UID leaves no console user, so no command starts and the
    // load fails with result_code 3.
    write_file(session_, "IS_SEAT0=1\n");
    EXPECT_FALSE(CommandsInterpreter::launchd_for_agents_map({{"a.plist", folder_}}, true));
    EXPECT_TRUE(stand_ins_.calls().empty());
    EXPECT_EQ(events(), std::vector<std::string>{
                            "event.error[7]:could not successfully run a command 'launchctl' to "
                            "launch a daemon (" +
                            image + "), [details: result_code={3}]"});
}

TEST_F(LaunchdTest, RemovesPlistsReportingMissingAndStubbornOnes) {
    const std::string a = plist("a.plist");
    const std::string c = plist("c.plist");
    // A folder with content cannot be removed as a file.
    write_file(folder_ + "/stuck.plist/inner", "x");
    // A missing plist logs kDaemonMissing but does not fail daemon removal, and the files after it
    // are still removed.
    EXPECT_TRUE(CommandsInterpreter::remove_daemon_plists(
        {{"a.plist", folder_}, {"missing.plist", folder_}, {"c.plist", folder_}}));
    EXPECT_FALSE(fs::exists(a));
    EXPECT_FALSE(fs::exists(c));
    EXPECT_EQ(events(), std::vector<std::string>{kDaemonMissing});

    const std::string b = plist("b.plist");
    // A folder in place of a plist makes agent removal fail with an error[6] event, yet b.plist
    // after it is still removed.
    EXPECT_FALSE(
        CommandsInterpreter::remove_agent_plists({{"stuck.plist", folder_}, {"b.plist", folder_}}));
    EXPECT_FALSE(fs::exists(b));
    EXPECT_EQ(events().back(), "event.error[6]:could not successfully remove plist for a daemon (" +
                                   folder_ + "/stuck.plist).");
}

TEST_F(LaunchdTest, RemovesPrivilegedHelpers) {
    if (!qn::test::private_root_available()) {
        GTEST_SKIP() << "needs root for a private mount namespace";
    }
    EXPECT_EQ(qn::test::run_in_private_root([this] {
                  // com.full has both a plist and a tool, com.tool-only has just a tool, and
                  // com.absent has nothing. Only the plist gets a launchctl unload -F call, absent
                  // names add no event, and every existing file must be gone afterwards.
                  write_file("/Library/LaunchDaemons/com.full.plist", "<plist/>");
                  write_file("/Library/PrivilegedHelperTools/com.full", "tool");
                  write_file("/Library/PrivilegedHelperTools/com.tool-only", "tool");
                  const bool removed = CommandsInterpreter::remove_privileged_helpers(
                      {"com.full", "com.tool-only", "com.absent"});
                  const auto calls = stand_ins_.calls();
                  std::string error;
                  if (!removed || fs::exists("/Library/LaunchDaemons/com.full.plist") ||
                      fs::exists("/Library/PrivilegedHelperTools/com.full") ||
                      fs::exists("/Library/PrivilegedHelperTools/com.tool-only")) {
                      error += "helpers not removed; ";
                  }
                  const std::vector<std::string> expected{"/bin/launchctl", "unload", "-F",
                                                          "/Library/LaunchDaemons/com.full.plist"};
                  if (calls.size() != 1 || calls[0].tool != "osascript" ||
                      calls[0].arguments != expected) {
                      error += "unexpected launchctl calls; ";
                  }
                  if (!events().empty()) {
                      error += "unexpected events; ";
                  }
                  return error;
              }),
              "");
    // An empty list succeeds, while a name that climbs out with .. is refused.
    EXPECT_TRUE(CommandsInterpreter::remove_privileged_helpers({}));
    EXPECT_FALSE(CommandsInterpreter::remove_privileged_helpers({"../../tmp/escape"}));
}

}  // namespace
