// The machine's plugin.cfg across installs from package zips on disk: the package's copy is
// kept only on a first install; afterwards the old registry comes back with the installed
// version counted.
#include <map>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "deploy_fixture.h"
#include "support/temp_dir.h"

namespace qn::e2e {
namespace {

using ::testing::ElementsAre;

// One install: the version asked for and the versions the package's plugin.cfg lists (empty:
// the asked version).
struct InstallStep {
    std::string version;
    std::vector<std::string> package_registry;
};

struct MergeCase {
    const char* name;
    std::string old_registry;  // plugin.cfg before the first step; empty: none
    std::vector<InstallStep> steps;
    std::map<std::string, int> versions_after;
    bool keeps_last_package_file;
};

class RegistryMergeTest : public DeployTest, public ::testing::WithParamInterface<MergeCase> {
protected:
    // Installs the step's package from a zip; answers the package's own plugin.cfg.
    std::string install(const InstallStep& step, size_t index) {
        auto options = package_options(step.version);
        options.registry_versions = step.package_registry;
        const std::string name = "package" + std::to_string(index);
        const std::string zip = make_package_zip(options, name);
        auto xml = base_xml();
        xml.data_source(zip);
        auto result =
            run_helper(write_config(xml, options, sandbox_.file(name + ".xml")), {}, step.version);
        EXPECT_THAT(result.event_lines(), ElementsAre(kStarting, kInstalling, kInstalled, kStopped))
            << step.version << "\n"
            << result.out;
        return qn::test::read_file(sandbox_.file(name + "/Sentrel/Plugin/plugin.cfg"));
    }
};

TEST_P(RegistryMergeTest, LeavesTheExpectedVersions) {
    const MergeCase& c = GetParam();
    if (!c.old_registry.empty()) {
        qn::test::write_file(plugin_cfg(), c.old_registry);
    }
    std::string package_file;
    for (size_t i = 0; i < c.steps.size(); ++i) {
        package_file = install(c.steps[i], i);
    }
    if (c.keeps_last_package_file) {
        EXPECT_EQ(qn::test::read_file(plugin_cfg()), package_file);
    }
    EXPECT_EQ(registered_versions(plugin_cfg()), c.versions_after);
}

INSTANTIATE_TEST_SUITE_P(
    Installs, RegistryMergeTest,
    ::testing::Values(
        MergeCase{"FirstInstallKeepsThePackageFile", "", {{"1.0.0", {}}}, {{"1.0.0", 1}}, true},
        MergeCase{"SecondVersionIsAdded",
                  "",
                  {{"1.0.0", {}}, {"2.0.0", {}}},
                  {{"1.0.0", 1}, {"2.0.0", 1}},
                  false},
        MergeCase{"SameVersionAgainRaisesItsCounter",
                  "",
                  {{"1.0.0", {}}, {"1.0.0", {}}},
                  {{"1.0.0", 2}},
                  false},
        MergeCase{"PackageWithoutTheVersionKeepsTheOldFile",
                  "",
                  {{"1.0.0", {}}, {"1.0.0", {"3.0.0"}}},
                  {{"1.0.0", 1}},
                  false},
        MergeCase{"VersionInNeitherFileTakesThePackagesSingleVersion",
                  "",
                  {{"1.0.0", {}}, {"2.0.0", {"3.0.0"}}},
                  {{"1.0.0", 1}, {"2.0.0", 1}},
                  false},
        // An old file that cannot be read cannot be merged: the package's copy stays.
        MergeCase{"UnreadableOldFileGivesWayToThePackageFile",
                  "<plugin><versions><version id=\"0.1\">",
                  {{"1.0.0", {}}},
                  {{"1.0.0", 1}},
                  true}),
    [](const ::testing::TestParamInfo<MergeCase>& param_info) {
        return std::string(param_info.param.name);
    });

}  // namespace
}  // namespace qn::e2e
