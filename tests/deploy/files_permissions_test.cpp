// The check that a package's bundles still carry executable programs, on real folders.
#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "deployer_step_fixture.h"

namespace qnsdk::installer {
namespace {

// A file below the package folder; mode 0755 makes it executable.
struct Entry {
    std::string path;
    // The permission bits applied with chmod after the file is written; 0644 has no execute bit.
    mode_t mode;
};

// One package layout: the files and empty folders to create, and the two flags expected from the
// check.
struct PermissionCase {
    const char* name;
    std::vector<Entry> files;
    std::vector<std::string> folders;
    bool bundle_found;
    bool executable_found;
};

class FilesPermissionsTest : public DeployerStepTest,
                             public ::testing::WithParamInterface<PermissionCase> {};

TEST_P(FilesPermissionsTest, FindsBundlesAndTheirPrograms) {
    const PermissionCase& c = GetParam();
    const std::string package = path("package");
    // Made separately because some cases create no files at all.
    mkdir(package.c_str(), 0755);
    for (const auto& folder : c.folders) {
        // Writing a placeholder relies on write_file to create the folders; removing it then
        // leaves them empty.
        qn::test::write_file(package + "/" + folder + "/.keep", "");
        unlink((package + "/" + folder + "/.keep").c_str());
    }
    for (const auto& file : c.files) {
        qn::test::write_file(package + "/" + file.path, "#!/bin/sh\n");
        ASSERT_EQ(chmod((package + "/" + file.path).c_str(), file.mode), 0);
    }
    // Both flags start false, so each one stays false unless the check sets it.
    bool bundle_found = false;
    bool executable_found = false;
    deployer_._check_files_permissions(Poco::File(package), bundle_found, executable_found);
    EXPECT_EQ(bundle_found, c.bundle_found);
    EXPECT_EQ(executable_found, c.executable_found);
}

// In these cases a folder ending in .app or .prefPane with an executable under Contents/MacOS sets
// both flags. An empty MacOS folder or a 0644 program sets only bundle_found. No MacOS folder, a
// program outside a bundle, or a plain file named like a bundle sets neither.
INSTANTIATE_TEST_SUITE_P(
    Packages, FilesPermissionsTest,
    ::testing::Values(
        PermissionCase{"AppWithProgram",
                       {{"Sentrel/Sentrel.app/Contents/MacOS/Sentrel", 0755}},
                       {},
                       true,
                       true},
        PermissionCase{"PrefPaneWithProgram",
                       {{"Sentrel.prefPane/Contents/MacOS/pane", 0755}},
                       {},
                       true,
                       true},
        PermissionCase{"EmptyMacOsFolder", {}, {"Sentrel/Sentrel.app/Contents/MacOS"}, true, false},
        PermissionCase{"ProgramThatLostItsExecuteBits",
                       {{"Sentrel/Sentrel.app/Contents/MacOS/Sentrel", 0644}},
                       {},
                       true,
                       false},
        PermissionCase{"BundleWithoutMacOsFolder",
                       {{"Sentrel/Sentrel.app/Contents/Info.plist", 0644}},
                       {},
                       false,
                       false},
        PermissionCase{"ProgramOutsideAnyBundle", {{"Sentrel/bin/tool", 0755}}, {}, false, false},
        PermissionCase{
            "PlainFileNamedLikeABundle", {{"Sentrel/Sentrel.app", 0755}}, {}, false, false},
        PermissionCase{"NoBundleAtAll", {{"Sentrel/Plugin/plugin.cfg", 0644}}, {}, false, false}),
    [](const ::testing::TestParamInfo<PermissionCase>& param_info) {
        // Each case's name becomes the suffix of its generated test name.
        return std::string(param_info.param.name);
    });

TEST_F(DeployerStepTest, MissingPackageFolderFindsNothing) {
    bool bundle_found = false;
    bool executable_found = false;
    // A folder that doesn't exist leaves both flags false instead of failing.
    deployer_._check_files_permissions(Poco::File(path("nowhere")), bundle_found, executable_found);
    EXPECT_FALSE(bundle_found || executable_found);
}

}  // namespace
}  // namespace qnsdk::installer
