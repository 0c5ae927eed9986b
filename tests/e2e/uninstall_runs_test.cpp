// Uninstall mode of the real helper on a machine with the product installed: lowering a shared
// version's counter, removing one version, removing the whole product, and refusing without a
// registry. Everything runs in a private copy of the root.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "restart_uninstall_fixture.h"

namespace qn::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The helper reports an uninstall with the same status 6 text it uses for an install. The
// fixture's uninstall() expects this line on every run, including runs that remove nothing.
constexpr const char kUninstalledLine[] = "event.status[6]:installed successfully.";

// Tests use this only for paths under the install path, read straight after the run. Machine-wide
// paths are checked through present_paths instead.
bool exists(const std::string& path) {
    return std::filesystem::exists(path);
}

class UninstallRunTest : public RestartUninstallFixture {
protected:
    // Runs with the fixture's default app version 1.0. The checks are EXPECTs, not ASSERTs, so a
    // wrong exit status or wrong event lines still let the test go on to compare the file system.
    ProcessResult uninstall(const std::string& selector, SandboxOptions options = {}) {
        ProcessResult result = run_helper({"--uninstall=" + selector}, options);
        EXPECT_EQ(result.exit_status, 0) << result.err;
        // Uninstall reports the installed status whatever happened.
        EXPECT_THAT(result.event_lines(),
                    ElementsAre(kStartingLine, kUninstalledLine, kStoppedLine));
        return result;
    }

    // Every product path, the install path and the bystanders.
    std::set<std::string> untouched_machine() const {
        std::vector<std::string> paths = product_machine_paths();
        const std::vector<std::string> bystanders = bystander_paths();
        paths.insert(paths.end(), bystanders.begin(), bystanders.end());
        paths.push_back(install_path());
        // The set ignores order and duplicates. Comparing it with present_paths fails both on a
        // product or bystander path that went missing and on any extra path that showed up.
        return {paths.begin(), paths.end()};
    }
};

TEST_F(UninstallRunTest, SharedVersionOnlyLosesOneInstallation) {
    install_versions({{"1.0", 2}});
    const ProcessResult result = uninstall("1.0");

    EXPECT_EQ(registered_versions(), (std::map<std::string, std::string>{{"1.0", "1"}}));
    EXPECT_TRUE(exists(version_folder("1.0")));
    EXPECT_EQ(present_paths(result), untouched_machine());
    EXPECT_THAT(standin_commands(), IsEmpty());
    EXPECT_TRUE(logged("[-] uninstall()"));
}

// Both versions have counter 1. Removing 1.0 drops its entry and folder, but 2.0 keeps the product
// in place. The services are unloaded, then loaded again, daemon before agent each time.
TEST_F(UninstallRunTest, LastInstallationOfOneVersionRemovesItAndRestartsTheServices) {
    install_versions({{"1.0", 1}, {"2.0", 1}});
    const ProcessResult result = uninstall("1.0");

    EXPECT_EQ(registered_versions(), (std::map<std::string, std::string>{{"2.0", "1"}}));
    EXPECT_FALSE(exists(version_folder("1.0")));
    EXPECT_TRUE(exists(version_folder("2.0")));
    EXPECT_EQ(present_paths(result), untouched_machine());
    EXPECT_THAT(standin_commands(), ElementsAre(daemon_command("unload"), agent_command("unload"),
                                                daemon_command("load"), agent_command("load")));
    EXPECT_TRUE(logged("[-] uninstall() rc = TRUE"));
}

// A version id from plugin.cfg that names no folder of its own (a parent reference, or nothing)
// must not turn the version's removal into the removal of the folders above it.
struct VersionIdCase {
    const char* name;
    const char* id;
};

void PrintTo(const VersionIdCase& c, std::ostream* out) {
    *out << c.name;
}

class VersionIdTest : public UninstallRunTest,
                      public ::testing::WithParamInterface<VersionIdCase> {};

TEST_P(VersionIdTest, ThatIsNoFolderNameRemovesNoFolder) {
    const std::string id = GetParam().id;
    install_versions({{id, 1}, {"2.0", 1}});
    // The odd id is also passed as the app version, so the helper runs as the very version it is
    // asked to remove.
    const ProcessResult result = run_helper({"--uninstall=" + id}, {}, id);

    EXPECT_TRUE(exists(version_folder("2.0")));
    EXPECT_EQ(registered_versions(), (std::map<std::string, std::string>{{"2.0", "1"}}));
    EXPECT_EQ(present_paths(result), untouched_machine());
    // The helper's failed-uninstall log line. All that may change is that plugin.cfg then lists
    // only 2.0.
    EXPECT_TRUE(logged("[-] uninstall rc = FALSE"));
}

// Each id resolves to the folder that holds the versions or to the folder above it, never to a
// folder of its own.
INSTANTIATE_TEST_SUITE_P(Uninstall, VersionIdTest,
                         ::testing::Values(VersionIdCase{"ParentFolder", ".."},
                                           VersionIdCase{"PluginFolder", "."},
                                           VersionIdCase{"ParentThroughSlash", "2.0/.."}),
                         case_name<VersionIdCase>);

// A registry that does not know the version (or cannot tell) leaves everything as it was.
struct UnknownVersionCase {
    const char* name;
    const char* registry;  // plugin.cfg's text; null: no plugin.cfg
};

void PrintTo(const UnknownVersionCase& c, std::ostream* out) {
    *out << c.name;
}

class UnknownVersionTest : public UninstallRunTest,
                           public ::testing::WithParamInterface<UnknownVersionCase> {};

TEST_P(UnknownVersionTest, RemovesNothing) {
    const UnknownVersionCase& c = GetParam();
    // Without a registry text, plugin.cfg stays absent. Otherwise the text is written as given,
    // and the test later demands the same bytes back.
    if (c.registry) {
        write_file(registry_path(), c.registry);
    }
    const ProcessResult result = uninstall("1.0");

    EXPECT_EQ(present_paths(result), untouched_machine());
    // The helper neither creates a missing plugin.cfg nor deletes or rewrites one it cannot use.
    EXPECT_EQ(exists(registry_path()), c.registry != nullptr);
    if (c.registry) {
        EXPECT_EQ(read_file(registry_path()), c.registry);
    }
    EXPECT_THAT(standin_commands(), IsEmpty());
    EXPECT_TRUE(logged("r_version_to_be_removed is NULL!"));
    // The uninstall end line must not appear, which shows the helper stops before it removes
    // anything.
    EXPECT_FALSE(logged("[-] uninstall()"));
}

// UnreadableRegistry is cut off in the middle of its XML. OtherVersionOnly is well formed but
// knows only 2.0.
INSTANTIATE_TEST_SUITE_P(
    Uninstall, UnknownVersionTest,
    ::testing::Values(
        UnknownVersionCase{"NoRegistry", nullptr},
        UnknownVersionCase{"OtherVersionOnly",
                           "<plugin><versions><version id=\"2.0\" src=\"Plugin/2.0\">"
                           "<installcounter>1</installcounter></version></versions></plugin>\n"},
        UnknownVersionCase{"UnreadableRegistry", "<plugin><versions><version id=\"1.0\">"}),
    case_name<UnknownVersionCase>);

// A product path that is a link to a folder elsewhere: the link goes, the folder it points to
// and its content stay.
TEST_F(UninstallRunTest, LinkedProductPathLosesOnlyTheLink) {
    install_versions({{"1.0", 1}});
    // The application bundle, the preference pane and the support folder are each replaced by a
    // link before the run.
    const std::vector<std::string> linked = {"/Applications/Sentrel.app",
                                             "/Library/PreferencePanes/Sentrel.prefPane",
                                             user_support_folder()};
    SandboxOptions options;
    for (size_t i = 0; i < linked.size(); ++i) {
        const std::string target = "/Volumes/Data/folder" + std::to_string(i);
        // Each step is chained with && so that any failure ends the preparation with status 95.
        // The link target holds a file named keep.
        options.prepare += "rm -rf '" + linked[i] + "' && mkdir -p " + target + " && touch " +
                           target + "/keep && ln -s " + target + " '" + linked[i] +
                           "' || exit 95\n";
        // Prints a "present" line only while keep still exists; the test expects present_paths to
        // report that file.
        options.inspect += "[ -e " + target + "/keep ] && echo 'present " + target + "/keep'\n";
    }
    const ProcessResult result = uninstall("1.0", options);

    const std::set<std::string> present = present_paths(result);
    for (size_t i = 0; i < linked.size(); ++i) {
        // The link itself must be gone, while the file inside the folder it pointed to must
        // remain.
        EXPECT_EQ(present.count(linked[i]), 0u) << linked[i];
        EXPECT_EQ(present.count("/Volumes/Data/folder" + std::to_string(i) + "/keep"), 1u)
            << linked[i];
    }
}

struct ProductRemovalCase {
    const char* name;
    // When this is empty, install_versions is skipped, so the helper finds no plugin.cfg.
    RegistryVersions registry;  // empty: no plugin.cfg
    const char* selector;
    // False unsets HOME for the helper, which then cannot locate the user's support folder.
    bool home_set;
};

void PrintTo(const ProductRemovalCase& c, std::ostream* out) {
    *out << c.name;
}

class ProductRemovalTest : public UninstallRunTest,
                           public ::testing::WithParamInterface<ProductRemovalCase> {};

TEST_P(ProductRemovalTest, RemovesEveryPartOfTheProductAndNothingElse) {
    const ProductRemovalCase& c = GetParam();
    if (!c.registry.empty()) {
        install_versions(c.registry);
    }
    SandboxOptions options;
    if (!c.home_set) {
        options.env_unset.push_back("HOME");
    }
    const ProcessResult result = uninstall(c.selector, options);

    const std::vector<std::string> bystanders = bystander_paths();
    std::set<std::string> expected(bystanders.begin(), bystanders.end());
    if (!c.home_set) {
        expected.insert(user_support_folder());
    }
    EXPECT_EQ(present_paths(result), expected);
    EXPECT_FALSE(exists(install_path()));
    const std::string helpers = "/Library/LaunchDaemons/com.quillon.";
    EXPECT_THAT(
        standin_commands(),
        ElementsAre(daemon_command("unload"), agent_command("unload"),
                    daemon_command("unload", helpers + "vm-detector-microservice.plist"),
                    daemon_command("unload", helpers + "process-scanner-microservice.plist"),
                    daemon_command("unload", helpers + "internal-updater-microservice.plist")));
    EXPECT_TRUE(logged("[-] uninstall()"));
    // The helper logs this notice exactly when HOME is unset, matching the support folder that is
    // left in place.
    EXPECT_EQ(logged("~/Library/Application Support/Quillon/ folder will not be removed if it "
                     "exists"),
              !c.home_set);
}

// Selector "all" removes the product even with no registry or with a counter of 3. Selector "1.0"
// does so only because 1.0 is the last version and its counter is 1.
INSTANTIATE_TEST_SUITE_P(
    Uninstall, ProductRemovalTest,
    ::testing::Values(ProductRemovalCase{"OnlyVersion", {{"1.0", 1}}, "1.0", true},
                      ProductRemovalCase{"AllWithoutRegistry", {}, "all", true},
                      ProductRemovalCase{"AllWhateverTheCounters", {{"1.0", 3}}, "all", true},
                      ProductRemovalCase{"HomeUnset", {{"1.0", 1}}, "1.0", false}),
    case_name<ProductRemovalCase>);

}  // namespace
}  // namespace qn::test
