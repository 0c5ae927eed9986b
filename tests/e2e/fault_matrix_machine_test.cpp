// Faults of the machine the helper installs on: a full or read-only install folder, a damaged
// plugin.cfg, a damaged deployer.xml. Each run ends cleanly with its lines and error code,
// keeps a readable registry and leaves no temporary file.
#include <ostream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fault_matrix_fixture.h"
#include "support/temp_dir.h"

namespace qn::e2e {
namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Small enough to fill at once, large enough for the folders the install makes before copying.
constexpr const char kFullFilesystemSize[] = "256k";

std::string quoted(const std::string& text) {
    std::string result = "'";
    for (char c : text) {
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return result + "'";
}

struct MountedFolderCase {
    std::string name;
    // Shell commands that mount something on the install folder $I (the sandbox is $S).
    std::string mount;
};

// Test lists name the case, not its bytes.
void PrintTo(const MountedFolderCase& fault, std::ostream* out) {
    *out << fault.name;
}

const MountedFolderCase kMountedFolders[] = {
    {"FullFilesystem",
     "cp -a \"$I/.\" \"$S/machine-copy\" && "
     "mount -t tmpfs -o size=" +
         std::string(kFullFilesystemSize) +
         " tmpfs \"$I\" && cp -a \"$S/machine-copy/.\" \"$I/\" && "
         "dd if=/dev/zero of=\"$I/filler\" bs=4096 2>/dev/null || true"},
    {"ReadOnlyInstallFolder", "mount --bind \"$I\" \"$I\" && mount -o remount,bind,ro \"$I\""},
};

class MountedInstallFolderTest : public FaultMatrixTest,
                                 public ::testing::WithParamInterface<MountedFolderCase> {
protected:
    std::string variables() const {
        return "I=" + quoted(install_dir()) + "; S=" + quoted(sandbox_.dir().path()) + "\n";
    }
};

TEST_P(MountedInstallFolderTest, CopyFailsAndTheRegistryStays) {
    serve_package();
    qn::test::SandboxOptions sandbox;
    sandbox.private_root = true;
    sandbox.prepare = variables() + "set -e\n" + GetParam().mount + "\nset +e";
    sandbox.inspect = variables() +
                      "cp \"$I/Sentrel/Plugin/plugin.cfg\" \"$S/after-plugin.cfg\"; "
                      "ls -A \"$I/Sentrel/Plugin\" >\"$S/after-listing\"";
    auto result = install_from_server(sandbox);

    expect_clean_end(result);
    expect_lines_starting_with(
        status_and_error_lines(result),
        {kStarting, kConnecting, kDownloading, kInstalling, kCopyFailed, kFailed, kStopped});
    expect_posted_code(0);
    EXPECT_THAT(describe_requests(server_->requests()),
                ElementsAreArray(requests_with_download(
                    {"event 1/1", "event 6/1", "event 110/1", "event 112/1", "event 116/1",
                     "event 117/1", "event 113/1", "event 114/0", "event 20/8", "event 2/1"})));
    EXPECT_EQ(qn::test::read_file(sandbox_.file("after-plugin.cfg")), machine_registry())
        << result.err;
    expect_no_temporary_left_in(qn::test::read_file(sandbox_.file("after-listing")));
}

INSTANTIATE_TEST_SUITE_P(Matrix, MountedInstallFolderTest, ::testing::ValuesIn(kMountedFolders),
                         [](const ::testing::TestParamInfo<MountedFolderCase>& param) {
                             return param.param.name;
                         });

class MachineFaultTest : public FaultMatrixTest {};

// An unreadable registry cannot be merged: the package's registry is the best record left.
TEST_F(MachineFaultTest, DamagedRegistryIsReplacedByThePackageRegistry) {
    const std::string registry = machine_registry();
    qn::test::write_file(plugin_cfg(), registry.substr(0, registry.size() / 2));
    serve_package();
    auto result = install_from_server();

    expect_clean_end(result);
    EXPECT_THAT(status_and_error_lines(result),
                ElementsAreArray(
                    {kStarting, kConnecting, kDownloading, kInstalling, kInstalled, kStopped}));
    expect_posted_code(0);
    EXPECT_THAT(describe_requests(server_->requests()),
                ElementsAreArray(complete_install_requests()));
    EXPECT_EQ(qn::test::read_file(plugin_cfg()),
              qn::test::read_file(sandbox_.file("package/Sentrel/Plugin/plugin.cfg")));
    expect_no_temporary_left();
}

// A configuration cut in half names no logger, so nothing can be posted.
TEST_F(MachineFaultTest, DamagedConfigurationIsReportedAsMissing) {
    serve_package();
    const std::string config = write_matrix_config(server_->omaha_url());
    const std::string text = qn::test::read_file(config);
    qn::test::write_file(config, text.substr(0, text.size() / 2));
    auto result = run_matrix_helper(config);

    expect_clean_end(result);
    expect_lines_starting_with(status_and_error_lines(result),
                               {"event.error[1]:Configuration file [" + config + "]", kStopped});
    expect_posted_code(-1);
    EXPECT_THAT(server_->requests(), IsEmpty());
    EXPECT_EQ(qn::test::read_file(plugin_cfg()), machine_registry());
    expect_no_temporary_left();
}

}  // namespace
}  // namespace qn::e2e
