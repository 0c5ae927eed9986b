// Install runs that fail: each prints its error line, posts its last error code with the remote
// log, and reports to the update server only the steps it reached.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "deploy_fixture.h"
#include "support/temp_dir.h"

namespace qn::e2e {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The one version used throughout this file: the sample package's options, the server's offer and
// the helper's --appver all take it.
constexpr const char kVersion[] = "1.0.0";
// Expected lines are compared whole, so any change in the helper's wording fails the tests that
// use them.
constexpr const char kInternalServerError[] = "event.error[16]:internal server error";
constexpr const char kNoInternet[] = "event.error[9]:no internet connection.";

// A loopback port that refuses connections while the object lives: bound, never listening.
class RefusingPort {
public:
    // Port 0 in the value-initialised address lets the kernel pick a free loopback port, and
    // getsockname reads the chosen one back. Without listen, a connect to it is refused. If
    // socket, bind or getsockname fails, port_ stays 0 and the URL names port 0.
    RefusingPort() : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // getsockname both reads and rewrites length, so it must be a variable, not a constant.
        socklen_t length = sizeof address;
        if (bind(fd_, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            port_ = ntohs(address.sin_port);
        }
    }
    // Closing the descriptor gives the port back, so the URL refuses connections only while the
    // object lives.
    ~RefusingPort() { close(fd_); }
    // Copies are deleted because two objects would close the same descriptor.
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    // The scheme and path only shape the URL the helper is given; the refusal happens at connect,
    // before any TLS or HTTP exchange.
    std::string omaha_url() const {
        return "https://127.0.0.1:" + std::to_string(port_) + "/service/update2";
    }

private:
    int fd_;
    int port_ = 0;
};

// Flips the case of every letter and leaves other characters as they are, e.g. "aB3+" becomes
// "Ab3+". The casts to unsigned char keep negative char values out of isupper, tolower and
// toupper.
std::string swap_case(std::string text) {
    for (char& c : text) {
        c = std::isupper(static_cast<unsigned char>(c))
                ? static_cast<char>(std::tolower(static_cast<unsigned char>(c)))
                : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

// Builds the expected request list: before, then four GETs of the package zip, then after. For
// example with_download({"update check"}, {"event 1/0"}) gives update check, four GETs, event 1/0.
// before is taken by value so the caller's vector is not changed.
std::vector<std::string> with_download(std::vector<std::string> before,
                                       const std::vector<std::string>& after) {
    before.insert(before.end(), 4, "GET /packages/0/package.zip");
    before.insert(before.end(), after.begin(), after.end());
    return before;
}

// server_ stays null until serve_package or a test assigns it, so install_from_server may only be
// called after one of them.
class DeployFailureTest : public DeployTest {
protected:
    // The sample package zipped and offered, as adjust leaves the offer, by a server made
    // from config.
    void serve_package(qn::test::UpdateServerConfig config = {},
                       const std::function<void(qn::test::ServerApp&)>& adjust = {}) {
        // adjust runs on the app before it is copied into config, so its changes reach the server.
        // The assignment below replaces any apps config already held.
        auto app = qn::test::ServerApp::with_package(
            kAppId, kVersion, make_package_zip(package_options(kVersion), "package"));
        if (adjust) {
            adjust(app);
        }
        config.apps = {app};
        server_ = std::make_unique<qn::test::UpdateServer>(config);
    }

    // The logger in base_xml is the fixture's log_server_, so posted_error_code reads the log of
    // this run.
    qn::test::ProcessResult install_from(const std::string& data_source,
                                         const qn::test::SandboxOptions& sandbox = {}) {
        auto xml = base_xml();
        xml.data_source(data_source);
        return run_helper(write_config(xml, package_options(kVersion)), {}, kVersion, sandbox);
    }

    qn::test::ProcessResult install_from_server() { return install_from(server_->omaha_url()); }

    std::unique_ptr<qn::test::UpdateServer> server_;
};

// No update server is started here; only the log server receives anything. A refused connection on
// a working network gives error 16, not the no-internet error 9.
TEST_F(DeployFailureTest, RefusingServerWithWorkingNetworkIsAnInternalServerError) {
    RefusingPort port;
    auto result = install_from(port.omaha_url());
    EXPECT_THAT(status_and_error_lines(result),
                ElementsAre(kStarting, kConnecting, kInternalServerError, kFailed, kStopped));
    EXPECT_EQ(posted_error_code(), 16);
    // The install path holds nothing after the run.
    EXPECT_FALSE(qn::test::read_file(install_dir()).size());
}

// A 500 answer to the update check gives the same error 16 as a refused port. The event report
// then carries result 0, where runs whose check succeeds report 8/1.
TEST_F(DeployFailureTest, FailingServerGetsTheFailedUpdateCheckReported) {
    qn::test::UpdateServerConfig config;
    config.behaviours["/service/update2"] = qn::test::ServerBehaviour::answering(500);
    serve_package(config);
    auto result = install_from_server();
    EXPECT_THAT(status_and_error_lines(result),
                ElementsAre(kStarting, kConnecting, kInternalServerError, kFailed, kStopped));
    EXPECT_EQ(posted_error_code(), 16);
    EXPECT_THAT(describe_requests(server_->requests()), ElementsAre("update check", "event 8/0"));
}

// A log endpoint inside the helper's own network namespace, where loopback keeps only a
// documentation address: 127.0.0.1 (update server and probe) is unreachable there, the log
// endpoint is not. The port is fixed: the namespace is private to the run.
class IsolatedLogEndpoint {
public:
    // The endpoint is the update-server binary, configured to answer 200 on /log. Its record file
    // later holds one JSON line per request.
    explicit IsolatedLogEndpoint(const qn::test::HelperSandbox& sandbox)
        : config_(sandbox.file("isolated-log.json")),
          port_file_(sandbox.file("isolated-log.port")),
          record_(sandbox.file("isolated-log.jsonl")) {
        qn::test::write_file(config_, "{\"log_path\": \"/log\", \"log_status\": 200}");
    }

    // Plain HTTP on the fixed port 8080 at kAddress; this must match the --port and --bind given
    // in start_script.
    std::string url() const { return std::string("http://") + kAddress + ":8080/log"; }

    // Runs inside the namespace before the helper: the address, then the server.
    std::string start_script() const {
        // The || exit 90 covers the whole && chain, so any failed ip step ends the script with 90.
        // The server runs in the background with its PID kept in log_server for stop_script. The
        // loop then waits until the port file is non-empty, so the helper starts only after the
        // endpoint has written it.
        return std::string("ip link set lo up && ip addr add ") + kAddress +
               "/32 dev lo && ip addr del 127.0.0.1/8 dev lo || exit 90\n" + qn::test::build_dir() +
               "/bin/update-server --config '" + config_ + "' --port 8080 --port-file '" +
               port_file_ + "' --record '" + record_ + "' --bind " + kAddress +
               " >/dev/null 2>&1 &\nlog_server=$!\n" + "while [ ! -s '" + port_file_ +
               "' ]; do sleep 0.05; done\n";
    }
    // wait reaps the background server, so it does not outlive the run.
    std::string stop_script() const { return "kill $log_server; wait $log_server"; }

    // The "error_code" of every log posted, in order.
    std::vector<int> posted_error_codes() const {
        std::vector<int> codes;
        std::istringstream lines(qn::test::read_file(record_));
        for (std::string line; std::getline(lines, line);) {
            Poco::JSON::Parser parser;
            auto request = parser.parse(line).extract<Poco::JSON::Object::Ptr>();
            Poco::JSON::Parser body_parser;
            auto body = body_parser.parse(request->getValue<std::string>("body"))
                            .extract<Poco::JSON::Object::Ptr>();
            codes.push_back(body->getValue<int>("error_code"));
        }
        return codes;
    }

private:
    static constexpr const char kAddress[] = "192.0.2.1";
    std::string config_;
    std::string port_file_;
    std::string record_;
};

TEST_F(DeployFailureTest, UnreachableServerAndProbeMeanNoInternet) {
    serve_package();
    IsolatedLogEndpoint log_endpoint(sandbox_);
    qn::test::SandboxOptions isolated;
    isolated.private_network = true;
    isolated.private_root = true;
    isolated.prepare = log_endpoint.start_script();
    isolated.inspect = log_endpoint.stop_script();
    auto xml = base_xml(log_endpoint.url());
    xml.data_source(server_->omaha_url());
    auto result = run_helper(write_config(xml, package_options(kVersion)), {}, kVersion, isolated);
    // On failure, result.err is printed, which also carries the prepare script's output.
    EXPECT_THAT(status_and_error_lines(result),
                ElementsAre(kStarting, kConnecting, kNoInternet, kFailed, kStopped))
        << result.err;
    EXPECT_THAT(log_endpoint.posted_error_codes(), ElementsAre(9));
    EXPECT_THAT(server_->requests(), IsEmpty());
    EXPECT_THAT(log_server_->requests(), IsEmpty());
}

TEST_F(DeployFailureTest, NoPackageForTheVersionTouchesNothing) {
    // no_package keeps the app on the server without a package. The check then succeeds (event
    // 8/1) but offers no codebase URL.
    serve_package({}, [](qn::test::ServerApp& app) { app.no_package = true; });
    auto result = install_from_server();
    EXPECT_THAT(status_and_error_lines(result),
                ElementsAre(kStarting, kConnecting,
                            "event.error[23]:codebase url is empty - no version available", kFailed,
                            kStopped));
    EXPECT_EQ(posted_error_code(), 23);
    EXPECT_THAT(describe_requests(server_->requests()), ElementsAre("update check", "event 8/1"));
    EXPECT_FALSE(qn::test::read_file(install_dir()).size());
    // The install directory must not even be created.
    EXPECT_NE(access(install_dir().c_str(), F_OK), 0);
}

// The failing range reports its error; the end of the failed download may report it once more.
TEST_F(DeployFailureTest, CutRangeFailsTheDownload) {
    serve_package();
    // The cutting behaviour is set with times(1).
    server_->set_behaviour("/packages/0/package.zip",
                           qn::test::ServerBehaviour::cutting_body_after(1).times(1));
    auto result = install_from_server();
    auto lines = status_and_error_lines(result);
    // The ASSERT stops the test before the slices below could run past the ends. The minimum of 6
    // is three leading lines, at least one error and two trailing lines.
    ASSERT_GE(lines.size(), 6u) << result.out;
    EXPECT_THAT(std::vector<std::string>(lines.begin(), lines.begin() + 3),
                ElementsAre(kStarting, kConnecting, kDownloading));
    EXPECT_THAT(std::vector<std::string>(lines.end() - 2, lines.end()),
                ElementsAre(kFailed, kStopped));
    // Each applies to a slice that is non-empty because of the size check above, so at least one
    // error 8 line is required.
    EXPECT_THAT(std::vector<std::string>(lines.begin() + 3, lines.end() - 2),
                Each("event.error[8]:could not download an overall installer data. Details: "
                     "[Server data transmition error]"));
    EXPECT_EQ(posted_error_code(), 8);
    // The download still makes exactly four GETs, and no event is reported after them.
    EXPECT_THAT(describe_requests(server_->requests()),
                ElementsAreArray(with_download({"update check", "event 8/1", "event 5/1"}, {})));
    EXPECT_NE(access(install_dir().c_str(), F_OK), 0);
}

// Base64 is case-sensitive: a digest that differs only in case names other bytes.
TEST_F(DeployFailureTest, DigestDifferingInCaseOnlyIsRejected) {
    // The case-swapped Base64 digest is what the server announces, so the downloaded bytes no
    // longer match it.
    serve_package(
        {}, [](qn::test::ServerApp& app) { app.hash = swap_case(file_digest(app.package_file)); });
    auto result = install_from_server();
    // The rejection prints no event.error line, and the posted log carries error code 0.
    EXPECT_THAT(status_and_error_lines(result),
                ElementsAre(kStarting, kConnecting, kDownloading, kFailed, kStopped));
    EXPECT_EQ(posted_error_code(), 0);
    // The run's last report is event 1/0, right after the download.
    EXPECT_THAT(
        describe_requests(server_->requests()),
        ElementsAreArray(with_download({"update check", "event 8/1", "event 5/1"}, {"event 1/0"})));
    EXPECT_NE(access(install_dir().c_str(), F_OK), 0);
}

TEST_F(DeployFailureTest, InstallDirectoryThatIsAFileIsLeftAlone) {
    // The file is written before the server starts, so it is already in place when the helper
    // reaches the install step.
    qn::test::write_file(install_dir(), "a file in the way");
    serve_package();
    auto result = install_from_server();
    EXPECT_THAT(status_and_error_lines(result),
                ElementsAre(kStarting, kConnecting, kDownloading, kInstalling,
                            "event.error[17]:Install directory could not be created! Terminate.",
                            kFailed, kStopped));
    EXPECT_EQ(posted_error_code(), 17);
    EXPECT_THAT(describe_requests(server_->requests()),
                ElementsAreArray(with_download({"update check", "event 8/1", "event 5/1"},
                                               {"event 1/1", "event 6/1", "event 20/8"})));
    // The file's contents are unchanged after the run.
    EXPECT_EQ(qn::test::read_file(install_dir()), "a file in the way");
}

// unzip's own exit status is not looked at: a damaged archive counts as unpacked, its manifest
// is missing, deployer.xml's lists stay, and the run stops when their sources are not there.
// The copy reports its line, and install on device reports it again.
TEST_F(DeployFailureTest, DamagedArchiveStopsAtTheCopy) {
    // The bytes start with the zip local-file signature, so the file looks like a zip at first.
    const std::string damaged = sandbox_.file("damaged.zip");
    qn::test::write_file(damaged, "PK\x03\x04 this is not the rest of a zip archive");
    qn::test::UpdateServerConfig config;
    // The server is built here instead of through serve_package, because serve_package always zips
    // the sample package.
    config.apps.push_back(qn::test::ServerApp::with_package(kAppId, kVersion, damaged));
    server_ = std::make_unique<qn::test::UpdateServer>(config);
    auto result = install_from_server();
    EXPECT_THAT(status_and_error_lines(result),
                ElementsAre(kStarting, kConnecting, kDownloading, kInstalling, kCopyFailed,
                            kCopyFailed, kFailed, kStopped));
    // Although two copy errors are printed, the posted error code is 0.
    EXPECT_EQ(posted_error_code(), 0);
    EXPECT_THAT(describe_requests(server_->requests()),
                ElementsAreArray(with_download(
                    {"update check", "event 8/1", "event 5/1"},
                    {"event 1/1", "event 6/1", "event 110/1", "event 112/1", "event 116/1",
                     "event 117/1", "event 113/1", "event 114/0", "event 20/8", "event 2/1"})));
    // A missing source is not an exception of the file layer, so no error code goes with it.
    EXPECT_EQ(event_extra_code(server_->requests(), 114), 0);
}

}  // namespace
}  // namespace qn::e2e
