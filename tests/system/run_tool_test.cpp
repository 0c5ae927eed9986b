/*
 * Tests runTool and chown_file inside a private root, where /Library and /usr/sbin start empty and
 * nothing written there reaches the host. runTool is expected to send the tool's standard output
 * to stdout.txt in the capture folder, return the tool's exit status, and leave the folder empty
 * afterwards. Without that folder it returns non-zero. Each lambda runs in the forked child and
 * returns either an empty string or the joined mismatch texts, which the parent compares with "".
 */
#include "system/run_tool.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "private_root.h"
#include "stand_ins.h"
#include "support/temp_dir.h"
#include "system/process_utils.h"

namespace {

using qn::test::read_file;
using qn::test::write_file;

constexpr const char kCaptureFolder[] = "/Library/Application Support/Quillon";
// Contains spaces, both quote kinds, command substitution, separators and a newline. Each must
// arrive as one unchanged argument.
constexpr const char kHostileArgument[] = "a b'c\"d$(touch /tmp/qn-never)`x`;|&\nz";

class RunToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        // private_root_available only checks for root. Other set-up failures come back as the
        // run's error text.
        if (!qn::test::private_root_available()) {
            GTEST_SKIP() << "needs root for a private mount namespace";
        }
    }
};

// Checks done inside the private root; each returns a description of the first mismatch.
template <class T>
std::string expect_equal(const T& actual, const T& expected, const std::string& what) {
    if (actual == expected) {
        return "";
    }
    std::ostringstream text;
    text << what << ": got [" << actual << "], expected [" << expected << "]";
    return text.str();
}

TEST_F(RunToolTest, WithoutTheCaptureFolderItFailsWithoutEndingTheProcess) {
    EXPECT_EQ(qn::test::run_in_private_root([] {
                  // In the fresh root the capture folder does not exist yet, so runTool must fail
                  // and the child must still reach its return.
                  if (runTool("/bin/true", {}) == 0) {
                      return std::string("runTool succeeded without capture files");
                  }
                  return expect_equal(chown_file("/tmp"), false, "chown_file");
              }),
              "");
}

TEST_F(RunToolTest, PassesEachArgumentLiterallyAndCapturesOutput) {
    qn::test::TempDir dir;
    const std::string tool = dir.file("tool");
    const std::string seen = dir.file("seen");
    // The script writes each argument followed by a NUL byte, then the file its standard output
    // points at, and then exits with 7.
    write_file(tool, "#!/bin/sh\nprintf '%s\\0' \"$@\" > '" + seen +
                         "'\nout=$(readlink /proc/$$/fd/1)\nprintf '%s\\n' \"$out\" >> '" + seen +
                         "'\necho out\nexit 7\n");
    chmod(tool.c_str(), 0755);
    EXPECT_EQ(qn::test::run_in_private_root([&] {
                  std::filesystem::create_directories(kCaptureFolder);
                  const int32_t status = runTool(tool, {"first", kHostileArgument, ""});
                  std::string error = expect_equal(status, 7, "status");
                  // For {"first", hostile, ""} the expected text is first, NUL, the hostile text,
                  // NUL, an empty field and its NUL, then the capture path and a newline.
                  const std::string expected = std::string("first") + '\0' + kHostileArgument +
                                               '\0' + '\0' + kCaptureFolder + "/stdout.txt\n";
                  error += expect_equal(read_file(seen), expected, "arguments");
                  // Errors accumulate, so one run can report several mismatches.
                  error += expect_equal(std::filesystem::is_empty(kCaptureFolder), true,
                                        "capture files removed");
                  return error;
              }),
              "");
}

TEST_F(RunToolTest, ChownFileGivesThePathToRoot) {
    // Created in the parent before fork, so the child inherits the changed PATH and record file
    // and can read the record back.
    qn::test::StandIns stand_ins;
    EXPECT_EQ(
        qn::test::run_in_private_root([&] {
            std::filesystem::create_directories(kCaptureFolder);
            std::filesystem::copy_file(qn::test::StandIns::folder() + "/chown", "/usr/sbin/chown");
            std::string error = expect_equal(chown_file(kHostileArgument), true, "chown");
            const auto calls = stand_ins.calls();
            // Exactly one call with two arguments is expected: the owner root:wheel, then the path
            // unchanged.
            const std::string recorded = calls.size() == 1 && calls[0].arguments.size() == 2
                                             ? calls[0].arguments[0] + "|" + calls[0].arguments[1]
                                             : "unexpected calls";
            error += expect_equal(recorded, std::string("root:wheel|") + kHostileArgument,
                                  "chown arguments");
            stand_ins.fail_with(1);
            error += expect_equal(chown_file("/tmp"), false, "failing chown");
            return error;
        }),
        "");
}

}  // namespace
