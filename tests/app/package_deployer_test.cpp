/*
 * Tests PackageDeployer's plain state accessors and its CA storage. The installer logger is
 * redirected into a string stream at information level so log lines can be compared. Env entries
 * are built here by sealing host and data with the AES-256 engine and the shared storage key and
 * IV, then wrapped in an in-memory XMLConfiguration. set_ca_storage keeps the configuration and
 * loads it, and read_certificates_from_ca_storage answers by URL host. A storage with no entries
 * logs one line, and the deployer goes on working.
 */
#include "deploy/package_deployer.h"

#include <sstream>

#include <Poco/AutoPtr.h>
#include <Poco/StreamChannel.h>
#include <Poco/Util/XMLConfiguration.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "util/cipher_aes256.h"
#include "util/cipher_engine.h"
#include "util/installer_logger.h"
#include "util/storage_keys.h"

namespace qnsdk::installer {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using Sealer = util::ciphers::Engine<util::ciphers::AES256>;

std::string sealed(const std::string& clear) {
    std::string out;
    // A failed encryption is reported without stopping the test and leaves an empty string.
    EXPECT_TRUE(Sealer::encrypt(GetStorageKey(), GetStorageIv(), clear, out, true));
    return out;
}

Poco::AutoPtr<Poco::Util::AbstractConfiguration> config_with_envs(const std::string& envs) {
    std::istringstream in("<deployer><envs>" + envs + "</envs></deployer>");
    return new Poco::Util::XMLConfiguration(in);
}

// Both the id attribute and the element text are sealed; only the priority stays in clear text.
std::string env_element(const std::string& host, int priority, const std::string& data) {
    return "<env id=\"" + sealed(host) + "\" priority=\"" + std::to_string(priority) + "\">" +
           sealed(data) + "</env>";
}

// Collects what the deployer logs, with priorities.
class PackageDeployerTest : public ::testing::Test {
protected:
    void SetUp() override {
        util::installer_logger().setChannel(new Poco::StreamChannel(logged_));
        util::installer_logger().setLevel(Poco::Message::PRIO_INFORMATION);
    }
    // The logger is shared by all code, so its channel is dropped after each test. This stops it
    // from writing into the stream of a fixture that no longer exists.
    void TearDown() override { util::installer_logger().setChannel(nullptr); }

    std::ostringstream logged_;
    PackageDeployer deployer_;
};

TEST_F(PackageDeployerTest, StartsEmptyWithoutError) {
    // The message is filled beforehand so the test shows that get_last_error clears it when no
    // error is set.
    std::string message = "stale";
    EXPECT_EQ(deployer_.get_last_error(message), 0);
    EXPECT_EQ(message, "");
    EXPECT_FALSE(deployer_.upgrade_mode() || deployer_.self_upgrade_mode());
    EXPECT_TRUE(deployer_.files_to_be_copied().empty() && deployer_.softlinks_map().empty());
    EXPECT_TRUE(deployer_.ca_storage_config().isNull());
    EXPECT_EQ(deployer_.read_certificates_from_ca_storage("https://a.test/"), "");
}

TEST_F(PackageDeployerTest, SettersReplaceAndSurviveSelfAssignment) {
    deployer_.set_softlinks_map({{"old", "x"}});
    deployer_.set_softlinks_map({{"s", "d"}});
    // The duplicate daemon pair is kept, and the later size check of 2 depends on equal entries
    // being allowed.
    deployer_.set_daemons_to_launch({{"d", "/p"}, {"d", "/p"}});
    deployer_.set_agents_to_launch({{"a", "/p"}});
    deployer_.set_files_to_be_copied(
        {{"pkg/a", DestinationFileInfo{"dst", true, "", "", false, {}}}});
    // Passing each getter's own result back to its setter checks that self-assignment keeps the
    // contents.
    deployer_.set_softlinks_map(deployer_.softlinks_map());
    deployer_.set_daemons_to_launch(deployer_.daemons_to_launch());
    deployer_.set_agents_to_launch(deployer_.agents_to_launch());
    deployer_.set_files_to_be_copied(deployer_.files_to_be_copied());
    EXPECT_EQ(deployer_.softlinks_map(), (SoftLinkMap{{"s", "d"}}));
    EXPECT_EQ(deployer_.daemons_to_launch().size(), 2u);
    EXPECT_EQ(deployer_.agents_to_launch(), (AgentMap{{"a", "/p"}}));
    EXPECT_EQ(deployer_.files_to_be_copied().at("pkg/a").destination, "dst");

    deployer_.set_upgrade_mode(true, false);
    deployer_.set_omaha_server_url("https://127.0.0.1:1/");
    deployer_.set_connectivity_probe_address("127.0.0.1");
    EXPECT_TRUE(deployer_.upgrade_mode());
    EXPECT_FALSE(deployer_.self_upgrade_mode());
    EXPECT_EQ(deployer_.omaha_server_url(), "https://127.0.0.1:1/");
    EXPECT_EQ(deployer_.connectivity_probe_address(), "127.0.0.1");
}

TEST_F(PackageDeployerTest, CaStorageAnswersTheFirstPriorityOfTheHost) {
    // Priority 1 comes first in the file and the hosts differ in case. The lookup still returns
    // the data of priority 0, so the answer follows priority, not file order.
    auto config = config_with_envs(env_element("Srv.Example.Test", 1, "second") +
                                   env_element("srv.example.test", 0, "first"));
    deployer_.set_ca_storage(config);
    // Setting the same configuration again must keep the same object, which is compared by pointer
    // below.
    deployer_.set_ca_storage(deployer_.ca_storage_config());
    EXPECT_EQ(deployer_.ca_storage_config().get(), config.get());
    EXPECT_EQ(deployer_.read_certificates_from_ca_storage("https://SRV.example.test:443/x"),
              "first");
    EXPECT_EQ(deployer_.read_certificates_from_ca_storage("https://other.test/"), "");
    EXPECT_THAT(logged_.str(), Not(HasSubstr("Couldn't load ca certificates")));
}

TEST_F(PackageDeployerTest, CaStorageWithoutEntriesIsLoggedAndTheRunGoesOn) {
    // An empty envs element and a null configuration both log the same single line, then answer
    // every lookup with an empty string.
    for (auto config : {config_with_envs(""), Poco::AutoPtr<Poco::Util::AbstractConfiguration>()}) {
        logged_.str("");
        deployer_.set_ca_storage(config);
        EXPECT_EQ(logged_.str(), "Couldn't load ca certificates\n");
        EXPECT_EQ(deployer_.read_certificates_from_ca_storage("https://srv.example.test/"), "");
    }
}

}  // namespace
}  // namespace qnsdk::installer
