// Ground of the fault matrix: install runs of the real helper that meet one fault each. Every
// run gets its own temporary folder (TMPDIR) so that leftovers can be seen, and starts from a
// machine whose plugin.cfg records earlier installs, so that damage to it can be seen too.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "deploy_fixture.h"

namespace qn::e2e {

constexpr const char kMatrixVersion[] = "1.0.0";
constexpr const char kOmahaPath[] = "/service/update2";
constexpr const char kPackagePath[] = "/packages/0/package.zip";

// The update server requests of a run that fetched the package and then stopped, followed by
// `after`.
std::vector<std::string> requests_with_download(const std::vector<std::string>& after = {});
// The update server requests of a complete install.
std::vector<std::string> complete_install_requests();

// Each line starts with the prefix at the same position, and there are as many lines as
// prefixes. A line repeated right after itself counts once: a failed download prints its error
// line for each range that failed, and how many fail before the others stop is up to timing.
void expect_lines_starting_with(std::vector<std::string> lines,
                                const std::vector<std::string>& prefixes);

class FaultMatrixTest : public DeployTest {
protected:
    void SetUp() override;

    // The machine's registry before the run: two versions with counters of earlier installs.
    static std::string machine_registry();
    std::string helper_temp_dir() const { return sandbox_.file(helper_temp_name_); }

    // The sample package zipped and offered by an update server, after arrange changed the
    // server's configuration and the offer.
    void serve_package(const std::function<void(qn::test::UpdateServerConfig&,
                                                qn::test::ServerApp&)>& arrange = {});
    // deployer.xml installing from the source, with the sample package's lists; the test CA is
    // trusted for 127.0.0.1 and for the further host when one is given.
    std::string write_matrix_config(const std::string& data_source,
                                    const std::string& further_host = "");
    // The helper run with its own TMPDIR.
    qn::test::ProcessResult run_matrix_helper(const std::string& config,
                                              qn::test::SandboxOptions sandbox = {});
    qn::test::ProcessResult install_from_server(qn::test::SandboxOptions sandbox = {});

    // Exit status 0 and the stopped line last.
    static void expect_clean_end(const qn::test::ProcessResult& result);
    // The "error_code" of the last posted log, or no post at all for expected -1.
    void expect_posted_code(int expected) const;
    // The helper's temporary folder is empty, and no temporary registry lies beside plugin.cfg.
    void expect_no_temporary_left() const;
    void expect_no_temporary_left_in(const std::string& plugin_folder_listing) const;

    std::unique_ptr<qn::test::UpdateServer> server_;
    // The name of the helper's temporary folder inside the sandbox; set before SetUp.
    std::string helper_temp_name_ = "helper-tmp";
};

}  // namespace qn::e2e
