// Shared ground of the install end-to-end tests: the real helper in its sandbox, a sample
// package, the deployer.xml that names it, a plain-HTTP log endpoint, and readers for what the
// update server and the machine show afterwards.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sample_package.h"
#include "support/deployer_xml.h"
#include "support/helper_sandbox.h"
#include "support/update_server.h"

namespace qn::e2e {

constexpr const char kAppId[] = "{7C1E5A10-QN-E2E-APP}";
constexpr const char kUserId[] = "user-e2e";
constexpr const char kInstallerKey[] = "QnKey";
constexpr const char kEnv[] = "prod";

constexpr const char kStarting[] = "event.status[0]:starting...";
constexpr const char kStopped[] = "event.status[1]:stopped.";
constexpr const char kConnecting[] = "event.status[2]:connecting to the internet.";
constexpr const char kDownloading[] = "event.status[3]:started downloading an installer.";
constexpr const char kInstalling[] = "event.status[4]:installing data.";
constexpr const char kFailed[] = "event.status[5]:failed to install.";
constexpr const char kInstalled[] = "event.status[6]:installed successfully.";
constexpr const char kCopyFailed[] = "event.error[14]:could not copy files to destination.";

// One request the update server received, in words: "environments", "update check",
// "event <type>/<result>", "GET <path>" or "<method> <path>".
std::string describe_request(const qn::test::RecordedRequest& request);
std::vector<std::string> describe_requests(const std::vector<qn::test::RecordedRequest>& requests);
// "<type>/<result>" of every event report, in order.
std::vector<std::string> omaha_events(const std::vector<qn::test::RecordedRequest>& requests);
// The "extracode1" of the event report of the type; -1 when there is none.
int event_extra_code(const std::vector<qn::test::RecordedRequest>& requests, int type);
// The byte ranges ("a-b") of the GET requests, in ascending order of their first byte.
std::vector<std::pair<uint64_t, uint64_t>> requested_ranges(
    const std::vector<qn::test::RecordedRequest>& requests);

// Event lines without the download progress lines.
std::vector<std::string> status_and_error_lines(const qn::test::ProcessResult& result);
std::vector<std::string> progress_lines(const qn::test::ProcessResult& result);

// Version id to install counter of a plugin.cfg.
std::map<std::string, int> registered_versions(const std::string& plugin_cfg);
// The Base64 SHA-1 digest of a file, as the update server announces it.
std::string file_digest(const std::string& path);

class DeployTest : public ::testing::Test {
protected:
    void SetUp() override;

    std::string install_dir() const { return sandbox_.file("install"); }
    std::string plugin_cfg() const { return install_dir() + "/Sentrel/Plugin/plugin.cfg"; }
    std::string failure_marker() const { return install_dir() + "/Update/QuillonUpdate.failed"; }

    // Options of a sample package for this test's install folder.
    qn::sample::SamplePackageOptions package_options(const std::string& version) const;
    // Writes the unpacked package into the sandbox folder `name`; answers its path.
    std::string make_package_folder(const qn::sample::SamplePackageOptions& options,
                                    const std::string& name);
    // The same, zipped to `name`.zip; answers the zip's path.
    std::string make_package_zip(const qn::sample::SamplePackageOptions& options,
                                 const std::string& name);

    // Install path, log endpoint and the test CA for 127.0.0.1.
    qn::test::DeployerXml base_xml() const;
    qn::test::DeployerXml base_xml(const std::string& logger_url) const;
    // deployer.xml with the package's lists, written to path (default: sandbox/deployer.xml).
    std::string write_config(const qn::test::DeployerXml& xml,
                             const qn::sample::SamplePackageOptions& options,
                             const std::string& path = "");

    // The helper with the required options, the configuration and the further options.
    qn::test::ProcessResult run_helper(const std::string& config,
                                       const std::vector<std::string>& options = {},
                                       const std::string& version = "1.0.0",
                                       const qn::test::SandboxOptions& sandbox = {});

    // The "error_code" of the one log the run posted; fails the test when there is not one.
    int posted_error_code() const;

    qn::test::HelperSandbox sandbox_;
    // Plain HTTP: the log sender trusts only the system's CAs, the update server the stored one.
    std::unique_ptr<qn::test::UpdateServer> log_server_;
};

// An update server (HTTPS, test CA) offering the package for the version.
qn::test::UpdateServerConfig server_offering(const std::string& package_zip,
                                             const std::string& version);

}  // namespace qn::e2e
