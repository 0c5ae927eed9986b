/*
 * Tests LogsSender against a local UpdateServer that records each request to its /log endpoint.
 * SetUp fixes the inputs of the device description, a primary route address and a system version
 * plist. It also points OpenSSL's default CA file variable at the server's CA so the HTTPS post is
 * trusted, and TearDown restores or unsets that variable. send builds a sender with fixed fields
 * and posts a log stream, and received_lines parses a recorded body back into its log array.
 */
#include "app/logs_sender.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <list>
#include <regex>

#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/Timestamp.h>

#include "support/temp_dir.h"
#include "support/update_server.h"
#include "system/platform_info.h"
#include "system/uuid_helper.h"

namespace qn::test {
namespace {

using qnsdk::installer::LogsSender;

// OpenSSL's variable naming the default CA file: the "system" CAs of these tests.
constexpr const char kDefaultCaFileVariable[] = "SSL_CERT_FILE";

// A minimal plist passed to set_system_version_file. Its ProductVersion and ProductBuildVersion
// appear in the os field, for example "mac 10.15.7 19H2 (arch)".
const char kSystemVersion[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>ProductBuildVersion</key><string>19H2</string>
<key>ProductVersion</key><string>10.15.7</string>
</dict></plist>
)";

class LogsSenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        qnsdk::installer::set_primary_ip_route("127.0.0.1");
        write_file(dir_.file("SystemVersion.plist"), kSystemVersion);
        qnsdk::installer::set_system_version_file(dir_.file("SystemVersion.plist"));
        // The previous value is saved for TearDown. An unset variable and an empty one are both
        // stored as empty, so either one ends up unset afterwards.
        const char* previous = std::getenv(kDefaultCaFileVariable);
        previous_ca_file_ = previous ? previous : "";
        setenv(kDefaultCaFileVariable, server_.ca().cert_path.c_str(), 1);
    }

    void TearDown() override {
        if (previous_ca_file_.empty()) {
            unsetenv(kDefaultCaFileVariable);
        } else {
            setenv(kDefaultCaFileVariable, previous_ca_file_.c_str(), 1);
        }
    }

    bool send(const std::string& log_text, const std::string& version = "1.2.3") {
        std::stringstream log(log_text);
        // Error code 7 and a message with quotes test number output and JSON escaping. The last
        // argument, 42, shows up after "ID:" in the solution field.
        LogsSender sender(server_.log_url(), "KEY-1", 7, "failed \"here\"", "user-9", version,
                          "42");
        return sender.send(log);
    }

    // The "log" array of the index-th document the endpoint received.
    std::vector<std::string> received_lines(size_t index) {
        auto requests = server_.requests("/log");
        std::vector<std::string> lines;
        // A missing document records a failure and returns no lines, so the caller's comparison
        // fails instead of indexing out of range.
        if (index >= requests.size()) {
            ADD_FAILURE() << "no document " << index;
            return lines;
        }
        Poco::JSON::Parser parser;
        auto document = parser.parse(requests[index].body).extract<Poco::JSON::Object::Ptr>();
        auto array = document->getArray("log");
        // The null check on array means a body without a log member yields no lines.
        for (size_t i = 0; array && i < array->size(); ++i) {
            lines.push_back(array->getElement<std::string>(i));
        }
        return lines;
    }

    TempDir dir_;
    UpdateServer server_;
    std::string previous_ca_file_;
};

TEST_F(LogsSenderTest, PostsTheCompactDocumentWithKeysInByteOrder) {
    // The timestamp can't be predicted, so it is bracketed between two clock reads in Poco's UTC
    // time units.
    const Poco::Timestamp::UtcTimeVal before = Poco::Timestamp().utcTime();
    ASSERT_TRUE(send("first line\nsecond line\n"));
    const Poco::Timestamp::UtcTimeVal after = Poco::Timestamp().utcTime();

    auto requests = server_.requests("/log");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json; charset=utf-8");

    std::smatch ts;
    const std::string body = requests[0].body;
    ASSERT_TRUE(std::regex_search(body, ts, std::regex(R"("ts":(\d+),)")));
    const auto stamp = std::stoll(ts[1].str());
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, after);

    std::list<std::string> macs;
    std::string mac;
    // device_id and uuid come from the same helpers the sender uses, so the expected body follows
    // whatever machine runs the test.
    qnsdk::installer::get_mac_address_list(macs, mac);
    const std::string uuid =
        qnsdk::util::UuidHelper::get_uuid(nullptr, qnsdk::util::UUID_HELPER_COINIT_DEFAULT);
    // Keys appear sorted by byte order and the JSON has no spaces. error_msg keeps the quotes of
    // failed "here" escaped with backslashes.
    const std::string expected =
        "{\"device_id\":\"" + mac +
        "\",\"error_code\":7,\"error_msg\":\"failed \\\"here\\\"\",\"install_key\":\"KEY-1\","
        "\"log\":[\"first line\",\"second line\"],\"os\":\"mac 10.15.7 19H2 (" +
        qnsdk::installer::get_platform_arch() +
        ")\",\"solution\":\"SNT v.1.2.3 - ID:42\",\"ts\":" + ts[1].str() +
        ",\"user_id\":\"user-9\",\"uuid\":\"" + uuid + "\"}";
    EXPECT_EQ(body, expected);
}

TEST_F(LogsSenderTest, SplitsTheLogIntoNonEmptyLines) {
    struct Case {
        std::string log;
        std::vector<std::string> lines;
    };
    // Empty lines are dropped, and a missing final newline still ends the last line. Only \n
    // splits, so a \r stays at the end of its line, and an empty log sends an empty array.
    const std::vector<Case> cases = {
        {"one\n\ntwo\n", {"one", "two"}},
        {"one\ntwo", {"one", "two"}},
        {"", {}},
        {"one\r\ntwo\n", {"one\r", "two"}},
    };
    // Each case posts one more document to the same server, so case i is read back as the i-th
    // request.
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].log);
        ASSERT_TRUE(send(cases[i].log));
        EXPECT_EQ(received_lines(i), cases[i].lines);
    }
}

TEST_F(LogsSenderTest, ReadsFromTheStreamsPosition) {
    std::stringstream log("already read\nnew\n");
    std::string skipped;
    // The first line is consumed before sending, so only what follows the stream's current
    // position is posted.
    std::getline(log, skipped);
    LogsSender sender(server_.log_url(), "k", 0, "", "u", "1", "2");
    ASSERT_TRUE(sender.send(log));
    EXPECT_EQ(received_lines(0), std::vector<std::string>{"new"});
}

TEST_F(LogsSenderTest, SucceedsOnlyFor200And201) {
    struct Case {
        int status;
        bool success;
    };
    for (const auto& c : std::vector<Case>{{200, true}, {201, true}, {302, false}, {500, false}}) {
        SCOPED_TRACE(c.status);
        server_.set_log_status(c.status);
        EXPECT_EQ(send("line\n"), c.success);
    }
    // Four statuses give exactly four requests, so a failure is never sent again.
    EXPECT_EQ(server_.requests("/log").size(), 4u) << "nothing is retried";
}

TEST_F(LogsSenderTest, FailsWhenTheSystemCasDoNotTrustTheEndpoint) {
    // With the default CA file pointing at an untrusted CA, the TLS handshake fails. send returns
    // false and the server records no request, and TearDown still restores the variable.
    setenv(kDefaultCaFileVariable, TestCa::instance().untrusted_ca().cert_path.c_str(), 1);
    EXPECT_FALSE(send("line\n"));
    EXPECT_TRUE(server_.requests("/log").empty());
}

}  // namespace
}  // namespace qn::test
