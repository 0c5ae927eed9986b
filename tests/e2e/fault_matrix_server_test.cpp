// Faults of the update server and of the way to it, one install run each: the run ends
// cleanly with its error line, posts its error code, leaves the machine's plugin.cfg as it was,
// tells the server only what it reached, and leaves no temporary file.
#include <ostream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fault_matrix_fixture.h"
#include "support/network_namespace.h"
#include "support/temp_dir.h"

namespace qn::e2e {
namespace {

using qn::test::ServerApp;
using qn::test::ServerBehaviour;
using qn::test::UpdateServerConfig;
using ::testing::ElementsAreArray;

constexpr const char kDownloadFailed[] =
    "event.error[8]:could not download an overall installer data. Details: [Server data "
    "transmition error";
constexpr const char kNoInternet[] = "event.error[9]:no internet connection.";
constexpr const char kInternalServerError[] = "event.error[16]:internal server error";
// Bytes a misbehaving range sends before its connection ends; far below any range's length.
constexpr int64_t kBytesBeforeCut = 100;
// The stall is ended by the server closing the connection, so one second is enough to leave
// the reader waiting inside the range.
constexpr double kStallSeconds = 1;

struct ServerFaultCase {
    std::string name;
    void (*arrange)(UpdateServerConfig&, ServerApp&);
    std::vector<std::string> lines;  // prefixes of the status and error lines
    // Every failed download is code 8, whatever line the failing range printed.
    int error_code;
    std::vector<std::string> requests;
};

void once_on_package(UpdateServerConfig& config, ServerBehaviour behaviour) {
    config.behaviours[kPackagePath] = behaviour.times(1);
}

void drop_mid_range(UpdateServerConfig& config, ServerApp&) {
    once_on_package(config, ServerBehaviour::cutting_body_after(kBytesBeforeCut));
}
void drop_before_answer(UpdateServerConfig& config, ServerApp&) {
    once_on_package(config, ServerBehaviour::dropping());
}
void whole_file_for_every_range(UpdateServerConfig& config, ServerApp&) {
    config.behaviours[kPackagePath] = ServerBehaviour::ignoring_range();
}
void complete_but_short_range(UpdateServerConfig& config, ServerApp&) {
    once_on_package(config, ServerBehaviour::answering(206, "short"));
}
void stall_then_close(UpdateServerConfig& config, ServerApp&) {
    ServerBehaviour stall = ServerBehaviour::stalling(0, kStallSeconds);
    stall.short_body = kBytesBeforeCut;
    once_on_package(config, stall);
}
void failing_range(UpdateServerConfig& config, ServerApp&) {
    once_on_package(config, ServerBehaviour::answering(500, "failure"));
}
void failing_update_check(UpdateServerConfig& config, ServerApp&) {
    config.behaviours[kOmahaPath] = ServerBehaviour::answering(500, "failure").times(1);
}
void malformed_update_check(UpdateServerConfig& config, ServerApp&) {
    config.behaviours[kOmahaPath] =
        ServerBehaviour::answering(200, "<response protocol=\"3.0\"><app appid=").times(1);
}
void expired_certificate(UpdateServerConfig& config, ServerApp&) {
    config.certificate = qn::test::TestCa::instance().expired_server();
}
void wrong_digest(UpdateServerConfig&, ServerApp& app) {
    app.hash = "AAAAAAAAAAAAAAAAAAAAAAAAAAA=";
}

std::vector<std::string> failed_download_lines(const std::string& error) {
    return {kStarting, kConnecting, kDownloading, error, kFailed, kStopped};
}
std::vector<std::string> failed_check_lines() {
    return {kStarting, kConnecting, kInternalServerError, kFailed, kStopped};
}

// Test lists name the case, not its bytes.
void PrintTo(const ServerFaultCase& fault, std::ostream* out) {
    *out << fault.name;
}

const ServerFaultCase kServerFaults[] = {
    {"DroppedMidRange", drop_mid_range, failed_download_lines(kDownloadFailed), 8,
     requests_with_download()},
    {"DroppedBeforeAnswer", drop_before_answer, failed_download_lines(kNoInternet), 8,
     requests_with_download()},
    {"WholeFileForEveryRange", whole_file_for_every_range, failed_download_lines(kDownloadFailed),
     8, requests_with_download()},
    {"ShortBody", complete_but_short_range, failed_download_lines(kDownloadFailed), 8,
     requests_with_download()},
    {"StalledRange", stall_then_close, failed_download_lines(kDownloadFailed), 8,
     requests_with_download()},
    {"ServerErrorOnRange", failing_range, failed_download_lines(kNoInternet), 8,
     requests_with_download()},
    {"ServerErrorOnUpdateCheck",
     failing_update_check,
     failed_check_lines(),
     16,
     {"update check", "event 8/0"}},
    {"MalformedUpdateCheckAnswer",
     malformed_update_check,
     failed_check_lines(),
     16,
     {"update check", "event 8/0"}},
    {"ExpiredCertificate", expired_certificate, failed_check_lines(), 16, {}},
    {"DigestMismatch",
     wrong_digest,
     {kStarting, kConnecting, kDownloading, kFailed, kStopped},
     0,
     requests_with_download({"event 1/0"})},
};

class ServerFaultTest : public FaultMatrixTest,
                        public ::testing::WithParamInterface<ServerFaultCase> {};

TEST_P(ServerFaultTest, EndsCleanlyAndLeavesTheMachineAsItWas) {
    const ServerFaultCase& fault = GetParam();
    serve_package(fault.arrange);
    auto result = install_from_server();

    expect_clean_end(result);
    expect_lines_starting_with(status_and_error_lines(result), fault.lines);
    expect_posted_code(fault.error_code);
    EXPECT_THAT(describe_requests(server_->requests()), ElementsAreArray(fault.requests));
    EXPECT_EQ(qn::test::read_file(plugin_cfg()), machine_registry());
    expect_no_temporary_left();
}

INSTANTIATE_TEST_SUITE_P(Matrix, ServerFaultTest, ::testing::ValuesIn(kServerFaults),
                         [](const ::testing::TestParamInfo<ServerFaultCase>& param) {
                             return param.param.name;
                         });

// Host names of loopback addresses prove nothing, so this case runs again inside a network
// namespace of its own, where the update server listens on a non-loopback address.
constexpr const char kNamespaceAddress[] = "10.77.0.2";

class WrongHostNameTest : public FaultMatrixTest {
protected:
    // The fixture's log server needs the namespace's loopback before it starts.
    void SetUp() override {
        if (qn::test::in_network_namespace_child()) {
            ASSERT_TRUE(qn::test::add_namespace_address(kNamespaceAddress));
        }
        FaultMatrixTest::SetUp();
    }

    void serve_from_namespace_address(const qn::test::CertificateFiles& certificate,
                                      bool with_package) {
        serve_package([&](UpdateServerConfig& config, ServerApp& app) {
            config.bind_address = kNamespaceAddress;
            config.certificate = certificate;
            app.no_package = !with_package;
        });
    }
    qn::test::ProcessResult install() {
        return run_matrix_helper(write_matrix_config(server_->omaha_url(), kNamespaceAddress));
    }

    void run_inside_namespace() {
        // The right name gets through: the address, the route and the trust all work.
        auto& ca = qn::test::TestCa::instance();
        serve_from_namespace_address(ca.server_for_address(kNamespaceAddress), false);
        auto control = install();
        EXPECT_THAT(describe_requests(server_->requests()),
                    ElementsAreArray({"update check", "event 8/1"}))
            << control.out;

        serve_from_namespace_address(ca.wrong_host_server(), true);
        auto result = install();
        expect_clean_end(result);
        expect_lines_starting_with(status_and_error_lines(result), failed_check_lines());
        expect_posted_code(16);
        EXPECT_THAT(server_->requests(), ::testing::IsEmpty());
        EXPECT_EQ(qn::test::read_file(plugin_cfg()), machine_registry());
        expect_no_temporary_left();
    }
};

TEST_F(WrongHostNameTest, IsRefusedLikeAFailingServer) {
    if (qn::test::in_network_namespace_child()) {
        run_inside_namespace();
        return;
    }
    auto result = qn::test::rerun_in_network_namespace("WrongHostNameTest.*");
    EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
}

}  // namespace
}  // namespace qn::e2e
