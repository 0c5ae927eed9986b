#include "system/shell_quote.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "hostile_names.h"
#include "stand_ins.h"
#include "support/child_process.h"
#include "support/temp_dir.h"
#include "system/process_utils.h"

namespace {

using qnsdk::installer::osascript_admin_command;
using qnsdk::installer::shell_quote;

class ShellQuoteTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override { setenv("QN_CANARY", canary_.c_str(), 1); }
    void TearDown() override {
        EXPECT_TRUE(qn::test::read_file(canary_).empty() && access(canary_.c_str(), F_OK) != 0)
            << "an injected command ran";
        unsetenv("QN_CANARY");
    }

    qn::test::TempDir dir_;
    std::string canary_ = dir_.file("canary");
};

TEST_P(ShellQuoteTest, ShellSeesOneLiteralWord) {
    int32_t code = -1;
    // printf prints each argument followed by "|", so "x|" proves there was one word, x. Two words
    // would produce two bars.
    const std::string output =
        run_system_command_with_stdlog("printf '%s|' " + shell_quote(GetParam()), code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(output, GetParam() + "|");
}

TEST_P(ShellQuoteTest, AdministratorScriptCarriesOneLiteralWord) {
    qn::test::StandIns stand_ins;
    int32_t code = -1;
    run_system_command_with_stdlog(
        osascript_admin_command("/bin/launchctl load -wF " + shell_quote(GetParam())), code);
    EXPECT_EQ(code, 0);
    const auto calls = stand_ins.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].tool, "osascript");
    const std::vector<std::string> expected{"/bin/launchctl", "load", "-wF", GetParam()};
    EXPECT_EQ(calls[0].arguments, expected);
}

INSTANTIATE_TEST_SUITE_P(HostileText, ShellQuoteTest, ::testing::ValuesIn([] {
                             auto names = qn::test::hostile_names();
                             // The empty string is added because quoting must still give one empty
                             // word, not none.
                             names.push_back("");
                             return names;
                         }()));

TEST(AdministratorCommand, HasTheExpectedShape) {
    // The whole script is single-quoted for the outer shell, so each inner single quote becomes
    // '\'' and the command sits inside AppleScript double quotes.
    EXPECT_EQ(osascript_admin_command("/bin/launchctl unload -F '/L/a.plist'"),
              "osascript -e 'do shell script \"/bin/launchctl unload -F '\\''/L/a.plist'\\''\" "
              "with administrator privileges'");
}

}  // namespace

namespace {

struct PathWordCase {
    std::string path;
    std::string word;
};

class ShellQuotePathTest : public ::testing::TestWithParam<PathWordCase> {};

TEST_P(ShellQuotePathTest, RelativePathsCannotPassForOptionsOrCommandNames) {
    // A relative path gains "./", so "-rf" cannot read as an option and "tool" is not looked up on
    // PATH. Absolute paths and the empty string only gain quotes.
    EXPECT_EQ(qnsdk::installer::shell_quote_path(GetParam().path), GetParam().word);
}

INSTANTIATE_TEST_SUITE_P(Paths, ShellQuotePathTest,
                         ::testing::Values(PathWordCase{"/abs/x", "'/abs/x'"},
                                           PathWordCase{"-rf", "'./-rf'"},
                                           PathWordCase{"tool", "'./tool'"},
                                           PathWordCase{"", "''"}));

}  // namespace
