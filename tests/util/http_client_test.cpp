/*
 * Tests the posting client against a local UpdateServer, both through the DataPosterHttp wrapper
 * and through HttpClientPrivate directly. A RecordingConsumer supplies the test CA and records
 * each transmission-error callback, and its script decides retries and replacement bodies. The
 * cases cover how statuses are reported: only 200 and 302 count as valid, 98 marks a network
 * failure and 99 a status outside 98..599. Further cases cover the request as sent, retry counts,
 * refused and dropped connections, and URL scheme handling during set-up.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <regex>

#include "http_recording_consumer.h"
#include "support/update_server.h"
#include "util/data_poster_http.h"
#include "util/http_client_private.h"
#include "util/http_status.h"

namespace qn::test {
namespace {

using qnsdk::util::DataPosterHttp;
using qnsdk::util::HttpStatus;
using qnsdk::util::pimpl::HttpClientPrivate;

// The verification level every caller passes: server certificates are checked.
constexpr int kVerify = 1;
// Seconds every caller passes as time-out.
constexpr uint64_t kTimeout = 60;
constexpr const char kContentType[] = "application/json; charset=utf-8";

// A port nobody listens on: bound once by the system's choice, then released.
int free_port() {
    // The zero-initialised address leaves sin_port 0, so bind lets the system pick a free loopback
    // port and getsockname reads it back. The socket is closed without listening, so later
    // connections to that port are refused.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

// 201 and 204 are success statuses yet count as invalid here; 98 and 99, the client's own failure
// codes, are invalid too.
TEST(HttpStatusTest, OnlyOkAndFoundAreValid) {
    for (int status : {200, 302}) {
        EXPECT_TRUE(HttpStatus::is_valid_status(status)) << status;
    }
    for (int status : {0, 98, 99, 201, 204, 226, 301, 404, 500}) {
        EXPECT_FALSE(HttpStatus::is_valid_status(status)) << status;
    }
}

// consumer_ is built from server_.ca(), so it must be declared after server_, because members are
// initialised in declaration order.
class HttpClient : public ::testing::Test {
protected:
    UpdateServer server_;
    RecordingConsumer consumer_{server_.ca().cert_pem};
};

TEST_F(HttpClient, AnswersByStatus) {
    struct Case {
        int status;
        std::string body;
        std::string expected_body;  // what DataPosterHttp::post returns
        bool consumer_called;
        std::string reason;
    };
    // From the table: only 200 and 302 return the body, and every status except 200 and 201
    // reaches the consumer once. 201 gives neither a body nor a callback.
    const std::vector<Case> cases = {
        {200, "fine", "fine", false, "OK"},
        {201, "made", "", false, "Created"},
        {302, "moved", "moved", true, "Found"},
        {404, "gone", "", true, "Not Found"},
        {97, "", "", true, ""},   // outside 98..599: reported as 99
        {600, "", "", true, ""},  // likewise
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        server_.set_behaviour("/answer", ServerBehaviour::answering(c.status, c.body));
        // A fresh consumer and client per case keep the transmission count to this case alone.
        RecordingConsumer consumer(server_.ca().cert_pem);
        DataPosterHttp client(server_.url("/answer"), &consumer, kVerify);
        EXPECT_EQ(client.post(server_.url("/answer"), "data", kContentType, kTimeout),
                  c.expected_body);
        std::string text = "untouched";
        // Statuses inside 98..599 are reported unchanged; 97 and 600 both become 99.
        const int reported = c.status >= 98 && c.status <= 599 ? c.status : 99;
        EXPECT_EQ(client.status(&text), reported);
        // Reason text is checked only where the table gives one; for out-of-range statuses it is
        // left unchecked.
        if (!c.reason.empty()) {
            EXPECT_EQ(text, c.reason);
        }
        ASSERT_EQ(consumer.transmissions.size(), c.consumer_called ? 1u : 0u);
        if (c.consumer_called) {
            // sent is 1 because the request went out before the status came back; compare the
            // refused connection below, where it is 0.
            EXPECT_EQ(consumer.transmissions[0].sent, 1);
            EXPECT_EQ(consumer.transmissions[0].status, c.status);
            EXPECT_EQ(consumer.transmissions[0].error, "");
        }
    }
}

// The query stays part of the recorded URI, and Content-Length 7 is the byte length of {"x":1}.
TEST_F(HttpClient, SendsThePostAsSpecified) {
    DataPosterHttp client(server_.log_url(), &consumer_, kVerify);
    client.post(server_.log_url() + "?a=1", "{\"x\":1}", kContentType, kTimeout);
    auto requests = server_.requests("/log");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].uri, "/log?a=1");
    EXPECT_EQ(requests[0].body, "{\"x\":1}");
    EXPECT_EQ(requests[0].header("Content-Type"), kContentType);
    EXPECT_EQ(requests[0].header("User-Agent"), "QuillonSDK");
    EXPECT_EQ(requests[0].header("Content-Length"), "7");
    EXPECT_EQ(requests[0].header("Connection"), "Keep-Alive");
}

// Uses HttpClientPrivate, whose post takes no time-out. The error text must look like "message
// (number)", and the consumer receives that same text with sent 0 and status 98.
TEST_F(HttpClient, RefusedConnectionIsANetworkFailureBeforeSending) {
    const std::string url = "https://127.0.0.1:" + std::to_string(free_port()) + "/log";
    HttpClientPrivate client(url, &consumer_, kVerify);
    EXPECT_EQ(client.post(url, "x", kContentType), "");
    EXPECT_EQ(client.status(nullptr), 98);
    EXPECT_TRUE(std::regex_match(client.last_error(), std::regex(R"(.+ \(-?\d+\))")))
        << client.last_error();
    ASSERT_EQ(consumer_.transmissions.size(), 1u);
    EXPECT_EQ(consumer_.transmissions[0].sent, 0);
    EXPECT_EQ(consumer_.transmissions[0].status, 98);
    EXPECT_EQ(consumer_.transmissions[0].error, client.last_error());
}

// The server answers 500 once and then normally. The script asks for a retry only on the first
// callback and supplies "HELLO", so the second request carries that body with Content-Length 5 and
// ends with 200.
TEST_F(HttpClient, RetrySendsTheReplacementBody) {
    server_.set_behaviour("/log", ServerBehaviour::answering(500).times(1));
    consumer_.script = [](size_t call, bool& retry, std::string& body) {
        retry = call == 0;
        body = "HELLO";
    };
    DataPosterHttp client(server_.log_url(), &consumer_, kVerify);
    client.post(server_.log_url(), "original", kContentType, kTimeout);
    EXPECT_EQ(client.status(nullptr), 200);
    auto requests = server_.requests("/log");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].body, "original");
    EXPECT_EQ(requests[1].body, "HELLO");
    EXPECT_EQ(requests[1].header("Content-Length"), "5");
}

// The server always answers 503. The script retries after call 0 but not after call 1, giving
// exactly two requests and two callbacks; the post returns empty and the status stays 503.
TEST_F(HttpClient, RetryOnceThenGiveUpMakesTwoAttempts) {
    server_.set_behaviour("/log", ServerBehaviour::answering(503));
    consumer_.script = [](size_t call, bool& retry, std::string&) { retry = call == 0; };
    DataPosterHttp client(server_.log_url(), &consumer_, kVerify);
    EXPECT_EQ(client.post(server_.log_url(), "x", kContentType, kTimeout), "");
    EXPECT_EQ(server_.requests("/log").size(), 2u);
    EXPECT_EQ(consumer_.transmissions.size(), 2u);
    EXPECT_EQ(client.status(nullptr), 503);
}

TEST(HttpClientPlain, WithoutConsumerAFailureEndsAtOnce) {
    // Without a consumer the set-up fails and leaves plain mode, so the server is plain HTTP.
    UpdateServerConfig config;
    config.https = false;
    UpdateServer plain_server(config);
    plain_server.set_behaviour("/log", ServerBehaviour::answering(500));
    HttpClientPrivate client(plain_server.log_url(), nullptr, kVerify);
    // With no consumer there is no one to ask for a retry, so the single 500 answer is final.
    client.post(plain_server.log_url(), "x", kContentType);
    EXPECT_EQ(client.status(nullptr), 500);
    EXPECT_EQ(plain_server.requests("/log").size(), 1u);
}

// The server closes the connection after receiving the request, so sent is 1 although the status
// is 98.
TEST_F(HttpClient, DroppedConnectionAfterSendingIsANetworkFailure) {
    server_.set_behaviour("/log", ServerBehaviour::dropping());
    DataPosterHttp client(server_.log_url(), &consumer_, kVerify);
    EXPECT_EQ(client.post(server_.log_url(), "x", kContentType, kTimeout), "");
    EXPECT_EQ(client.status(nullptr), 98);
    ASSERT_EQ(consumer_.transmissions.size(), 1u);
    EXPECT_EQ(consumer_.transmissions[0].sent, 1);
}

// Set-up with an ftp URL is not secure, yet status still reads 200; only the text and last_error
// carry the scheme error. A URL without a scheme is treated as secure, while http is not.
TEST(HttpClientSetUp, SchemesAndArguments) {
    RecordingConsumer consumer;
    HttpClientPrivate ftp("ftp://127.0.0.1/file", &consumer, kVerify);
    std::string text;
    EXPECT_FALSE(ftp.secure());
    EXPECT_EQ(ftp.status(&text), 200);
    EXPECT_EQ(text, "Unsupported schema name in the url.");
    EXPECT_EQ(ftp.last_error(), "Unsupported schema name in the url.");

    HttpClientPrivate no_scheme("127.0.0.1/path", &consumer, kVerify);
    EXPECT_TRUE(no_scheme.secure());
    HttpClientPrivate plain("http://127.0.0.1/path", &consumer, kVerify);
    EXPECT_FALSE(plain.secure());

    // A failed _init, whether from an empty URL or a null consumer, leaves the status and its text
    // as they were but always turns secure off, even for a client that was secure.
    for (auto* client : {&ftp, &no_scheme, &plain}) {
        const int before = client->status(&text);
        const std::string text_before = text;
        EXPECT_FALSE(client->_init("", &consumer));
        EXPECT_FALSE(client->_init("https://127.0.0.1/", nullptr));
        EXPECT_EQ(client->status(&text), before);
        EXPECT_EQ(text, text_before);
        EXPECT_FALSE(client->secure());
    }
}

}  // namespace
}  // namespace qn::test
