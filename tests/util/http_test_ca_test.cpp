/*
 * Checks the TestCa certificates with the openssl command-line tool, so the HTTPS tests use
 * certificates that behave as their names say. It checks which certificate chains to which CA,
 * that the expired one fails verification, and which certificate names the loopback address.
 */
#include "support/test_ca.h"

#include <gtest/gtest.h>

#include "support/child_process.h"

namespace qn::test {
namespace {

// openssl verify against one CA file; exit status 0 means the chain and dates are good.
int verify(const CertificateFiles& ca, const CertificateFiles& leaf) {
    // Returns the process exit status; a non-zero value means verification failed, for example for
    // a foreign chain or outside the validity dates.
    return run_process("openssl", {"verify", "-CAfile", ca.cert_path, leaf.cert_path}).exit_status;
}

TEST(HttpTestCa, ServerCertificatesChainAsIntended) {
    TestCa& ca = TestCa::instance();
    EXPECT_EQ(verify(ca.ca(), ca.server()), 0);
    EXPECT_EQ(verify(ca.ca(), ca.wrong_host_server()), 0);
    EXPECT_NE(verify(ca.ca(), ca.untrusted_server()), 0);
    EXPECT_EQ(verify(ca.untrusted_ca(), ca.untrusted_server()), 0);
    EXPECT_NE(verify(ca.ca(), ca.expired_server()), 0);
}

// -checkip prints "does match" or "does NOT match". The rfind at position 0 works as a starts-with
// test, so cert_pem must be PEM text.
TEST(HttpTestCa, ServerCertificateNamesLoopback) {
    TestCa& ca = TestCa::instance();
    auto check = [&](const CertificateFiles& leaf, const std::string& ip) {
        return run_process("openssl", {"x509", "-in", leaf.cert_path, "-noout", "-checkip", ip})
            .out;
    };
    EXPECT_NE(check(ca.server(), "127.0.0.1").find("does match"), std::string::npos);
    EXPECT_NE(check(ca.wrong_host_server(), "127.0.0.1").find("does NOT match"), std::string::npos);
    EXPECT_EQ(ca.server().cert_pem.rfind("-----BEGIN CERTIFICATE-----", 0), 0u);
}

}  // namespace
}  // namespace qn::test
