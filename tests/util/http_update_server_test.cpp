/*
 * Drives the test UpdateServer with the real curl tool, checking its answers before other tests
 * rely on them. The fixture writes a ten-byte package and configures one environment and one app
 * in two versions, one with a package and one without. The tests cover update-check, environment
 * and event answers, byte ranges, per-path misbehaviour, request recording with a changed log
 * status, and plain HTTP.
 */
#include "support/update_server.h"

#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace qn::test {
namespace {

// curl's exit codes for an empty reply and for a body cut short.
constexpr int kCurlEmptyReply = 52;
constexpr int kCurlPartialFile = 18;

// Ten bytes, which gives size="10" in the update answer and the /10 total in Content-Range.
const std::string kPackageBytes = "0123456789";
// Base64 of the SHA-1 digest of kPackageBytes.
const std::string kPackageHash = "h6zsF82dzSCnFsws9nQXtxyKcBY=";

struct CurlAnswer {
    int exit_status = -1;
    std::string head;
    std::string body;
};

// One request through the real curl, trusting the test CA.
CurlAnswer curl(const UpdateServer& server, const std::string& path,
                std::vector<std::string> extra = {}, const std::string& post_body = "") {
    // -sS hides progress but keeps error messages, and -i puts the response head into the output.
    // A POST body goes through standard input via "@-" and is sent byte for byte.
    std::vector<std::string> args = {"-sS", "-i", "--cacert", server.ca().cert_path};
    ProcessOptions options;
    if (!post_body.empty()) {
        args.insert(args.end(), {"-X", "POST", "--data-binary", "@-"});
        options.stdin_text = post_body;
    }
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(server.url(path));
    ProcessResult result = run_process("curl", args, options);
    // head starts as the whole output; if no blank line separates head from body, it stays so and
    // body stays empty.
    CurlAnswer answer{result.exit_status, result.out, ""};
    auto split = result.out.find("\r\n\r\n");
    if (split != std::string::npos) {
        answer.head = result.out.substr(0, split);
        answer.body = result.out.substr(split + 4);
    }
    return answer;
}

class HttpUpdateServer : public ::testing::Test {
protected:
    // package_ uses dir_, so dir_ must be declared first. The environment URL with port 1 is only
    // text that the server echoes back.
    HttpUpdateServer() {
        write_file(package_, kPackageBytes);
        config_.environments = {{"prod", "https://127.0.0.1:1/prod"}};
        config_.apps = {ServerApp::with_package("{APP}", "1.0", package_),
                        ServerApp::without_package("{APP}", "2.0")};
    }

    TempDir dir_;
    std::string package_ = dir_.file("package.zip");
    UpdateServerConfig config_;
};

TEST_F(HttpUpdateServer, AnswersOmahaRequests) {
    UpdateServer server(config_);
    const std::string check =
        "<request protocol=\"3.0\"><app appid=\"{APP}\" version=\"1.0\"><updatecheck/></app>"
        "</request>";
    CurlAnswer answer = curl(server, "/service/update2", {}, check);
    EXPECT_NE(answer.body.find("<updatecheck status=\"ok\">"), std::string::npos) << answer.body;
    // The codebase must be the server's own /packages/0/ URL, and the package entry carries the
    // Base64 SHA-1 digest and the size of 10 bytes.
    EXPECT_NE(answer.body.find("<url codebase=\"" + server.url("/packages/0/") + "\"/>"),
              std::string::npos);
    EXPECT_NE(answer.body.find("<package hash=\"" + kPackageHash +
                               "\" name=\"package.zip\" required=\"true\" size=\"10\"/>"),
              std::string::npos);

    answer = curl(server, "/service/update2", {},
                  "<request><app appid=\"{APP}\" version=\"2.0\"><updatecheck/></app></request>");
    EXPECT_NE(answer.body.find("<updatecheck status=\"noupdate\"/>"), std::string::npos);

    answer = curl(server, "/service/update2", {}, "<request><environments/></request>");
    EXPECT_NE(answer.body.find("<env env_id=\"prod\" url=\"https://127.0.0.1:1/prod\"/>"),
              std::string::npos);

    answer = curl(server, "/service/update2", {},
                  "<request><app appid=\"{APP}\"><event eventtype=\"8\"/></app></request>");
    EXPECT_NE(answer.body.find("<event status=\"ok\"/>"), std::string::npos);
}

TEST_F(HttpUpdateServer, ServesByteRanges) {
    UpdateServer server(config_);
    const std::string path = server.package_path(0);
    struct Case {
        std::string range;
        std::string status;
        std::string body;
    };
    // Size 10 means the last index is 9. "bytes=8-99" is clipped to "89", and "bytes=6-" runs to
    // the end. The unknown unit "items" is ignored and gives the whole file, while a start of 10
    // lies past the end and gives 416.
    const std::vector<Case> cases = {
        {"bytes=2-5", "206", "2345"},        {"bytes=6-", "206", "6789"},
        {"bytes=8-99", "206", "89"},         {"", "200", kPackageBytes},
        {"items=1-2", "200", kPackageBytes}, {"bytes=10-12", "416", ""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> extra;
        if (!c.range.empty()) {
            extra = {"-H", "Range: " + c.range};
        }
        CurlAnswer answer = curl(server, path, extra);
        // Characters 9 to 11 hold the status code, which assumes a status line starting with
        // "HTTP/1.x ".
        EXPECT_EQ(answer.head.substr(9, 3), c.status) << c.range;
        EXPECT_EQ(answer.body, c.body) << c.range;
    }
    CurlAnswer answer = curl(server, path, {"-H", "Range: bytes=2-5"});
    EXPECT_NE(answer.head.find("Content-Range: bytes 2-5/10"), std::string::npos);
}

TEST_F(HttpUpdateServer, MisbehavesPerPath) {
    UpdateServer server(config_);
    const std::string path = server.package_path(0);
    const std::vector<std::string> range = {"-H", "Range: bytes=2-5"};

    server.set_behaviour(path, ServerBehaviour::ignoring_range());
    // With ranges ignored, the whole package comes back even though bytes 2-5 were asked for.
    EXPECT_EQ(curl(server, path, range).body, kPackageBytes);

    server.set_behaviour(path, ServerBehaviour::cutting_body_after(1));
    EXPECT_EQ(curl(server, path, range).exit_status, kCurlPartialFile);

    // times(1) drops only the next request, so the following identical request gets the normal
    // range answer.
    server.set_behaviour(path, ServerBehaviour::dropping().times(1));
    EXPECT_EQ(curl(server, path, range).exit_status, kCurlEmptyReply);
    EXPECT_EQ(curl(server, path, range).body, "2345");

    server.set_behaviour("/x", ServerBehaviour::answering(503, "busy"));
    CurlAnswer answer = curl(server, "/x");
    EXPECT_EQ(answer.head.substr(9, 3), "503");
    EXPECT_EQ(answer.body, "busy");

    server.set_behaviour("/x", ServerBehaviour::redirecting("https://127.0.0.1:1/elsewhere"));
    answer = curl(server, "/x");
    EXPECT_EQ(answer.head.substr(9, 3), "302");
    EXPECT_NE(answer.head.find("Location: https://127.0.0.1:1/elsewhere"), std::string::npos);

    server.clear_behaviour("/x");
    // Once its behaviour is cleared, /x has no handler and gets 404.
    EXPECT_EQ(curl(server, "/x").head.substr(9, 3), "404");
}

TEST_F(HttpUpdateServer, RecordsRequestsAndAnswersLogPosts) {
    UpdateServer server(config_);
    EXPECT_EQ(curl(server, "/log", {"-H", "Content-Type: application/json"}, "{\"a\":1}")
                  .head.substr(9, 3),
              "200");
    // Changes the status for later log posts only; the first post already received 200.
    server.set_log_status(201);
    EXPECT_EQ(curl(server, "/log?x=1", {}, "second").head.substr(9, 3), "201");

    auto requests = server.requests("/log");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].body, "{\"a\":1}");
    // The lowercase lookup finds the Content-Type header, so header names are matched without
    // regard to case.
    EXPECT_EQ(requests[0].header("content-type"), "application/json");
    EXPECT_EQ(requests[1].uri, "/log?x=1");
    EXPECT_EQ(requests[1].query, "x=1");
    EXPECT_EQ(server.requests().size(), 2u) << "control requests are not recorded";
}

TEST(HttpUpdateServerPlain, ServesPlainHttp) {
    UpdateServerConfig config;
    config.https = false;
    UpdateServer server(config);
    EXPECT_EQ(server.base_url().rfind("http://127.0.0.1:", 0), 0u);
    CurlAnswer answer = curl(server, "/log", {}, "x");
    EXPECT_EQ(answer.head.substr(9, 3), "200");
}

}  // namespace
}  // namespace qn::test
