/*
 * Tests how certificate trust decides whether a post reaches an HTTPS UpdateServer. A table pairs
 * a server certificate from TestCa with the CA text the consumer returns, the verification level
 * and the consumer's ignore answer. It expects 200 when the request arrives and 98 when the
 * handshake fails before anything is sent. Further tests force TLS set-up to fail by registering a
 * foreign handler factory under the client's name. They also check that a destroyed client's
 * handler never reaches its consumer, and that host names are checked inside a private network
 * namespace.
 */
#include <gtest/gtest.h>

#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPSClientSession.h>
#include <Poco/Net/SSLException.h>
#include <Poco/Net/SSLManager.h>

#include "http_recording_consumer.h"
#include "support/child_process.h"
#include "support/network_namespace.h"
#include "support/update_server.h"
#include "util/data_poster_http.h"
#include "util/http_client_private.h"

namespace qn::test {
namespace {

using qnsdk::util::DataPosterHttp;
using qnsdk::util::pimpl::HttpClientPrivate;

constexpr int kVerify = 1;
constexpr int kNoVerify = 0;
constexpr uint64_t kTimeout = 60;
constexpr const char kContentType[] = "application/json; charset=utf-8";
// The name of the process-wide handler factory the client registers.
constexpr const char kFactoryName[] = "HttpsClientFactoryCert";

// A PEM certificate whose Base64 body no longer decodes.
std::string damaged(std::string pem) {
    // Skips the BEGIN line and overwrites 8 characters, starting 10 characters into the body, with
    // '*', which is outside the Base64 alphabet. It needs at least 18 body characters after the
    // first newline.
    const size_t body = pem.find('\n') + 1;
    pem.replace(body + 10, 8, "********");
    return pem;
}

// Certificates and CA text are given as functions, so TestCa is called inside the test body and
// not while the static table is built.
struct TlsCase {
    std::string name;
    CertificateFiles (*server_certificate)();
    std::string (*ca_text)();
    int level;
    bool ignore_errors;
    int status;
};

CertificateFiles good() {
    return TestCa::instance().server();
}
CertificateFiles untrusted() {
    return TestCa::instance().untrusted_server();
}
CertificateFiles expired() {
    return TestCa::instance().expired_server();
}
std::string trusted_ca() {
    return TestCa::instance().ca().cert_pem;
}
std::string no_ca() {
    return "";
}
// A damaged entry sits between two good ones. The table expects the certificate before the damage
// to be trusted and the one after it not, in both orders.
std::string trusted_damaged_untrusted() {
    auto& ca = TestCa::instance();
    return ca.ca().cert_pem + damaged(ca.untrusted_ca().cert_pem) + ca.untrusted_ca().cert_pem;
}
std::string untrusted_damaged_trusted() {
    auto& ca = TestCa::instance();
    return ca.untrusted_ca().cert_pem + damaged(ca.ca().cert_pem) + ca.ca().cert_pem;
}

class HttpClientTls : public ::testing::TestWithParam<TlsCase> {};

// The server records the request only when the status is 200. On 98 the handshake failed before
// sending, so there is exactly one callback with sent 0, and the certificate was reported as
// invalid.
TEST_P(HttpClientTls, TrustDecidesTheOutcome) {
    const TlsCase& c = GetParam();
    UpdateServerConfig config;
    config.certificate = c.server_certificate();
    UpdateServer server(config);
    RecordingConsumer consumer(c.ca_text());
    consumer.ignore_certificate_errors = c.ignore_errors;
    DataPosterHttp client(server.log_url(), &consumer, c.level);
    client.post(server.log_url(), "{}", kContentType, kTimeout);
    EXPECT_EQ(client.status(nullptr), c.status);
    EXPECT_EQ(server.requests("/log").size(), c.status == 200 ? 1u : 0u);
    if (c.status == 98) {
        ASSERT_EQ(consumer.transmissions.size(), 1u);
        EXPECT_EQ(consumer.transmissions[0].sent, 0);
        EXPECT_FALSE(consumer.invalid_certificates.empty());
    }
}

// SystemCasOnly returns empty CA text, so the test CA is not trusted. ConsumerIgnoresError and
// NoVerification both reach an untrusted server, the first by the consumer's ignore answer and the
// second by level 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, HttpClientTls,
    ::testing::Values(TlsCase{"Trusted", good, trusted_ca, kVerify, false, 200},
                      TlsCase{"UntrustedCa", untrusted, trusted_ca, kVerify, false, 98},
                      TlsCase{"Expired", expired, trusted_ca, kVerify, false, 98},
                      TlsCase{"SystemCasOnly", good, no_ca, kVerify, false, 98},
                      TlsCase{"ConsumerIgnoresError", untrusted, trusted_ca, kVerify, true, 200},
                      TlsCase{"NoVerification", untrusted, trusted_ca, kNoVerify, false, 200},
                      TlsCase{"FirstOfDamagedListTrusted", good, trusted_damaged_untrusted, kVerify,
                              false, 200},
                      TlsCase{"ThirdOfDamagedListNotAdded", untrusted, trusted_damaged_untrusted,
                              kVerify, false, 98},
                      TlsCase{"OnlyFirstOfDamagedListAdded", good, untrusted_damaged_trusted,
                              kVerify, false, 98}),
    [](const ::testing::TestParamInfo<TlsCase>& param) { return param.param.name; });

// Something else registered under the factory's name makes every TLS set-up fail.
class ForeignFactory : public Poco::Net::CertificateHandlerFactory {
public:
    // Returns no handler at all, which is what makes the client's TLS set-up fail.
    Poco::Net::InvalidCertificateHandler* create(bool) const override { return nullptr; }
};

// The foreign factory is in place only while the client is constructed, then removed again. The
// failed set-up is reported once, with the client itself as sender, while status stays 200 with
// the error text. A later post to the https URL must fail with 98 and leave the plain server,
// which would record any request, empty.
TEST(HttpClientTlsSetUp, FailedSetUpNeverSendsHttpsInClear) {
    UpdateServerConfig config;
    config.https = false;  // would record the request if it went out unencrypted
    UpdateServer plain_server(config);
    const std::string url = "https://127.0.0.1:" + std::to_string(plain_server.port()) + "/log";

    auto& factories = Poco::Net::SSLManager::instance().certificateHandlerFactoryMgr();
    factories.removeFactory(kFactoryName);
    factories.setFactory(kFactoryName, new ForeignFactory);
    RecordingConsumer consumer(TestCa::instance().ca().cert_pem);
    HttpClientPrivate client(url, &consumer, kVerify);
    factories.removeFactory(kFactoryName);

    EXPECT_FALSE(client.secure());
    ASSERT_EQ(consumer.invalid_certificates.size(), 1u);
    EXPECT_EQ(consumer.invalid_certificates[0].sender, &client);
    std::string text;
    EXPECT_EQ(client.status(&text), 200);
    EXPECT_EQ(text, client.last_error());
    EXPECT_FALSE(text.empty());

    EXPECT_EQ(client.post(url, "secret", kContentType), "");
    EXPECT_EQ(client.status(&text), 98);
    EXPECT_NE(text.find("not sent unencrypted"), std::string::npos) << text;
    ASSERT_EQ(consumer.transmissions.size(), 1u);
    EXPECT_EQ(consumer.transmissions[0].sent, 0);
    EXPECT_TRUE(plain_server.requests().empty());
}

// The client is built and destroyed inside the braces. A separate session then uses its own
// Context, with depth 9 and no default CA locations, against the untrusted server. The handshake
// must throw, and the consumer of the gone client must receive no invalid-certificate callback.
TEST(HttpClientTlsHandler, ConsumerIsNotCalledAfterItsClientIsGone) {
    UpdateServerConfig config;
    config.certificate = TestCa::instance().untrusted_server();
    UpdateServer server(config);
    RecordingConsumer consumer(TestCa::instance().ca().cert_pem);
    consumer.ignore_certificate_errors = true;
    { DataPosterHttp client(server.log_url(), &consumer, kVerify); }

    // Another TLS connection of the process, like the downloader's, with its own context.
    Poco::Net::Context::Ptr context = new Poco::Net::Context(
        Poco::Net::Context::CLIENT_USE, "", "", "", Poco::Net::Context::VERIFY_RELAXED, 9, false);
    Poco::Net::HTTPSClientSession session("127.0.0.1", Poco::UInt16(server.port()), context);
    Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, "/x");
    EXPECT_THROW(session.sendRequest(request), Poco::Net::SSLException);
    EXPECT_TRUE(consumer.invalid_certificates.empty());
}

// Host names of loopback addresses are not checked in the relaxed mode, so this test runs in a
// private network namespace where the server listens on a non-loopback address of its own.
constexpr const char kNamespaceAddress[] = "10.77.0.1";

// Runs only in the namespace child. A certificate issued for the namespace address succeeds with
// 200, and the wrong-host certificate fails with 98; the certificate path and text are printed on
// mismatch.
void check_host_names_inside_namespace() {
    ASSERT_TRUE(add_namespace_address(kNamespaceAddress));
    struct Case {
        CertificateFiles certificate;
        int status;
    };
    const std::vector<Case> cases = {
        {TestCa::instance().server_for_address(kNamespaceAddress), 200},
        {TestCa::instance().wrong_host_server(), 98},
    };
    for (const auto& c : cases) {
        UpdateServerConfig config;
        config.bind_address = kNamespaceAddress;
        config.certificate = c.certificate;
        UpdateServer server(config);
        RecordingConsumer consumer(TestCa::instance().ca().cert_pem);
        DataPosterHttp client(server.log_url(), &consumer, kVerify);
        client.post(server.log_url(), "{}", kContentType, kTimeout);
        std::string text;
        EXPECT_EQ(client.status(&text), c.status) << c.certificate.cert_path << ": " << text;
    }
}

// In the parent, this reruns the same tests in a private network namespace and passes only if that
// child exits with 0, printing its output otherwise. It is skipped where no namespace can be made.
TEST(HttpClientTlsHostName, WrongHostNameIsANetworkFailure) {
    if (in_network_namespace_child()) {
        check_host_names_inside_namespace();
        return;
    }
    if (!network_namespaces_available()) {
        GTEST_SKIP() << "no private network namespace available";
    }
    ProcessResult result = rerun_in_network_namespace("HttpClientTlsHostName.*");
    EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
}

}  // namespace
}  // namespace qn::test
