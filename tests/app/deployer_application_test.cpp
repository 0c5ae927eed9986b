/*
 * Tests how DeployerApplication reads its command line: the upgrade, self-upgrade and silent flags
 * against a table of option values, and where the default configuration file is looked for. Each
 * case builds a fresh application with the required app, user and version options and then calls
 * init.
 */
#include "app/deployer_application.h"

#include <filesystem>
#include <string>
#include <vector>

#include <Poco/AutoPtr.h>
#include <gtest/gtest.h>

namespace qnsdk::installer {
namespace {

// Only makes build_config_path public, so the tests can call it.
class InspectableApplication : public DeployerApplication {
public:
    using DeployerApplication::build_config_path;
};

struct OptionCase {
    std::vector<std::string> options;
    bool upgrade;
    bool self_upgrade;
    bool silent;
};

class ApplicationOptionsTest : public ::testing::TestWithParam<OptionCase> {};

TEST_P(ApplicationOptionsTest, FlagsFollowTheExactValues) {
    const OptionCase& c = GetParam();
    std::vector<std::string> args{"/opt/helper/quillon-snt-service-setup", "--appid=a",
                                  "--userid=u", "--appver=1"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    Poco::AutoPtr<InspectableApplication> application = new InspectableApplication;
    application->init(args);
    EXPECT_EQ(application->upgrade(), c.upgrade);
    EXPECT_EQ(application->self_upgrade(), c.self_upgrade);
    EXPECT_EQ(application->silent(), c.silent);
}

// Only exact values count: "Self" gives an upgrade but not a self-upgrade, "yes" is not silent,
// and the short forms -r and -s take the same values as the long ones.
INSTANTIATE_TEST_SUITE_P(Table, ApplicationOptionsTest,
                         ::testing::Values(OptionCase{{}, false, false, false},
                                           OptionCase{{"--upgrade=self"}, true, true, false},
                                           OptionCase{{"--upgrade=normal"}, true, false, false},
                                           OptionCase{{"--upgrade=Self"}, true, false, false},
                                           OptionCase{{"--silent=true"}, false, false, true},
                                           OptionCase{{"--silent=yes"}, false, false, false},
                                           OptionCase{{"-rself", "-strue"}, true, true, true}));

TEST(ApplicationConfigPathTest, DefaultConfigurationSitsNextToTheCommand) {
    const std::pair<std::string, std::string> cases[] = {
        {"/opt/helper/quillon-snt-service-setup", "/opt/helper/deployer.xml"},
        // A relative command is taken from the working directory.
        {"./quillon-snt-service-setup", std::filesystem::current_path().string() + "/deployer.xml"},
    };
    // Each expected path is the command's directory joined with deployer.xml.
    for (const auto& [command, expected] : cases) {
        // A fresh application per case keeps one init's state from reaching the next.
        Poco::AutoPtr<InspectableApplication> application = new InspectableApplication;
        application->init({command, "--appid=a", "--userid=u", "--appver=1"});
        EXPECT_EQ(application->build_config_path(), expected) << command;
    }
}

}  // namespace
}  // namespace qnsdk::installer
