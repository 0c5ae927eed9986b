// The deployment status an outside updater reads: the application's entry in the package's
// updater registry, and the failure marker below the install directory.
#include <unistd.h>

#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "deployer_step_fixture.h"

namespace qnsdk::installer {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The application id written to the entry and to the marker. kKey and kEnv match the installer_key
// and env values that entry() writes in directly.
constexpr const char kAppId[] = "{APP-1}";
constexpr const char kKey[] = "K";
constexpr const char kEnv[] = "prod";

// status_attribute is inserted as is, including its leading space, so an empty string gives an
// entry with no status attribute.
std::string entry(const std::string& appid, const std::string& status_attribute) {
    return "<data_source appid=\"" + appid + "\" installer_key=\"K\" env=\"prod\" priority=\"0\"" +
           status_attribute + ">https://updates.example.invalid/" + appid + "</data_source>";
}

class DeploymentStatusTest : public DeployerStepTest {
protected:
    // The registry lives below the source folder, and the failure marker lives below the install
    // folder.
    std::string registry_path() const { return path("source/Sentrel/upgrade.manifest.xml"); }
    std::string marker() const { return path("install/Update/QuillonUpdate.failed"); }

    void write_registry(const std::string& entries) {
        qn::test::write_file(registry_path(), "<config>" + entries + "</config>");
    }

    // An empty source stands for the local source folder. The second argument is always that
    // folder, even when source is a URL.
    bool record(const std::string& status, const std::string& source = "") {
        return deployer_._register_deployment_status(source.empty() ? path("source") : source,
                                                     path("source"), kAppId, kKey, kEnv, status,
                                                     path("install"));
    }
};

TEST_F(DeploymentStatusTest, FailureIsWrittenToTheEntryAndMarkedWithTheApplicationId) {
    write_registry(entry(kAppId, " status=\"\"") + entry("{OTHER}", " status=\"pending\""));
    EXPECT_TRUE(record("failed"));
    const std::string registry = qn::test::read_file(registry_path());
    EXPECT_THAT(registry, HasSubstr("status=\"failed\""));
    EXPECT_THAT(registry, HasSubstr("status=\"pending\""));
    // The marker holds only the application id, with no trailing newline.
    EXPECT_EQ(qn::test::read_file(marker()), kAppId);
}

TEST_F(DeploymentStatusTest, SuccessAfterAFailureRemovesTheMarker) {
    write_registry(entry(kAppId, " status=\"\""));
    record("failed");
    EXPECT_TRUE(record("success"));
    // access returns nonzero when the file is missing, so this shows the marker was removed.
    EXPECT_NE(access(marker().c_str(), F_OK), 0);
    EXPECT_THAT(qn::test::read_file(registry_path()), HasSubstr("status=\"success\""));
}

TEST_F(DeploymentStatusTest, FailureReplacesAnOlderMarker) {
    // An older marker that ends in a newline is overwritten, not appended to.
    qn::test::write_file(marker(), "{SOME-OLDER-APP-ID}\n");
    record("failed");
    EXPECT_EQ(qn::test::read_file(marker()), kAppId);
}

TEST_F(DeploymentStatusTest, OnlineSourceHasNoRegistryButTheMarkerIsHandled) {
    // A URL source has no registry, so the call returns false, yet the failure marker is still
    // written.
    EXPECT_FALSE(record("failed", "https://127.0.0.1:1/service/update2"));
    EXPECT_EQ(qn::test::read_file(marker()), kAppId);
}

TEST_F(DeploymentStatusTest, RegistryWithoutTheApplicationKeepsItsEntries) {
    write_registry(entry("{OTHER}", " status=\"pending\""));
    // With no matching entry the call fails, and the other entries keep their status.
    EXPECT_FALSE(record("success"));
    const std::string registry = qn::test::read_file(registry_path());
    EXPECT_THAT(registry, HasSubstr("appid=\"{OTHER}\""));
    EXPECT_THAT(registry, HasSubstr("status=\"pending\""));
}

TEST_F(DeploymentStatusTest, EntryWithoutStatusAttributeGainsNone) {
    write_registry(entry(kAppId, ""));
    EXPECT_TRUE(record("success"));
    EXPECT_THAT(qn::test::read_file(registry_path()), Not(HasSubstr("status")));
}

// A registry that doesn't parse is left byte for byte, and the deployer logs that the new registry
// file couldn't be opened.
TEST_F(DeploymentStatusTest, UnreadableRegistryIsLeftAsItWas) {
    qn::test::write_file(registry_path(), "<config><data_source");
    EXPECT_FALSE(record("success"));
    EXPECT_EQ(qn::test::read_file(registry_path()), "<config><data_source");
    EXPECT_THAT(logged_.str(), HasSubstr("couldn't open a new updater registry file"));
}

}  // namespace
}  // namespace qnsdk::installer
