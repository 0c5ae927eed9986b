/*
 * Tests CommandsInterpreter::copy_files, which copies the entries of a FilesMap from a package
 * folder into an install folder. Each test prepares files under the fixture's folder, runs the
 * copy, and checks the resulting files, permission bits and the lines returned by events(). TMPDIR
 * points at a folder of the test during each test, so the merge test can see that temporary files
 * are removed; TearDown restores the old value.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "interpreter_fixture.h"
#include "system/commands_interpreter.h"

namespace {

using qn::test::read_file;
using qn::test::write_file;
using qnsdk::installer::CommandsInterpreter;
using qnsdk::installer::DestinationFileInfo;
using qnsdk::installer::FilesMap;

// Compared as a whole line, so any change to the text of this event fails the tests that expect
// it.
constexpr const char kCopyFailedLine[] = "event.error[14]:could not copy files to destination.";

// Returns only the permission bits (07777 masks off the file type), or 0 when stat fails, so a
// missing file compares as mode 0.
mode_t mode_of(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

class CopyFilesTest : public qn::test::InterpreterTest {
protected:
    void SetUp() override {
        InterpreterTest::SetUp();
        // Temporary files of the operation land here, so the test can see they are cleaned up.
        const char* tmpdir = std::getenv("TMPDIR");
        // An unset TMPDIR is saved as empty, so TearDown unsets it again instead of leaving it
        // pointing at this test's folder.
        saved_tmpdir_ = tmpdir ? tmpdir : "";
        std::filesystem::create_directories(temp_);
        setenv("TMPDIR", temp_.c_str(), 1);
    }
    void TearDown() override {
        if (saved_tmpdir_.empty()) {
            unsetenv("TMPDIR");
        } else {
            setenv("TMPDIR", saved_tmpdir_.c_str(), 1);
        }
        InterpreterTest::TearDown();
    }

    bool copy(const FilesMap& files, int* code = nullptr) {
        return CommandsInterpreter::copy_files(files, package_, install_, code);
    }
    void write_bundle(const std::string& path, const std::string& version) {
        write_file(path + "/Contents/Info.plist",
                   "<plist><dict><key>CFBundleVersion</key><string>" + version +
                       "</string></dict></plist>");
    }

    std::string package_ = dir_.file("package");
    // The trailing slash lets tests append relative names directly, as in install_ + "conf.xml".
    std::string install_ = dir_.file("install/");
    std::string temp_ = dir_.file("tmp");
    std::string saved_tmpdir_;
};

TEST_F(CopyFilesTest, EmptyMapFailsWithoutTouchingTheDisk) {
    EXPECT_FALSE(copy({}));
    EXPECT_FALSE(std::filesystem::exists(install_));
    EXPECT_TRUE(events().empty());
}

TEST_F(CopyFilesTest, CopiesToANewTargetCreatingItsFolders) {
    write_file(package_ + "/a/file.txt", "new");
    DestinationFileInfo info;
    info.destination = "/deep/er/file.txt";
    info.upgrade_version = "1";
    info.version = "1.0";
    info.merge = true;
    ASSERT_TRUE(copy({{"/a/file.txt", info}}));
    // The destination's leading slash is not taken as the filesystem root: "/deep/er/file.txt"
    // must land at install_ + "deep/er/file.txt", with both folders created.
    EXPECT_EQ(read_file(install_ + "deep/er/file.txt"), "new");
}

struct VersionCase {
    const char* name;
    std::string upgrade_version;
    std::string package_version;
    bool replaced;
};

class CopyFilesVersionTest : public CopyFilesTest,
                             public ::testing::WithParamInterface<VersionCase> {};

TEST_P(CopyFilesVersionTest, SkipsANewerInstalledItemOnlyWhenAsked) {
    write_bundle(package_ + "/Product.app", "1.5");
    write_bundle(install_ + "Product.app", "1.7");
    DestinationFileInfo info;
    info.destination = "Product.app";
    info.upgrade_version = GetParam().upgrade_version;
    info.version = GetParam().package_version;
    ASSERT_TRUE(copy({{"Product.app", info}}));
    // Replacement is detected by finding the package's "1.5" in the installed Info.plist, which
    // was "1.7" before.
    const bool replaced =
        read_file(install_ + "Product.app/Contents/Info.plist").find("1.5") != std::string::npos;
    EXPECT_EQ(replaced, GetParam().replaced);
}

INSTANTIATE_TEST_SUITE_P(Versions, CopyFilesVersionTest,
                         ::testing::Values(VersionCase{"InstalledNewer", "yes", "1.5", false},
                                           VersionCase{"NoUpgradeVersion", "", "1.5", true},
                                           VersionCase{"NoPackageVersion", "yes", "", true},
                                           VersionCase{"PackageNewer", "yes", "1.9", true}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(CopyFilesTest, MergesTheInstalledFileAndCleansUp) {
    write_file(package_ + "/conf.xml",
               "<root><config><data_source appid=\"A\" priority=\"0\">a</data_source>"
               "</config></root>");
    write_file(install_ + "conf.xml",
               "<root><config><data_source appid=\"B\" priority=\"5\">b</data_source>"
               "</config></root>");
    DestinationFileInfo info;
    info.destination = "conf.xml";
    info.merge = true;
    ASSERT_TRUE(copy({{"conf.xml", info}}));
    const std::string result = read_file(install_ + "conf.xml");
    // Expects the installed entry for B to survive the merge with its priority changed from 5 to
    // 1, and TMPDIR to be empty afterwards.
    EXPECT_NE(result.find("<data_source appid=\"B\" priority=\"1\">b</data_source>"),
              std::string::npos)
        << result;
    EXPECT_TRUE(std::filesystem::is_empty(temp_));
}

TEST_F(CopyFilesTest, UnmergeableFilesAreCopiedAsTheyAre) {
    write_file(package_ + "/conf.xml", "<root/>");
    write_file(install_ + "conf.xml", "not xml");
    DestinationFileInfo info;
    info.destination = "conf.xml";
    info.merge = true;
    ASSERT_TRUE(copy({{"conf.xml", info}}));
    EXPECT_EQ(read_file(install_ + "conf.xml"), "<root/>");
}

TEST_F(CopyFilesTest, MakesExecutablesRunnableButNotWorldWritable) {
    write_file(package_ + "/bin/tool", "#!/bin/sh\n");
    write_file(install_ + "bin/helper", "#!/bin/sh\n");
    chmod((package_ + "/bin/tool").c_str(), 0600);
    chmod((install_ + "bin/helper").c_str(), 0600);
    DestinationFileInfo info;
    info.destination = "bin/tool";
    info.executable = true;
    // The missing entry checks that an absent path in executables causes neither a failure nor an
    // event.
    info.executables = {install_ + "bin/helper", install_ + "bin/missing"};
    ASSERT_TRUE(copy({{"bin/tool", info}}));
    EXPECT_EQ(mode_of(install_ + "bin/tool") & 0100, 0100u);
    EXPECT_EQ(mode_of(install_ + "bin/helper"), 0755u);
    EXPECT_TRUE(events().empty());
}

TEST_F(CopyFilesTest, MissingSourceStopsWithTheCopyEvent) {
    write_file(package_ + "/b", "b");
    DestinationFileInfo info;
    info.destination = "a";
    FilesMap files{{"a", info}, {"b", info}};
    files["b"].destination = "b";
    int code = -1;
    // Expects the failure on "a" to end the run before "b" is copied and to leave code at -1.
    EXPECT_FALSE(copy(files, &code));
    EXPECT_EQ(code, -1);
    EXPECT_EQ(events(), std::vector<std::string>{kCopyFailedLine});
    EXPECT_FALSE(std::filesystem::exists(install_ + "b"));
}

TEST_F(CopyFilesTest, LibraryErrorsStopWithTheirCode) {
    write_file(package_ + "/a", "a");
    // A regular file named blocker sits where the destination needs a folder, so creating
    // blocker/sub must fail.
    write_file(install_ + "blocker", "a file where a folder should be");
    DestinationFileInfo info;
    info.destination = "blocker/sub/a";
    // The library's own code (often 0) replaces whatever the caller had there.
    constexpr int kUntouched = -12345;
    int code = kUntouched;
    EXPECT_FALSE(copy({{"a", info}}, &code));
    EXPECT_NE(code, kUntouched);
    // Repeated with a null code pointer, which the failure path must accept.
    EXPECT_FALSE(copy({{"a", info}}, nullptr));
}

}  // namespace
