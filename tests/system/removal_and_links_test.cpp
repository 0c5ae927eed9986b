/*
 * Tests the file helpers of CommandsInterpreter on a temporary folder from InterpreterTest:
 * removing single items, removing whole trees without following links, and creating and removing
 * symlinks from a SoftLinkMap. Each SoftLinkMap entry pairs the text a link holds with the path
 * where the link is made. The fixture's events() list shows which errors the interpreter reported.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "interpreter_fixture.h"
#include "system/commands_interpreter.h"

namespace {

namespace fs = std::filesystem;
using qn::test::read_file;
using qn::test::write_file;
using qnsdk::installer::CommandsInterpreter;

class RemovalTest : public qn::test::InterpreterTest {};

TEST_F(RemovalTest, RemoveFileHandlesMissingPresentAndStubbornItems) {
    // A missing path counts as removed.
    EXPECT_TRUE(CommandsInterpreter::remove_file(Poco::File(dir_.file("missing"))));
    write_file(dir_.file("present"), "x");
    EXPECT_TRUE(CommandsInterpreter::remove_file(Poco::File(dir_.file("present"))));
    EXPECT_FALSE(fs::exists(dir_.file("present")));
    // A folder with content cannot be removed without recursion: every attempt fails.
    write_file(dir_.file("full/inner"), "x");
    EXPECT_FALSE(CommandsInterpreter::remove_file(Poco::File(dir_.file("full"))));
    EXPECT_TRUE(fs::exists(dir_.file("full/inner")));
}

TEST_F(RemovalTest, RemoveFolderTakesEverythingButFollowsNoLink) {
    write_file(dir_.file("outside/keep"), "keep");
    write_file(dir_.file("tree/a/b/c"), "c");
    write_file(dir_.file("tree/top"), "top");
    // A link inside the tree points at a folder outside it. Removing the tree must take the link,
    // not the folder behind it.
    fs::create_directory_symlink(dir_.file("outside"), dir_.file("tree/a/link"));
    EXPECT_TRUE(CommandsInterpreter::remove_folder(Poco::File(dir_.file("tree"))));
    EXPECT_FALSE(fs::exists(dir_.file("tree")));
    EXPECT_EQ(read_file(dir_.file("outside/keep")), "keep");
    // A second removal of the tree, now missing, still succeeds.
    EXPECT_TRUE(CommandsInterpreter::remove_folder(Poco::File(dir_.file("tree"))));
}

class SoftLinksTest : public qn::test::InterpreterTest {};

TEST_F(SoftLinksTest, CreatesLinksReplacingFiles) {
    write_file(dir_.file("occupied"), "old file");
    // The first value is the link's text and the second is its location. The occupied file is
    // replaced by a link.
    qnsdk::installer::SoftLinkMap links{{"target-one", dir_.file("occupied")},
                                        {"../relative", dir_.file("fresh")}};
    ASSERT_TRUE(CommandsInterpreter::create_soft_links(links));
    EXPECT_EQ(fs::read_symlink(dir_.file("occupied")), "target-one");
    // Relative link text is stored as given, not resolved.
    EXPECT_EQ(fs::read_symlink(dir_.file("fresh")), "../relative");
    EXPECT_TRUE(events().empty());
    // An empty map succeeds with nothing to do.
    EXPECT_TRUE(CommandsInterpreter::create_soft_links({}));
}

TEST_F(SoftLinksTest, ADanglingLinkInTheWayFailsWithEvent5) {
    // A symlink whose target does not exist sits where the first link should go.
    fs::create_symlink(dir_.file("gone"), dir_.file("dangling"));
    qnsdk::installer::SoftLinkMap links{{"a-text", dir_.file("dangling")},
                                        {"b-text", dir_.file("later")}};
    EXPECT_FALSE(CommandsInterpreter::create_soft_links(links));
    // Errno 17 is EEXIST on Linux. The dangling link was not cleared, so creating the new link
    // failed.
    const std::string expected =
        "event.error[5]:Could not create a symlink to a file [details: "
        "errno={17}, source={a-text}, destination={" +
        dir_.file("dangling") + "}].";
    EXPECT_EQ(events(), std::vector<std::string>{expected});
    // After the failure, no further link is made.
    EXPECT_FALSE(fs::is_symlink(dir_.file("later")));
}

TEST_F(SoftLinksTest, RemovesLinksWhoseTargetExists) {
    write_file(dir_.file("target"), "t");
    fs::create_symlink(dir_.file("target"), dir_.file("live"));
    fs::create_symlink(dir_.file("gone"), dir_.file("dangling"));
    // Only live is removed. The dangling link stays because its target is gone, and a missing path
    // is no error.
    EXPECT_TRUE(CommandsInterpreter::remove_soft_links(
        {{"t", dir_.file("live")}, {"g", dir_.file("dangling")}, {"m", dir_.file("missing")}}));
    EXPECT_FALSE(fs::is_symlink(dir_.file("live")));
    EXPECT_TRUE(fs::exists(dir_.file("target")));
    EXPECT_TRUE(fs::is_symlink(dir_.file("dangling")));
}

}  // namespace
