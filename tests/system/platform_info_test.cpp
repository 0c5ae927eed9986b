/*
 * Tests the platform queries: product version and build read from a settable SystemVersion.plist
 * path, machine architecture, GUID and UUID forms, a two-character key from an injectable kernel
 * release, path joining, Poco file checks and the log folder. Tests that swap a source restore it
 * in TearDown so later tests see the default.
 */
#include <gtest/gtest.h>

#include <Poco/File.h>

#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/temp_dir.h"
#include "system/platform_info.h"
#include "system/platform_serial.h"
#include "system/uuid_helper.h"

namespace {

using namespace qnsdk::installer;
using qn::test::TempDir;
using qn::test::write_file;

std::string plist(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n" + body +
           "</dict>\n</plist>\n";
}

struct VersionFileCase {
    std::string name;
    std::string content;  // empty: no file at all
    std::string version;
    std::string build;
};

// Keeps test names short and stable.
void PrintTo(const VersionFileCase& value, std::ostream* out) {
    *out << value.name;
}

class PlatformVersion : public ::testing::TestWithParam<VersionFileCase> {
protected:
    void TearDown() override {
        // Restores the default path that set_system_version_file replaced, so other tests read the
        // real file.
        set_system_version_file("/System/Library/CoreServices/SystemVersion.plist");
    }
    TempDir dir;
};

TEST_P(PlatformVersion, ReadsTheKeysOfTheVersionFile) {
    const std::string path = dir.file("SystemVersion.plist");
    if (!GetParam().content.empty()) {
        write_file(path, GetParam().content);
    }
    set_system_version_file(path);
    // Both outputs start non-empty so the test proves get_platform_version overwrites them, with
    // "" on every failure.
    std::string version = "stale";
    std::string build = "stale";
    get_platform_version(version, build);
    EXPECT_EQ(version, GetParam().version);
    EXPECT_EQ(build, GetParam().build);
}

// An empty <string/> gives an empty version, and a value after an empty <key/> goes to no key. A
// document cut off before its end leaves both outputs empty, even though the version string came
// before the break.
INSTANTIATE_TEST_SUITE_P(
    Files, PlatformVersion,
    ::testing::Values(
        VersionFileCase{"Both",
                        plist("<key>ProductBuildVersion</key><string>19H2</string>"
                              "<key>ProductName</key><string>Mac OS X</string>"
                              "<key>ProductVersion</key><string>10.15.7</string>"),
                        "10.15.7", "19H2"},
        VersionFileCase{"NoBuild", plist("<key>ProductVersion</key><string>10.12.6</string>"),
                        "10.12.6", ""},
        // A key keeps applying until the next key element.
        VersionFileCase{"KeyWithoutValue",
                        plist("<key>ProductVersion</key><integer>3</integer>"
                              "<string>10.9</string><key>Other</key><string>x</string>"),
                        "10.9", ""},
        VersionFileCase{"EmptyElements",
                        plist("<key>ProductVersion</key><string/><key/><string>y</string>"), "",
                        ""},
        VersionFileCase{"ParseError", "<plist><dict><key>ProductVersion</key><string>10.1</string>",
                        "", ""},
        VersionFileCase{"Missing", "", "", ""}),
    [](const ::testing::TestParamInfo<VersionFileCase>& test) { return test.param.name; });

TEST(PlatformArch, IsWhatUnamePrints) {
    // The output of uname -m ends in a newline that get_platform_arch's result lacks.
    const auto uname = qn::test::run_process("/usr/bin/uname", {"-m"});
    ASSERT_EQ(uname.exit_status, 0);
    const std::string arch = get_platform_arch();
    EXPECT_FALSE(arch.empty());
    EXPECT_EQ(arch + "\n", uname.out);
}

TEST(CreateGuid, StandardUpperCaseFormAndUnique) {
    // Eight, four, four, four and twelve upper-case hex digits, joined by hyphens.
    const std::regex form("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$");
    std::set<std::string> seen;
    constexpr int kCount = 200;  // GUIDs made; all must differ
    for (int i = 0; i < kCount; ++i) {
        const std::string guid = create_GUID();
        EXPECT_TRUE(std::regex_match(guid, form)) << guid;
        seen.insert(guid);
    }
    EXPECT_EQ(seen.size(), static_cast<size_t>(kCount));
}

TEST(UuidHelper, SerialExtendedToTwelveWithZeros) {
    uint64_t elapsed = UINT64_MAX;
    // The UUID must start with platform_serial_number and be padded with '0' to at least twelve
    // characters.
    const std::string uuid =
        qnsdk::util::UuidHelper::get_uuid(&elapsed, qnsdk::util::UUID_HELPER_COINIT_DEFAULT);
    const std::string serial = platform_serial_number();
    // The elapsed-time argument must be written. A null pointer is accepted and gives the same
    // UUID.
    EXPECT_NE(elapsed, UINT64_MAX);
    ASSERT_GE(uuid.size(), 12u);
    EXPECT_EQ(uuid.substr(0, serial.size()), serial);
    EXPECT_EQ(uuid.find_first_not_of('0', serial.size()), std::string::npos);
    EXPECT_EQ(qnsdk::util::UuidHelper::get_uuid(nullptr, qnsdk::util::UUID_HELPER_COINIT_DEFAULT),
              uuid);
}

struct KernelCase {
    std::string release;
    std::string key;  // expected output; "unset" when left as it was
};

// Keeps test names short and stable.
void PrintTo(const KernelCase& value, std::ostream* out) {
    *out << (value.release.empty() ? "empty" : value.release);
}

class KernelMajor : public ::testing::TestWithParam<KernelCase> {
protected:
    void TearDown() override { set_kernel_release_source(nullptr); }
};

TEST_P(KernelMajor, TwoCharacterLookup) {
    const std::string release = GetParam().release;
    // The injected source replaces the kernel release; TearDown passes nullptr to return to the
    // real one.
    set_kernel_release_source([release] { return release; });
    std::string key = "unset";
    get_os_friendly_name_impl(key);
    EXPECT_EQ(key, GetParam().key);
}

// Releases starting 10, 13 and 16 set the key to those two characters. "19.6.0", "9.8.0",
// "17.0.0", "1" and "" leave it as it was.
INSTANTIATE_TEST_SUITE_P(Releases, KernelMajor,
                         ::testing::Values(KernelCase{"10.8.0", "10"}, KernelCase{"13.4.0", "13"},
                                           KernelCase{"16.7.0", "16"},
                                           KernelCase{"19.6.0", "unset"},
                                           KernelCase{"9.8.0", "unset"},
                                           KernelCase{"17.0.0", "unset"}, KernelCase{"1", "unset"},
                                           KernelCase{"", "unset"}));

TEST(KernelMajorRunning, LinuxKernelSetsNoMacKey) {
    std::string key = "unset";
    get_os_friendly_name_impl(key);
    // On the machine running the test, the key is either left unset or one of the two-character
    // values "10" to "16".
    EXPECT_TRUE(key == "unset" || (key.size() == 2 && key >= "10" && key <= "16")) << key;
}

TEST(CombinePath, JoinsWithOneSeparator) {
    // Exactly one "/" goes between base and other, whether or not base ends in one; a trailing "/"
    // on other is kept.
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"/Library/Quillon/", "Sentrel/Plugin/plugin.cfg",
         "/Library/Quillon/Sentrel/Plugin/plugin.cfg"},
        {"/Library/Quillon", "Sentrel", "/Library/Quillon/Sentrel"},
        {"/tmp/data/", "Sentrel/", "/tmp/data/Sentrel/"},
        {"relative", "file.txt", "relative/file.txt"},
        {"/", "etc", "/etc"},
    };
    for (const auto& [base, other, joined] : cases) {
        EXPECT_EQ(combine_path(base, other), joined) << base << " + " << other;
    }
}

TEST(FileTests, AnswerWithoutThrowing) {
    TempDir dir;
    write_file(dir.file("file"), "x");
    EXPECT_TRUE(file_exists(Poco::File(dir.file("file"))));
    EXPECT_FALSE(is_directory(Poco::File(dir.file("file"))));
    EXPECT_TRUE(file_exists(Poco::File(dir.path())));
    EXPECT_TRUE(is_directory(Poco::File(dir.path())));
    EXPECT_FALSE(file_exists(Poco::File(dir.file("missing"))));
    EXPECT_FALSE(is_directory(Poco::File(dir.file("missing"))));
    // An empty path counts as no directory rather than throwing.
    EXPECT_FALSE(is_directory(Poco::File("")));
}

TEST(LogDirectory, CachesFolderThenQuillonLogsNotCreated) {
    const bool existed = Poco::File("/var/cache/Quillon/Logs").exists();
    // The log folder must be /var/cache/Quillon/Logs and reported as found. The global function
    // must return the same pair, and neither call may create the folder.
    const auto [path, found] = qnsdk::utils::GetLogDirectoryPath();
    EXPECT_TRUE(found);
    EXPECT_EQ(path, "/var/cache/Quillon/Logs");
    EXPECT_EQ(::GetLogDirectoryPath(), std::make_pair(path, found));
    EXPECT_EQ(Poco::File("/var/cache/Quillon/Logs").exists(), existed);
}

}  // namespace
