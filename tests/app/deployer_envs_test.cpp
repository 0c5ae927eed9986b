/*
 * Runs the built deployer-envs tool as a child process and checks its seal and list commands and
 * its exit statuses. The output of seal is joined into an envs element by write_config. That
 * element is loaded through XMLConfiguration into EnvValidationStorage with the shared storage key
 * and IV, so the tests cover the trip from tool output to a lookup by URL host and priority. Bad
 * command lines are expected to exit with 2 and missing input files with 1.
 */
#include <sstream>

#include <Poco/AutoPtr.h>
#include <Poco/Util/XMLConfiguration.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/temp_dir.h"
#include "support/test_ca.h"
#include "util/env_validation_storage.h"
#include "util/storage_keys.h"

namespace qnsdk::installer {
namespace {

using qn::test::run_process;

std::string tool() {
    return qn::test::build_dir() + "/bin/deployer-envs";
}

// Returns the tool's standard output, expected to be one sealed env element. A nonzero exit is
// reported as a non-fatal failure showing stderr, and the output is still returned so the caller
// goes on.
std::string seal(const std::string& host, const std::string& priority, const std::string& pem) {
    auto result =
        run_process(tool(), {"seal", "--host", host, "--priority", priority, "--ca", pem});
    EXPECT_EQ(result.exit_status, 0) << result.err;
    return result.out;
}

class DeployerEnvsTest : public ::testing::Test {
protected:
    std::string write_config(const std::string& envs) {
        const std::string path = dir_.file("deployer.xml");
        qn::test::write_file(path, "<deployer><envs>" + envs + "</envs></deployer>");
        return path;
    }

    qn::test::TempDir dir_;
    // A reference to the process-wide test CA's files, shared by every test. cert_path is a file
    // path, while cert_pem is that file's contents.
    const qn::test::CertificateFiles& ca_ = qn::test::TestCa::instance().ca();
};

TEST_F(DeployerEnvsTest, SealedEntryIsFoundByTheStorageForItsHostAndPriority) {
    const std::string other_pem = dir_.file("other.pem");
    qn::test::write_file(other_pem, "other certificate data");
    // The two hosts differ only in letter case. The lookups below show that host matching ignores
    // case and that priorities 0 and 1 stay separate entries for one host.
    const std::string path = write_config(seal("Updates.Example.Test", "0", ca_.cert_path) +
                                          seal("updates.example.test", "1", other_pem));
    Poco::AutoPtr<Poco::Util::AbstractConfiguration> config =
        new Poco::Util::XMLConfiguration(path);
    EnvValidationStorage storage;
    ASSERT_TRUE(storage.load(config, GetStorageKey(), GetStorageIv()));

    // Port and path don't change the match here; the host selects the entry. has_more is true
    // because priority 1 exists for the same host, and the priority 1 lookup has nothing after it.
    auto first = storage.getData("https://UPDATES.example.test:8443/service/update2", 0);
    EXPECT_TRUE(first.found);
    EXPECT_EQ(first.data, ca_.cert_pem);
    EXPECT_TRUE(first.has_more);
    auto second = storage.getData("https://updates.example.test/", 1);
    EXPECT_EQ(second.data, "other certificate data");
    EXPECT_FALSE(second.has_more);
    EXPECT_FALSE(storage.getData("https://elsewhere.test/", 0).found);
}

TEST_F(DeployerEnvsTest, ListShowsTheClearHostAndPriorityOnly) {
    const std::string path = write_config(seal("a.example.test", "7", ca_.cert_path) +
                                          seal("b.example.test", "255", ca_.cert_path) +
                                          "<env id=\"bm90IHNlYWxlZA==\" priority=\"2\">x</env>");
    auto result = run_process(tool(), {"list", path});
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.out, "a.example.test 7\nb.example.test 255\n(unreadable id) 2\n");
}

TEST_F(DeployerEnvsTest, RejectsBadCommandLinesAndMissingFiles) {
    // Each must exit with 2: no command, priority 256 or -1, an empty host, no --ca, a repeated
    // --host with no --priority, and list without a path.
    const std::vector<std::vector<std::string>> usage_errors = {
        {},
        {"seal", "--host", "h", "--priority", "256", "--ca", ca_.cert_path},
        {"seal", "--host", "h", "--priority", "-1", "--ca", ca_.cert_path},
        {"seal", "--host", "", "--priority", "1", "--ca", ca_.cert_path},
        {"seal", "--host", "h", "--priority", "1"},
        {"seal", "--host", "h", "--host", "h", "--ca", ca_.cert_path},
        {"list"},
    };
    for (const auto& args : usage_errors) {
        EXPECT_EQ(run_process(tool(), args).exit_status, 2) << ::testing::PrintToString(args);
    }
    // A well-formed command whose input file doesn't exist exits with 1, so it is kept apart from
    // usage errors.
    EXPECT_EQ(run_process(tool(), {"seal", "--host", "h", "--priority", "1", "--ca",
                                   dir_.file("missing.pem")})
                  .exit_status,
              1);
    EXPECT_EQ(run_process(tool(), {"list", dir_.file("missing.xml")}).exit_status, 1);
}

}  // namespace
}  // namespace qnsdk::installer
