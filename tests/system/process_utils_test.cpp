/*
 * Tests two process helpers: run_system_command_with_stdlog, which runs a shell command and
 * returns its combined output, and unZipFile. The command's own exit status is not reported, and a
 * failed start reports errno through the code. Paths containing shell metacharacters must reach
 * the tools as plain text.
 */
#include "system/process_utils.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <cerrno>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace {

using qn::test::read_file;
using qn::test::TempDir;
using qn::test::write_file;

// A descriptor limit low enough that the test child can use it up.
constexpr rlim_t kTinyDescriptorLimit = 64;

TEST(RunSystemCommand, CapturesBothStreamsAndIgnoresExitStatus) {
    int32_t code = -1;
    const std::string output =
        run_system_command_with_stdlog("sh -c 'echo out; echo err >&2; exit 3'", code);
    // The code is 0 even though the command exits with 3, and stderr is merged into the same text.
    EXPECT_EQ(code, 0);
    EXPECT_EQ(output, "out\nerr\n");
}

TEST(RunSystemCommand, KeepsLinesLongerThanOneRead) {
    // A single line far longer than one read buffer checks that partial reads are joined.
    const std::string line(40000, 'x');
    int32_t code = -1;
    EXPECT_EQ(run_system_command_with_stdlog("printf '%s\\n' " + line, code), line + "\n");
    EXPECT_EQ(code, 0);
}

TEST(RunSystemCommand, ReportsTheErrorOfAFailedStart) {
    // Runs in a forked child so that using up descriptors does not affect the test process.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const rlimit limit{kTinyDescriptorLimit, kTinyDescriptorLimit};
        setrlimit(RLIMIT_NOFILE, &limit);
        // Opens /dev/null until open fails, which leaves no free descriptor under the limit of 64.
        while (open("/dev/null", O_RDONLY) >= 0) {
        }
        int32_t code = 0;
        const std::string output = run_system_command_with_stdlog("echo never", code);
        // The result goes out as the exit status: 0 only if the code is EMFILE and nothing was
        // captured.
        _exit(code == EMFILE && output.empty() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

class UnZipTest : public ::testing::Test {
protected:
    TempDir dir_;
    // Declared after dir_, so dir_ is built first. The name holds a quote, $(), ";" and backticks,
    // which would act if a shell parsed the path.
    std::string folder_ = dir_.file("it's a $(dir); `x`");
    std::string archive_ = folder_ + "/package \"1\".zip";
};

TEST_F(UnZipTest, UnpacksIntoTheDestination) {
    write_file(folder_ + "/content/Sentrel/a.txt", "alpha");
    auto zipped = qn::test::run_process("/usr/bin/zip", {"-qr", archive_, "Sentrel"},
                                        {folder_ + "/content", {}, {}, ""});
    ASSERT_EQ(zipped.exit_status, 0) << zipped.err;

    // If a shell split this path, it would run "touch x". The test expects the file inside this
    // literal folder.
    const std::string destination = folder_ + "/out; touch x";
    std::string output;
    ASSERT_TRUE(unZipFile(archive_, destination, &output)) << output;
    EXPECT_EQ(read_file(destination + "/Sentrel/a.txt"), "alpha");
}

TEST_F(UnZipTest, ARejectedArchiveStillCountsAsRun) {
    write_file(archive_, "not a zip archive");
    std::string output;
    // The call counts as run even though unzip rejects the archive. Its complaint, which mentions
    // "zipfile", is captured in output.
    EXPECT_TRUE(unZipFile(archive_, dir_.file("out"), &output));
    EXPECT_NE(output.find("zipfile"), std::string::npos) << output;
    EXPECT_TRUE(unZipFile(archive_, dir_.file("out")));
}

}  // namespace
