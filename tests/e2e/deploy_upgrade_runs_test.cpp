// Upgrade runs started the way an outside updater starts the helper: over a package already
// unpacked in a folder, with --upgrade, reporting to the update server given on the command
// line and leaving the deployment status in the package's updater registry.
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include <Poco/AutoPtr.h>
#include <Poco/DOM/DOMParser.h>
#include <Poco/DOM/Document.h>
#include <Poco/DOM/Element.h>
#include <Poco/DOM/NodeList.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "deploy_fixture.h"
#include "support/temp_dir.h"

namespace qn::e2e {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

constexpr const char kOldVersion[] = "1.0.0";
constexpr const char kNewVersion[] = "2.0.0";
constexpr const char kOtherApp[] = "{OTHER-APP}";
constexpr const char kPending[] = "pending";

// The registry sits inside the unpacked package folder, so each folder carries its own statuses.
std::string updater_registry(const std::string& package_folder) {
    return package_folder + "/Sentrel/upgrade.manifest.xml";
}

// Our application's entry and another one, both pending.
std::string updater_registry_document() {
    // Our entry carries the new version and priority 0. The other app has priority 1 and no
    // version. Tests check that only our status changes.
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config>\n") +
           "<data_source appid=\"" + kAppId + "\" installer_key=\"" + kInstallerKey + "\" env=\"" +
           kEnv + "\" priority=\"0\" version=\"" + kNewVersion +
           "\" status=\"pending\">https://updates.example.invalid/app</data_source>\n" +
           "<data_source appid=\"" + kOtherApp + "\" installer_key=\"" + kInstallerKey +
           "\" env=\"" + kEnv +
           "\" priority=\"1\" "
           "status=\"pending\">https://updates.example.invalid/other</data_source>\n"
           "</config>\n";
}

// appid to status of every data source of the registry.
std::map<std::string, std::string> statuses(const std::string& registry) {
    // Maps each data_source's appid to its status; a repeated appid keeps the last status.
    Poco::XML::DOMParser parser;
    Poco::AutoPtr<Poco::XML::Document> document = parser.parseString(qn::test::read_file(registry));
    Poco::AutoPtr<Poco::XML::NodeList> list = document->getElementsByTagName("data_source");
    std::map<std::string, std::string> result;
    for (unsigned long i = 0; i < list->length(); ++i) {
        auto* element = static_cast<Poco::XML::Element*>(list->item(i));
        result[element->getAttribute("appid")] = element->getAttribute("status");
    }
    return result;
}

// There is no update check and no GET because the package is already unpacked. The one server
// given by --omaha_server_url answers the environments query and receives every event.
std::vector<std::string> upgrade_requests() {
    return {"environments", "event 13/1",  "event 116/1", "event 117/1",
            "event 113/1",  "event 115/1", "event 121/1", "event 123/1",
            "event 118/1",  "event 120/1", "event 3/1"};
}

// server_ is a value member, so it is already running when each test body starts.
class UpgradeRunTest : public DeployTest {
protected:
    // An unpacked package with its updater registry, in the sandbox folder `name`.
    std::string make_update_folder(const qn::sample::SamplePackageOptions& options,
                                   const std::string& name) {
        const std::string folder = make_package_folder(options, name);
        // The registry is written after the package, into the folder the package occupies.
        qn::test::write_file(updater_registry(folder), updater_registry_document());
        return folder;
    }

    // What an outside updater passes besides the configuration.
    std::vector<std::string> updater_options(const std::string& upgrade) const {
        return {"--upgrade=" + upgrade, "--omaha_server_url=" + server_.omaha_url(),
                std::string("--installer_key=") + kInstallerKey, std::string("--env=") + kEnv};
    }

    qn::test::ProcessResult upgrade(const std::string& config, const std::string& mode = "normal",
                                    const qn::test::SandboxOptions& sandbox = {}) {
        // kNewVersion is passed as --appver for every upgrade run.
        return run_helper(config, updater_options(mode), kNewVersion, sandbox);
    }

    std::string config_for(const std::string& data_source,
                           const qn::sample::SamplePackageOptions& options,
                           const std::string& path = "") {
        auto xml = base_xml();
        xml.data_source(data_source);
        return write_config(xml, options, path);
    }

    // Only starting, installing, installed and stopped may appear: an upgrade prints no
    // connecting, download or progress lines.
    void expect_installed(const qn::test::ProcessResult& result) {
        EXPECT_EQ(result.exit_status, 0) << result.err;
        EXPECT_THAT(result.event_lines(), ElementsAre(kStarting, kInstalling, kInstalled, kStopped))
            << result.out;
        EXPECT_EQ(posted_error_code(), 0);
    }

    // Whether the stand-in was asked to load the property list of that name.
    bool service_was_loaded(const std::string& tool, const std::string& plist) const {
        // Looks for a call to the named tool whose command line holds " load " with spaces and the
        // plist name.
        for (const auto& call : sandbox_.standin_calls()) {
            const std::string line = call.command_line();
            if (call.name == tool && line.find(" load ") != std::string::npos &&
                line.find(plist) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    qn::test::UpdateServer server_;
};

// The old machine registry holds 1.0.0; the package brings 2.0.0.
struct UpgradeModeCase {
    const char* name;
    const char* mode;
    bool services_touched;
    std::map<std::string, int> versions_after;
};

class UpgradeModeTest : public UpgradeRunTest,
                        public ::testing::WithParamInterface<UpgradeModeCase> {};

TEST_P(UpgradeModeTest, InstallsFromTheFolderAndRecordsSuccess) {
    const UpgradeModeCase& c = GetParam();
    // The old package is written only to get its plugin.cfg, which is then copied into the install
    // folder to look like an install of 1.0.0.
    qn::sample::write_sample_package(sandbox_.file("installed"), package_options(kOldVersion));
    qn::test::write_file(plugin_cfg(),
                         qn::test::read_file(sandbox_.file("installed/Sentrel/Plugin/plugin.cfg")));
    const auto options = package_options(kNewVersion);
    const std::string folder = make_update_folder(options, "update");

    auto result = upgrade(config_for(folder, options), c.mode);

    expect_installed(result);
    EXPECT_THAT(describe_requests(server_.requests()), ElementsAreArray(upgrade_requests()));
    // The other app's entry stays pending; only our appid turns to success.
    EXPECT_EQ(statuses(updater_registry(folder)),
              (std::map<std::string, std::string>{{kAppId, "success"}, {kOtherApp, kPending}}));
    EXPECT_EQ(registered_versions(plugin_cfg()), c.versions_after);
    if (c.services_touched) {
        EXPECT_TRUE(service_was_loaded("osascript", "com.quillon.snt-service.plist"));
        EXPECT_TRUE(service_was_loaded("sudo", "com.quillon.snt-agent.plist"));
    } else {
        EXPECT_THAT(sandbox_.standin_calls(), IsEmpty());
    }
    EXPECT_NE(access(failure_marker().c_str(), F_OK), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, UpgradeModeTest,
    ::testing::Values(UpgradeModeCase{"Normal", "normal", true, {{"1.0.0", 1}, {"2.0.0", 1}}},
                      UpgradeModeCase{"Self", "self", false, {{"2.0.0", 1}}}),
    [](const ::testing::TestParamInfo<UpgradeModeCase>& param_info) {
        // The suffix produces names such as
        // Modes/UpgradeModeTest.InstallsFromTheFolderAndRecordsSuccess/Normal.
        return std::string(param_info.param.name);
    });

// The updater puts deployer.xml into the unpacked package and leaves the data source empty.
TEST_F(UpgradeRunTest, EmptyDataSourceIsTheConfigurationFolder) {
    const auto options = package_options(kNewVersion);
    const std::string folder = make_update_folder(options, "update");
    // deployer.xml is written inside the package folder with an empty data source.
    auto result = upgrade(config_for("", options, folder + "/deployer.xml"));
    expect_installed(result);
    EXPECT_EQ(statuses(updater_registry(folder))[kAppId], "success");
    EXPECT_EQ(registered_versions(plugin_cfg()), (std::map<std::string, int>{{"2.0.0", 1}}));
}

// Started from another working directory, a relative data source is found from the
// configuration's folder.
TEST_F(UpgradeRunTest, RelativeDataSourceIsResolvedFromTheConfigurationFolder) {
    const auto options = package_options(kNewVersion);
    const std::string folder = make_update_folder(options, "updater/package");
    qn::test::SandboxOptions elsewhere;
    // Starting from "/" means "package" can only be found as sandbox/updater/package, next to
    // updater/deployer.xml.
    elsewhere.working_dir = "/";
    auto result = upgrade(config_for("package", options, sandbox_.file("updater/deployer.xml")),
                          "normal", elsewhere);
    expect_installed(result);
    EXPECT_EQ(statuses(updater_registry(folder))[kAppId], "success");
}

// A package made for the old updater (bundles without programs) is refused and marked; the
// next successful deployment takes the marker away.
TEST_F(UpgradeRunTest, BundleWithoutProgramIsMarkedFailedUntilASuccess) {
    auto broken_options = package_options(kNewVersion);
    // empty_bundle_executables builds the package with bundles that hold no program.
    broken_options.empty_bundle_executables = true;
    const std::string broken = make_update_folder(broken_options, "broken");
    auto failed = upgrade(config_for(broken, broken_options));
    EXPECT_THAT(failed.event_lines(), ElementsAre(kStarting, kInstalling, kFailed, kStopped));
    // The refusal prints no error line and posts error code 0.
    EXPECT_EQ(posted_error_code(), 0);
    EXPECT_EQ(statuses(updater_registry(broken))[kAppId], "failed");
    EXPECT_EQ(qn::test::read_file(failure_marker()), kAppId);
    // Only the environments query and event 13/1 reach the server before the run stops.
    EXPECT_THAT(describe_requests(server_.requests()), ElementsAre("environments", "event 13/1"));
    EXPECT_NE(access(plugin_cfg().c_str(), F_OK), 0);

    // The second run shares the same log server, which now holds both runs' posts, so
    // posted_error_code is not called again.
    const auto options = package_options(kNewVersion);
    const std::string good = make_update_folder(options, "good");
    auto result = upgrade(config_for(good, options));
    EXPECT_THAT(result.event_lines(), ElementsAre(kStarting, kInstalling, kInstalled, kStopped));
    EXPECT_EQ(statuses(updater_registry(good))[kAppId], "success");
    EXPECT_NE(access(failure_marker().c_str(), F_OK), 0);
}

}  // namespace
}  // namespace qn::e2e
