#include "omaha/omaha_client.h"

#include <Poco/AutoPtr.h>
#include <Poco/Channel.h>
#include <Poco/DOM/AutoPtr.h>
#include <Poco/DOM/DOMParser.h>
#include <Poco/DOM/Document.h>
#include <Poco/DOM/Element.h>
#include <Poco/DOM/NamedNodeMap.h>
#include <Poco/DOM/NodeList.h>
#include <Poco/Message.h>
#include <Poco/Util/XMLConfiguration.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>

#include "support/temp_dir.h"
#include "support/test_ca.h"
#include "support/update_server.h"
#include "system/platform_info.h"
#include "util/cipher_aes256.h"
#include "util/cipher_engine.h"
#include "util/installer_logger.h"
#include "util/storage_keys.h"

namespace qnsdk::installer {
namespace {

using qn::test::RecordedRequest;
using qn::test::ServerBehaviour;
using qn::test::UpdateServer;
using qn::test::UpdateServerConfig;

// The request path the clients post to; server behaviours are configured under it, and recorded
// requests are read back from it.
constexpr const char kOmahaPath[] = "/service/update2";
// Its ProductVersion, 10.15.7, is what the update check later reports as the os version and as the
// start of sp.
constexpr const char kSystemVersionPlist[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
    "<key>ProductBuildVersion</key><string>19H2</string>"
    "<key>ProductVersion</key><string>10.15.7</string></dict></plist>\n";

// Collects what the "Installer" logger writes while it exists.
class LogCapture : public Poco::Channel {
public:
    // The mutex guards lines_ so that log and count can run on different threads without racing.
    void log(const Poco::Message& message) override {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(message.getText());
    }
    // Counts only entries whose whole text equals the line; a partial match does not count.
    int count(const std::string& line) const {
        std::lock_guard<std::mutex> lock(mutex_);
        return static_cast<int>(std::count(lines_.begin(), lines_.end(), line));
    }

private:
    // Mutable so that the const count can still lock it.
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Encrypts with the storage key and IV. A failed encryption is recorded as a test failure, but
// whatever sealed holds is still returned.
std::string seal(const std::string& text) {
    std::string sealed;
    EXPECT_TRUE(qnsdk::util::ciphers::Engine<qnsdk::util::ciphers::AES256>::encrypt(
        GetStorageKey(), GetStorageIv(), text, sealed, true));
    return sealed;
}

// A configuration holding the certificates, in this order, for the host 127.0.0.1.
Poco::AutoPtr<Poco::Util::AbstractConfiguration> ca_storage(const std::vector<std::string>& pems) {
    // Each certificate's priority is its index, so the first PEM gets priority 0. For example,
    // three PEMs give entries with priorities 0, 1 and 2, and each one has the sealed host as its
    // id and the sealed PEM as its text.
    std::ostringstream xml;
    xml << "<config><envs>";
    for (size_t priority = 0; priority < pems.size(); ++priority) {
        xml << "<env priority=\"" << priority << "\" id=\"" << seal("127.0.0.1") << "\">"
            << seal(pems[priority]) << "</env>";
    }
    xml << "</envs></config>";
    std::istringstream in(xml.str());
    // The AutoPtr takes ownership of the newly created configuration.
    return new Poco::Util::XMLConfiguration(in);
}

// The attributes of the first element of that name in a recorded request document.
std::map<std::string, std::string> attributes_of(const std::string& document,
                                                 const std::string& element) {
    // Only the first element of that name is read. A missing element gives an empty map, so
    // callers use count to test for an attribute; at on a missing key would throw
    // std::out_of_range.
    Poco::XML::DOMParser parser;
    Poco::AutoPtr<Poco::XML::Document> parsed = parser.parseString(document);
    Poco::AutoPtr<Poco::XML::NodeList> nodes = parsed->getElementsByTagName(element);
    std::map<std::string, std::string> result;
    if (nodes->length() == 0) {
        return result;
    }
    Poco::AutoPtr<Poco::XML::NamedNodeMap> attributes = nodes->item(0)->attributes();
    for (unsigned long i = 0; i < attributes->length(); ++i) {
        result[attributes->item(i)->nodeName()] = attributes->item(i)->nodeValue();
    }
    return result;
}

// Sets only status and body; every other field of ServerBehaviour keeps its default.
ServerBehaviour answer(int status, const std::string& body) {
    ServerBehaviour behaviour;
    behaviour.status = status;
    behaviour.body = body;
    return behaviour;
}

class OmahaClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Both the route and the version file are set before any client is made, since the OS
        // values in the requests come from this plist.
        set_primary_ip_route("127.0.0.1");
        qn::test::write_file(dir_.file("SystemVersion.plist"), kSystemVersionPlist);
        set_system_version_file(dir_.file("SystemVersion.plist"));
        auto& logger = qnsdk::util::installer_logger();
        // The current channel and level are saved so that TearDown can put them back; otherwise
        // later tests would keep logging into this fixture's capture.
        saved_channel_ = logger.getChannel();
        saved_level_ = logger.getLevel();
        logger.setChannel(log_);
        // At information level, debug and trace messages are filtered out before they reach the
        // capture.
        logger.setLevel(Poco::Message::PRIO_INFORMATION);
    }
    void TearDown() override {
        auto& logger = qnsdk::util::installer_logger();
        logger.setChannel(saved_channel_);
        logger.setLevel(saved_level_);
    }

    // By default no environment is given, so no environment query is sent. The key "KEY" shows up
    // as the brand. The only stored certificate is the CA of this server, so the first handshake
    // succeeds.
    std::unique_ptr<OmahaClient> make_client(const UpdateServer& server,
                                             const std::string& environment = "",
                                             const std::string& installer_key = "KEY") {
        return std::make_unique<OmahaClient>(server.omaha_url(), installer_key, environment,
                                             ca_storage({server.ca().cert_pem}));
    }

    qn::test::TempDir dir_;
    Poco::AutoPtr<LogCapture> log_{new LogCapture};
    Poco::AutoPtr<Poco::Channel> saved_channel_;
    int saved_level_ = 0;
};

// Environment resolution --------------------------------------------------------------------

struct EnvironmentCase {
    const char* title;
    std::string environment;
    std::string answer;  // the server's answer to the query; empty: it is not asked
    bool resolved;       // true: the "env/found" URL is used, else the configured one
    // How many requests the server records under kOmahaPath while the client is being built.
    int expected_queries;
};

// Resolution happens inside the constructor, so server_url and the recorded queries are checked
// right after make_client. The cases show these rules. The env_id and the element name are matched
// without regard to case, while the environment itself must be lower case to match. Entries with a
// missing or empty url are skipped. Any other element, or an id attribute, decides nothing.
// Nesting under environments still counts.
TEST_F(OmahaClientTest, ResolvesTheServerOfTheEnvironment) {
    const char* const found = "https://127.0.0.1:1/env/found";
    const EnvironmentCase cases[] = {
        {"empty environment sends no query", "", "", false, 0},
        {"lower-case environment matches a capitalised env_id", "dev",
         std::string("<response><environments><env env_id=\"DEV\" url=\"") + found +
             "\"/></environments></response>",
         true, 1},
        {"environment with a capital never matches", "Dev",
         std::string("<response><env env_id=\"Dev\" url=\"") + found + "\"/></response>", false, 1},
        {"a match without url is passed over", "dev",
         std::string("<response><env env_id=\"dev\"/><env env_id=\"dev\" url=\"\"/>"
                     "<ENV env_id=\"Dev\" url=\"") +
             found + "\"/></response>",
         true, 1},
        {"other elements and attributes do not decide", "dev",
         std::string("<response><server env_id=\"dev\" url=\"https://x.test\"/>"
                     "<env id=\"dev\" url=\"https://y.test\"/></response>"),
         false, 1},
        {"malformed answer keeps the configured URL", "dev", "<response><env", false, 1},
    };
    for (const EnvironmentCase& c : cases) {
        SCOPED_TRACE(c.title);
        UpdateServerConfig config;
        // Only cases with an answer configure the path; the first case expects no query at all.
        if (!c.answer.empty()) {
            config.behaviours[kOmahaPath] = answer(200, c.answer);
        }
        UpdateServer server(config);
        auto client = make_client(server, c.environment);
        EXPECT_EQ(c.resolved ? found : server.omaha_url(), client->server_url());
        const auto queries = server.requests(kOmahaPath);
        ASSERT_EQ(c.expected_queries, static_cast<int>(queries.size()));
        if (!queries.empty()) {
            // The query is the environments document from the request builder, and unlike an
            // update check it carries no machineid.
            EXPECT_NE(std::string::npos, queries[0].body.find("\t<environments/>\n"));
            EXPECT_EQ(0U, attributes_of(queries[0].body, "request").count("machineid"));
        }
    }
}

// Without a configured behaviour, the server answers from config.environments; "stage" matches the
// entry "STAGE" and takes its URL.
TEST_F(OmahaClientTest, EnvironmentListOfTheRealServerIsUsed) {
    UpdateServerConfig config;
    config.environments = {{"qa", "https://127.0.0.1:1/qa"}, {"STAGE", "https://127.0.0.1:1/st"}};
    UpdateServer server(config);
    EXPECT_EQ("https://127.0.0.1:1/st", make_client(server, "stage")->server_url());
}

// A 500 status is enough to ignore the body, even though the body names a matching dev entry.
TEST_F(OmahaClientTest, ServerErrorOnTheQueryKeepsTheConfiguredUrl) {
    UpdateServerConfig config;
    config.behaviours[kOmahaPath] = answer(500, "<response><env env_id=\"dev\" url=\"x\"/>");
    UpdateServer server(config);
    EXPECT_EQ(server.omaha_url(), make_client(server, "dev")->server_url());
}

// Update check and package URL --------------------------------------------------------------

TEST_F(OmahaClientTest, UpdateCheckAgainstTheServerGivesThePackage) {
    // The file holds 9 bytes, which is the size later reported for the package.
    qn::test::write_file(dir_.file("package.zip"), "zip bytes");
    UpdateServerConfig config;
    qn::test::ServerApp app;
    app.appid = "{APP-1}";
    app.package_file = dir_.file("package.zip");
    app.name_base64 = true;
    config.apps = {app};
    UpdateServer server(config);
    auto client = make_client(server);
    client->set_user_id("user-9");

    // A good check returns 1; elsewhere, failed checks return 2 or 3.
    ASSERT_EQ(1, client->update_installer_status_from_remote("{APP-1}", "1.2.3"));
    unsigned long long size = 0;
    std::string hash;
    EXPECT_EQ(server.package_url(0), client->get_installer_data_url(size, &hash));
    EXPECT_EQ(9U, size);
    EXPECT_EQ(28U, hash.size());  // Base64 of a SHA-1 digest

    const auto requests = server.requests(kOmahaPath);
    ASSERT_EQ(1U, requests.size());
    EXPECT_EQ("application/xml; charset=utf-8", requests[0].header("Content-Type"));
    const auto request = attributes_of(requests[0].body, "request");
    EXPECT_EQ("user-9", request.at("userid"));
    // Update checks do send a machine id, unlike the environment query above.
    EXPECT_FALSE(request.at("machineid").empty());
    const auto os = attributes_of(requests[0].body, "os");
    EXPECT_EQ("10.15.7", os.at("version"));
    // sp joins the OS version and the platform arch with an underscore, for example
    // 10.15.7_x86_64.
    EXPECT_EQ("10.15.7_" + get_platform_arch(), os.at("sp"));
    const auto app_attributes = attributes_of(requests[0].body, "app");
    EXPECT_EQ("{APP-1}", app_attributes.at("appid"));
    EXPECT_EQ("1.2.3", app_attributes.at("version"));
    EXPECT_EQ("KEY", app_attributes.at("brand"));
}

struct PackageUrlCase {
    const char* title;
    std::string answer;
    std::string url;
    unsigned long long size;
    std::string hash;
};

TEST_F(OmahaClientTest, FormsThePackageUrl) {
    const PackageUrlCase cases[] = {
        {"code base without a slash gets one",
         "<response><url codebase=\"https://h.test/p\"/>"
         "<package name=\"a.zip\" hash=\"ha\" size=\"10\"/></response>",
         "https://h.test/p/a.zip", 10, "ha"},
        {"code base with a slash gets no second one",
         "<response><url codebase=\"https://h.test/p/\"/><url codebase=\"https://other.test/\"/>"
         "<package name=\"a.zip\" hash=\"ha\" size=\"10\"/></response>",
         "https://h.test/p/a.zip", 10, "ha"},
        {"the byte-wise smallest package name is taken",
         "<response><url codebase=\"https://h.test/\"/>"
         "<package name=\"b.zip\" hash=\"hb\" size=\"2\"/>"
         "<package name=\"a.zip\" hash=\"ha\" size=\"1\"/></response>",
         "https://h.test/a.zip", 1, "ha"},
        {"no package offered", "<response><url codebase=\"https://h.test/\"/></response>", "", 77,
         "untouched"},
        {"no code base", "<response><package name=\"a.zip\" size=\"1\"/></response>", "", 77,
         "untouched"},
    };
    for (const PackageUrlCase& c : cases) {
        SCOPED_TRACE(c.title);
        UpdateServerConfig config;
        config.behaviours[kOmahaPath] = answer(200, c.answer);
        UpdateServer server(config);
        auto client = make_client(server);
        // Each of these answers still counts as a good check; a missing package shows up only as
        // an empty URL.
        ASSERT_EQ(1, client->update_installer_status_from_remote("{APP}", "1"));
        unsigned long long size = 77;
        std::string hash = "untouched";
        EXPECT_EQ(c.url, client->get_installer_data_url(size, &hash));
        EXPECT_EQ(c.size, size);
        EXPECT_EQ(c.hash, hash);
    }
}

TEST_F(OmahaClientTest, NoPackageUrlBeforeAnUpdateCheck) {
    UpdateServer server;
    unsigned long long size = 5;
    // Before any check, the result is empty, size is not touched, and a null hash pointer is
    // accepted.
    EXPECT_EQ("", make_client(server)->get_installer_data_url(size, nullptr));
    EXPECT_EQ(5U, size);
}

TEST_F(OmahaClientTest, FailedUpdateChecksKeepTheEarlierAnswer) {
    const char* const parse_error = "event.error[2]:could not parse a response from Omaha server.";
    const struct {
        const char* title;
        ServerBehaviour behaviour;
        int result;
        int parse_errors_logged;
    } cases[] = {
        {"empty answer", answer(200, ""), 3, 0},
        {"server error", answer(500, "<response/>"), 3, 0},
        {"malformed XML", answer(200, "<response><url codebase=\"x\">"), 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        UpdateServerConfig config;
        config.behaviours[kOmahaPath] =
            answer(200,
                   "<response><url codebase=\"https://h.test\"/><package name=\"a.zip\"/>"
                   "</response>");
        config.behaviours[kOmahaPath].count = 1;
        UpdateServer server(config);
        auto client = make_client(server);
        ASSERT_EQ(1, client->update_installer_status_from_remote("{APP}", "1"));
        // The three cases share one fixture and one capture, so the count is taken as a difference
        // from the number before the failing check.
        const int logged_before = log_->count(parse_error);

        server.set_behaviour(kOmahaPath, c.behaviour);
        EXPECT_EQ(c.result, client->update_installer_status_from_remote("{APP}", "1"));
        EXPECT_EQ(c.parse_errors_logged, log_->count(parse_error) - logged_before);
        unsigned long long size = 0;
        EXPECT_EQ("https://h.test/a.zip", client->get_installer_data_url(size, nullptr));
    }
}

// Event reports -------------------------------------------------------------------------------

TEST_F(OmahaClientTest, ShortEventReportsTypeAndResultOnly) {
    UpdateServer server;
    auto client = make_client(server);
    client->set_user_id("user-1");
    client->set_application_id("{APP}");
    client->set_application_ver("4.5");
    // A null version is ignored; the request still reports "4.5".
    client->set_application_ver(nullptr);

    EXPECT_TRUE(client->send_event(kEventUpdateCheck, kEventResultSuccess));
    const auto requests = server.requests(kOmahaPath);
    ASSERT_EQ(1U, requests.size());
    const auto event = attributes_of(requests[0].body, "event");
    // Fifteen attributes: eventtype (8 here), eventresult (1 here), two empty version fields, and
    // eleven numeric fields left at 0.
    ASSERT_EQ(15U, event.size());
    for (const auto& [name, value] : event) {
        if (name == "eventtype") {
            EXPECT_EQ("8", value);
        } else if (name == "eventresult") {
            EXPECT_EQ("1", value);
        } else if (name == "nextversion" || name == "previousversion") {
            EXPECT_EQ("", value) << name;
        } else {
            EXPECT_EQ("0", value) << name;
        }
    }
    const auto app = attributes_of(requests[0].body, "app");
    EXPECT_EQ("{APP}", app.at("appid"));
    EXPECT_EQ("4.5", app.at("version"));
    EXPECT_EQ("user-1", attributes_of(requests[0].body, "request").at("userid"));
}

TEST_F(OmahaClientTest, FullEventRecordAndSessionIds) {
    UpdateServer server;
    auto client = make_client(server);
    OmahaEvent event;
    event.event_type = kEventCopyFilesFailed;
    event.event_result = kEventResultError;
    event.extra_code = 14;
    EXPECT_TRUE(client->send_event(event));
    EXPECT_TRUE(client->send_event(kEventInstallAbandoned, kEventResultCancelled));

    const auto requests = server.requests(kOmahaPath);
    ASSERT_EQ(2U, requests.size());
    // The test expects kEventCopyFilesFailed to be written as 114 and extra_code as extracode1.
    EXPECT_EQ("114", attributes_of(requests[0].body, "event").at("eventtype"));
    EXPECT_EQ("14", attributes_of(requests[0].body, "event").at("extracode1"));
    EXPECT_EQ("8", attributes_of(requests[1].body, "event").at("eventresult"));
    const auto first = attributes_of(requests[0].body, "request");
    const auto second = attributes_of(requests[1].body, "request");
    // All requests from one client share a session id, while every request gets its own request
    // id.
    EXPECT_EQ(first.at("sessionid"), second.at("sessionid"));
    EXPECT_NE(first.at("requestid"), second.at("requestid"));
}

TEST_F(OmahaClientTest, EventIsFalseWithoutAnUsableAnswer) {
    // Both an empty body and a 500 status make send_event return false.
    for (const ServerBehaviour& behaviour : {answer(200, ""), answer(500, "busy")}) {
        UpdateServerConfig config;
        config.behaviours[kOmahaPath] = behaviour;
        UpdateServer server(config);
        EXPECT_FALSE(make_client(server)->send_event(kEventUpdateCheck, kEventResultSuccess));
    }
}

// Certificates ------------------------------------------------------------------------------

// Counts the certificate failures the HTTP clients report back.
class CountingClient : public OmahaClient {
public:
    using OmahaClient::OmahaClient;
    // Counts each failure, then hands it on to the base class, so the turning through certificates
    // behaves as it would without the count.
    void on_https_invalid_certificate(const void* sender, int error, const char* message,
                                      bool& ignore) override {
        ++invalid_certificates;
        OmahaClient::on_https_invalid_certificate(sender, error, message, ignore);
    }
    int invalid_certificates = 0;
};

// Trace: the first two stored certificates cannot verify the server, so two handshakes fail. The
// third is the server's own CA, so index 2 is reached and one request arrives. No
// internal-server-error line is logged when a later certificate succeeds.
TEST_F(OmahaClientTest, OffersTheStoredCertificatesInTurn) {
    auto& ca = qn::test::TestCa::instance();
    UpdateServer server;
    CountingClient client(
        server.omaha_url(), "KEY", "",
        ca_storage({ca.untrusted_ca().cert_pem, ca.untrusted_server().cert_pem, ca.ca().cert_pem}));

    EXPECT_TRUE(client.send_event(kEventInstallStarted, kEventResultSuccess));
    // Failed handshakes never reach the server; they show as certificate failures.
    EXPECT_EQ(2, client.invalid_certificates);
    EXPECT_EQ(2, client.ca_index());
    EXPECT_EQ(1U, server.requests(kOmahaPath).size());
    EXPECT_EQ(0, log_->count("event.error[16]:internal server error"));
}

// All three certificates fail. The check returns 3, the index stops at the last entry (2) instead
// of running past it, no request reaches the server, and the error is logged exactly once.
TEST_F(OmahaClientTest, GivesUpAfterTheLastStoredCertificate) {
    auto& ca = qn::test::TestCa::instance();
    UpdateServer server;
    CountingClient client(server.omaha_url(), "KEY", "",
                          ca_storage({ca.untrusted_ca().cert_pem, ca.untrusted_server().cert_pem,
                                      ca.untrusted_ca().cert_pem}));

    EXPECT_EQ(3, client.update_installer_status_from_remote("{APP}", "1"));
    EXPECT_EQ(3, client.invalid_certificates);
    EXPECT_EQ(2, client.ca_index());
    EXPECT_TRUE(server.requests(kOmahaPath).empty());
    EXPECT_EQ(1, log_->count("event.error[16]:internal server error"));
}

TEST_F(OmahaClientTest, UnreadableStorageIsLoggedAndPlainHttpStillWorks) {
    UpdateServerConfig config;
    config.https = false;
    UpdateServer server(config);
    // Null storage is logged once while the client is built. A plain HTTP server needs no
    // certificates, and the empty installer key falls back to the brand QuillonGeneral.
    OmahaClient client(server.omaha_url(), "", "", nullptr);
    EXPECT_EQ(1, log_->count("Couldn't load ca certificates"));
    EXPECT_TRUE(client.send_event(kEventDownloadStarted, kEventResultSuccess));
    const auto requests = server.requests(kOmahaPath);
    ASSERT_EQ(1U, requests.size());
    EXPECT_EQ("QuillonGeneral", attributes_of(requests[0].body, "app").at("brand"));
}

// A plain HTTP client never asks for certificates; the rotation must still come to an end.
TEST_F(OmahaClientTest, RotationOverPlainHttpEndsAtTheLastCertificate) {
    UpdateServerConfig config;
    config.https = false;
    std::string refused_url;
    {
        // The server is stopped when the block ends, so its URL now refuses connections.
        UpdateServer gone(config);
        refused_url = gone.url("/gone");
    }
    config.behaviours[kOmahaPath] =
        answer(200, "<response><env env_id=\"dev\" url=\"" + refused_url + "\"/></response>");
    UpdateServer server(config);
    // The stored entries are not real certificates; over plain HTTP they are never used to verify
    // a handshake.
    OmahaClient client(server.omaha_url(), "", "dev", ca_storage({"a", "b", "c"}));
    // Environment resolution sends the client to the refused URL, so every later send fails to
    // connect.
    ASSERT_EQ(refused_url, client.server_url());

    EXPECT_FALSE(client.send_event(kEventDownloadStarted, kEventResultSuccess));
    // Each failed send moves to the next stored entry until the last one, index 2. After that it
    // gives up with one logged error and returns false.
    EXPECT_EQ(2, client.ca_index());
    EXPECT_EQ(1, log_->count("event.error[16]:internal server error"));
}

}  // namespace
}  // namespace qnsdk::installer
