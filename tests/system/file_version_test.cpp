/*
 * Checks get_file_version on two kinds of input. For a folder it reads CFBundleVersion from
 * Contents/Info.plist, and for an executable it runs the file with --version and reduces the
 * output to one number. Bundle and tool names hold quotes, backslashes and $(...), so each path
 * must reach the reader or the command unchanged. A missing key, a failing tool or an unusable
 * file yields an empty string.
 */
#include "system/file_version.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "support/temp_dir.h"

namespace {

using qn::test::TempDir;
using qn::test::write_file;

std::string info_plist(const std::string& entries) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n" +
           entries + "</dict>\n</plist>\n";
}

struct BundleCase {
    const char* name;
    std::string plist;  // empty: no Contents/Info.plist
    std::string expected;
};

class BundleVersionTest : public ::testing::TestWithParam<BundleCase> {};

TEST_P(BundleVersionTest, ReadsTheBundleInformation) {
    TempDir dir;
    // The .app folder starts empty and write_file creates Contents when a plist is written, so the
    // NoInfoPlist case leaves a bare bundle.
    const std::string bundle = dir.file("Pro\\duct \"x\" $(y).app");
    ASSERT_EQ(mkdir(bundle.c_str(), 0755), 0);
    if (!GetParam().plist.empty()) {
        write_file(bundle + "/Contents/Info.plist", GetParam().plist);
    }
    EXPECT_EQ(get_file_version(bundle), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Bundles, BundleVersionTest,
    ::testing::Values(
        BundleCase{"Version",
                   info_plist("<key>CFBundleName</key><string>P</string>\n"
                              "<key>CFBundleVersion</key><string>4.1.0.12</string>\n"),
                   "4.1.0.12"},
        BundleCase{"NoVersionKey", info_plist("<key>CFBundleName</key><string>P</string>\n"), ""},
        BundleCase{"NotParseable", "<plist><dict>", ""}, BundleCase{"NoInfoPlist", "", ""}),
    [](const auto& test) { return std::string(test.param.name); });

struct ToolCase {
    const char* name;
    std::string script;  // body of a shell script run with --version
    std::string expected;
};

class ToolVersionTest : public ::testing::TestWithParam<ToolCase> {};

TEST_P(ToolVersionTest, SumsTheNumbersBeforeTheColon) {
    TempDir dir;
    const std::string tool = dir.file("tool with 'quotes' and $(blanks)");
    // The script exits 3 unless its first argument is exactly --version, so no case can produce
    // output without that argument.
    write_file(tool, "#!/bin/sh\n[ \"$1\" = --version ] || exit 3\n" + GetParam().script);
    ASSERT_EQ(chmod(tool.c_str(), 0755), 0);
    EXPECT_EQ(get_file_version(tool), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Tools, ToolVersionTest,
    ::testing::Values(ToolCase{"FourNumbers", "echo '4.1.0.12: build'\n", "17"},
                      ToolCase{"PartsTrimmed", "echo ' 1 . 2 . 3 . 4 : x'\n", "10"},
                      ToolCase{"ThreeNumbers", "echo '1.2.3: build'\n", "0"},
                      ToolCase{"NotANumber", "echo '1.2.x.4: build'\n", "0"},
                      ToolCase{"NoColon", "echo '4.1.0.12 build'\n", ""},
                      ToolCase{"StderrIgnored", "echo '1.1.1.1: x' >&2\n", ""},
                      ToolCase{"ToolFails", "echo '1.1.1.1: x'\nexit 1\n", ""}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(FileVersion, EmptyForMissingAndNonExecutableFiles) {
    TempDir dir;
    // This script gets no chmod, so it is not executable and yields "". A missing file and a plain
    // folder also yield "".
    write_file(dir.file("data"), "#!/bin/sh\necho '1.1.1.1: x'\n");
    EXPECT_EQ(get_file_version(dir.file("data")), "");
    EXPECT_EQ(get_file_version(dir.file("missing")), "");
    EXPECT_EQ(get_file_version(dir.path()), "");
}

}  // namespace
