/*
 * Tests path helpers and copyItemto. standardize_path cleans a path textually and expands a
 * leading ~. resolvePath returns the real path of an existing file, or the input unchanged.
 * copyItemto copies files or whole folders, keeping modes and link texts and replacing whatever
 * stands at the destination.
 */
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "support/temp_dir.h"
#include "system/copy_item.h"
#include "system/path_resolution.h"

namespace {

using qn::test::read_file;
using qn::test::TempDir;
using qn::test::write_file;
using qnsdk::installer::standardize_path;

// Home folder from the password entry of the current user, the value ~ must expand to.
std::string home() {
    return getpwuid(getuid())->pw_dir;
}

mode_t mode_of(const std::string& path) {
    struct stat info;
    // lstat reports a link itself rather than its target. The mask keeps the setuid, setgid and
    // sticky bits, and 0 means the path is missing.
    return lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

struct PathCase {
    std::string input;
    std::string expected;
};

class StandardizePathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(StandardizePathTest, Standardizes) {
    EXPECT_EQ(standardize_path(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Paths, StandardizePathTest,
                         ::testing::Values(PathCase{"/a//b/./c/", "/a/b/c"},
                                           PathCase{"/a/b/../c", "/a/c"}, PathCase{"/..", "/"},
                                           PathCase{"a/../b", "a/../b"}, PathCase{"~", home()},
                                           PathCase{"~/x//y", home() + "/x/y"},
                                           PathCase{"~no-such-user-qn/x", "~no-such-user-qn/x"}));

TEST(ResolvePath, ResolvesLinksOrReturnsTheInput) {
    TempDir dir;
    write_file(dir.file("real/file"), "x");
    std::filesystem::create_symlink(dir.file("real"), dir.file("link"));
    const std::string real = std::filesystem::canonical(dir.file("real/file")).string();
    // The doubled slash, the "." and the link all resolve to the canonical path.
    EXPECT_EQ(resolvePath(dir.path() + "//link/./file"), real);
    // A path that does not exist comes back as given, with ~ unexpanded and .. unresolved.
    EXPECT_EQ(resolvePath("~/no-such-qn-file"), "~/no-such-qn-file");
    EXPECT_EQ(resolvePath(dir.file("missing/../x")), dir.file("missing/../x"));
}

class CopyItemTest : public ::testing::Test {
protected:
    TempDir dir_;
};

TEST_F(CopyItemTest, CopiesFoldersKeepingLinksAndModes) {
    write_file(dir_.file("src/bin/tool"), "tool");
    write_file(dir_.file("src/data"), "data");
    chmod(dir_.file("src/bin/tool").c_str(), 0751);
    chmod(dir_.file("src/bin").c_str(), 0710);
    // A relative link must be copied as a link with the same text, not as the file it points to.
    std::filesystem::create_symlink("bin/tool", dir_.file("src/current"));

    ASSERT_TRUE(copyItemto(dir_.file("src"), dir_.file("dst")));
    EXPECT_EQ(read_file(dir_.file("dst/bin/tool")), "tool");
    EXPECT_EQ(read_file(dir_.file("dst/data")), "data");
    EXPECT_EQ(mode_of(dir_.file("dst/bin/tool")), 0751u);
    EXPECT_EQ(mode_of(dir_.file("dst/bin")), 0710u);
    ASSERT_TRUE(std::filesystem::is_symlink(dir_.file("dst/current")));
    EXPECT_EQ(std::filesystem::read_symlink(dir_.file("dst/current")), "bin/tool");
}

TEST_F(CopyItemTest, ReplacesFoldersAndDanglingLinks) {
    write_file(dir_.file("new"), "new");
    write_file(dir_.file("old-folder/inner"), "old");
    std::filesystem::create_symlink(dir_.file("gone"), dir_.file("dangling"));

    // An existing folder at the destination is replaced by the file.
    EXPECT_TRUE(copyItemto(dir_.file("new"), dir_.file("old-folder")));
    EXPECT_EQ(read_file(dir_.file("old-folder")), "new");
    // A dangling link at the destination is replaced by a regular file rather than followed, so
    // its target "gone" is never created.
    EXPECT_TRUE(copyItemto(dir_.file("new"), dir_.file("dangling")));
    EXPECT_FALSE(std::filesystem::is_symlink(dir_.file("dangling")));
    EXPECT_EQ(read_file(dir_.file("dangling")), "new");
    EXPECT_FALSE(std::filesystem::exists(dir_.file("gone")));
}

TEST_F(CopyItemTest, FollowsALinkedSource) {
    write_file(dir_.file("real"), "real");
    std::filesystem::create_symlink(dir_.file("real"), dir_.file("source-link"));
    ASSERT_TRUE(copyItemto(dir_.file("source-link"), dir_.file("copy")));
    EXPECT_FALSE(std::filesystem::is_symlink(dir_.file("copy")));
    EXPECT_EQ(read_file(dir_.file("copy")), "real");
}

TEST_F(CopyItemTest, FailsForAMissingSource) {
    EXPECT_FALSE(copyItemto(dir_.file("missing"), dir_.file("copy")));
}

}  // namespace
