/*
 * Tests of HTTPPartialStreamFactory, which opens one URL for a fixed byte range and returns the
 * body as a stream. fetch builds a factory for a range and a trust text, opens the URL and reads
 * the whole body. Most tests then read nginx's log through requests_so_far to check the Range
 * header, the status and how many requests were sent. Covered are range and whole-file answers,
 * scheme and path handling, basic authentication after a 401, redirections and other statuses as
 * exceptions, a 305 proxy retry and which certificates are trusted.
 */
#include "download/http_partial_stream_factory.h"

#include <Poco/Net/NetException.h>
#include <Poco/StreamCopier.h>
#include <gtest/gtest.h>

#include <memory>

#include "download_test_support.h"

namespace qn::test {
namespace {

using qnsdk::poco::extension::HTTPPartialStreamFactory;

std::string fetch(const std::string& url, int32_t first, int32_t last,
                  const std::string& certificates = TestCa::instance().ca().cert_pem) {
    HTTPPartialStreamFactory factory(first, last, certificates);
    // open returns a raw stream pointer, which unique_ptr deletes after reading; a failure in open
    // reaches the test as an exception.
    std::unique_ptr<std::istream> stream(factory.open(Poco::URI(url)));
    std::string body;
    Poco::StreamCopier::copyToString(*stream, body);
    return body;
}

using PartialStreamTest = NginxFixture;

TEST_F(PartialStreamTest, SendsTheRangeAndReturnsItsBytes) {
    serve_file("hundred.bin", file_content(100));
    EXPECT_EQ(fetch(nginx_->url("/files/hundred.bin"), 0, 99), file_content(100));
    // file_content gives the same bytes each time, so substr(10, 10) is exactly bytes 10-19.
    EXPECT_EQ(fetch(nginx_->url("/files/hundred.bin"), 10, 19), file_content(100).substr(10, 10));

    auto logged = requests_so_far();
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(logged[0].range, "bytes=0-99");
    // 206 shows that nginx honoured the range.
    EXPECT_EQ(logged[0].status, 206);
    EXPECT_EQ(logged[1].range, "bytes=10-19");
}

TEST_F(PartialStreamTest, AcceptsAWholeFileAnswer) {
    // /whole/ ignores the range, so all 10 bytes come back with 200 even though only 0-1 was
    // asked.
    EXPECT_EQ(fetch(nginx_->url("/whole/ten.bin"), 0, 1), file_content(10));
    auto logged = requests_so_far();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].status, 200);
}

TEST_F(PartialStreamTest, SchemeInCapitalsStillUsesTls) {
    std::string url = nginx_->url("/files/ten.bin");
    // Replaces the first five characters, "https", so TLS is chosen only if the scheme is compared
    // without regard to case.
    url.replace(0, 5, "HTTPS");
    EXPECT_EQ(fetch(url, 0, 9), file_content(10));
}

TEST_F(PartialStreamTest, EmptyPathIsRequestedAsRoot) {
    // Range 0-3 of the 4-byte index.html is the whole of "home".
    EXPECT_EQ(fetch(nginx_->url(""), 0, 3), "home");
    auto logged = requests_so_far();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].uri, "/");
}

TEST_F(PartialStreamTest, CredentialsGoOnlyWithTheRetryAfter401) {
    std::string url = nginx_->url("/private/ten.bin");
    url.insert(std::string("https://").size(), "user:secret@");
    EXPECT_EQ(fetch(url, 2, 5), file_content(10).substr(2, 4));

    auto logged = requests_so_far();
    // The first request goes without credentials and gets 401; the retry carries them and gets the
    // range.
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(logged[0].status, 401);
    EXPECT_EQ(logged[1].status, 206);
    EXPECT_EQ(logged[1].range, "bytes=2-5");
}

TEST_F(PartialStreamTest, A401AfterCredentialsIsAnHttpError) {
    std::string url = nginx_->url("/private/ten.bin");
    url.insert(std::string("https://").size(), "user:wrong@");
    EXPECT_THROW(fetch(url, 0, 9), Poco::Net::HTTPException);
    // Only one retry: the second 401 throws instead of sending a third request.
    EXPECT_EQ(requests_so_far().size(), 2u);
}

TEST_F(PartialStreamTest, RedirectionsAreSignalledNotFollowed) {
    for (const char* status : {"301", "302", "303", "307"}) {
        SCOPED_TRACE(status);
        try {
            fetch(nginx_->url(std::string("/status/") + status), 0, 9);
            ADD_FAILURE() << "no redirection signal";
        } catch (const Poco::URIRedirection& redirection) {
            EXPECT_EQ(redirection.uri(), nginx_->url("/files/ten.bin"));
        }
    }
    // Four requests for four statuses show that no redirection was followed to /files/ten.bin.
    EXPECT_EQ(requests_so_far().size(), 4u);
}

TEST_F(PartialStreamTest, OtherStatusesAreHttpErrorsNamingTheUri) {
    // 304 and 306 are in the 3xx range but must still throw HTTPException, not URIRedirection.
    for (const char* status : {"304", "306", "404", "500", "600"}) {
        SCOPED_TRACE(status);
        const std::string url = nginx_->url(std::string("/status/") + status);
        try {
            fetch(url, 0, 9);
            ADD_FAILURE() << "no error";
        } catch (const Poco::Net::HTTPException& error) {
            EXPECT_NE(error.message().find(url), std::string::npos) << error.message();
        }
    }
}

// An nginx location that answers 305 naming proxy.
std::string use_proxy_location(const std::string& path, const std::string& proxy) {
    // always makes nginx add the Location header to the 305 answer as well, which it otherwise
    // adds only to success and redirection statuses.
    return "location = " + path + " { add_header Location " + proxy + " always; return 305; }\n";
}

TEST(PlainHttpTest, ProxyNamedBy305IsUsedForOneRetry) {
    TempDir root;
    write_file(root.file("use-proxy"), "from the proxy");
    // The proxy serves the same root, and its own /again answers 305 again, naming port 1 on
    // loopback.
    const NginxServer proxy(root.path(), use_proxy_location("/again", "http://127.0.0.1:1/"));
    const NginxServer origin(root.path(), use_proxy_location("/use-proxy", proxy.url("/")) +
                                              use_proxy_location("/again", proxy.url("/")));

    // The retry goes to the proxy with the same range, so it returns the first 4 bytes of
    // use-proxy.
    EXPECT_EQ(fetch(origin.url("/use-proxy"), 0, 3), "from");
    // The proxy's 305 is not followed and ends in an HTTP error.
    EXPECT_THROW(fetch(origin.url("/again"), 0, 3), Poco::Net::HTTPException);

    const auto at_origin = origin.requests(2);
    ASSERT_EQ(at_origin.size(), 2u);
    EXPECT_EQ(at_origin[0].status, 305);
    const auto at_proxy = proxy.requests(2);
    ASSERT_EQ(at_proxy.size(), 2u);
    EXPECT_EQ(at_proxy[0].status, 206);
    EXPECT_EQ(at_proxy[0].range, "bytes=0-3");
    EXPECT_EQ(at_proxy[1].status, 305);
}

TEST(PlainHttpTest, OtherSchemesAreTriedAsPlainHttp) {
    TempDir root;
    write_file(root.file("file.txt"), "plain text");
    const NginxServer server(root.path());
    std::string url = server.url("/file.txt");
    url.replace(0, 4, "ftp");
    EXPECT_EQ(fetch(url, 6, 9), "text");
}

// Which server certificate nginx shows and which CA text the client trusts.
struct TrustCase {
    const char* name;
    // Function pointers rather than values, so TestCa::instance() is called when the test runs,
    // not when the case list is built.
    const CertificateFiles& (*server)();
    std::string (*trusted)();
    bool accepted;
};

const CertificateFiles& good_server() {
    return TestCa::instance().server();
}
const CertificateFiles& wrong_host_server() {
    return TestCa::instance().wrong_host_server();
}
const CertificateFiles& expired_server() {
    return TestCa::instance().expired_server();
}
std::string test_ca() {
    return TestCa::instance().ca().cert_pem;
}
std::string other_ca() {
    return TestCa::instance().untrusted_ca().cert_pem;
}
std::string both_cas() {
    // The test CA comes second, so SecondOfTwo passes only if the certificate after the first one
    // in the text is also read.
    return other_ca() + test_ca();
}
std::string system_cas() {
    return "";
}

class TrustTest : public NginxFixture, public ::testing::WithParamInterface<TrustCase> {};

TEST_P(TrustTest, OnlyTheGivenCertificatesAreTrusted) {
    // A second server with the case's certificate over the same files; the fixture's own server
    // keeps running.
    auto server = start_server(GetParam().server());
    HTTPPartialStreamFactory factory(0, 9, GetParam().trusted());
    const Poco::URI uri(server->url("/files/ten.bin"));
    if (GetParam().accepted) {
        std::unique_ptr<std::istream> stream(factory.open(uri));
        EXPECT_TRUE(stream->good());
    } else {
        // delete on the result frees the stream if open returns instead of throwing.
        EXPECT_THROW(delete factory.open(uri), Poco::Net::NetException);
    }
}

INSTANTIATE_TEST_SUITE_P(Certificates, TrustTest,
                         ::testing::Values(TrustCase{"TestCa", good_server, test_ca, true},
                                           TrustCase{"SecondOfTwo", good_server, both_cas, true},
                                           TrustCase{"OtherCa", good_server, other_ca, false},
                                           TrustCase{"SystemSet", good_server, system_cas, false},
                                           TrustCase{"WrongHost", wrong_host_server, test_ca,
                                                     false},
                                           TrustCase{"Expired", expired_server, test_ca, false}),
                         case_name<TrustCase>);

}  // namespace
}  // namespace qn::test
