// A throw-away certificate authority for HTTPS tests, made with the openssl command at test time.
//
// The main CA signs a server certificate valid for 127.0.0.1 and localhost. Variants (a server
// certificate of a second, untrusted CA; an expired one; one for a wrong host name) are made on
// first use. Everything lives in one private temporary folder per process and is made once.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace qn::test {

// One certificate with its private key, as files and as PEM text.
struct CertificateFiles {
    std::string cert_path;
    std::string key_path;
    std::string cert_pem;
};

class TestCa {
public:
    // The process-wide instance; the first call generates the CA and the server certificate.
    static TestCa& instance();

    // The trusted CA.
    const CertificateFiles& ca() const { return ca_; }
    // Server certificate for 127.0.0.1 and localhost, signed by the trusted CA.
    const CertificateFiles& server() const { return server_; }

    // A second CA nobody trusts, and a 127.0.0.1/localhost server certificate it signed.
    const CertificateFiles& untrusted_ca();
    const CertificateFiles& untrusted_server();
    // Signed by the trusted CA for 127.0.0.1 and localhost, but no longer valid.
    const CertificateFiles& expired_server();
    // Signed by the trusted CA, valid, but for the host names "*.wrong.invalid" only (a wildcard,
    // so that name checks never look the name up).
    const CertificateFiles& wrong_host_server();
    // Signed by the trusted CA for one IP address, also as common name (which is what host
    // name checks of IP addresses compare).
    const CertificateFiles& server_for_address(const std::string& address);

    // The folder holding every generated file.
    const std::string& folder() const { return dir_.path(); }

private:
    TestCa();
    CertificateFiles make_ca(const std::string& name, const std::string& subject);
    CertificateFiles make_server(const std::string& name, const CertificateFiles& issuer,
                                 const std::string& common_name, const std::string& alt_names,
                                 int valid_days);
    void run_openssl(const std::vector<std::string>& args);

    TempDir dir_;
    std::mutex mutex_;
    // Serial numbers of the issued server certificates; unique within this folder's CAs.
    int serial_ = 0;
    CertificateFiles ca_;
    CertificateFiles server_;
    std::unique_ptr<CertificateFiles> untrusted_ca_;
    std::unique_ptr<CertificateFiles> untrusted_server_;
    std::unique_ptr<CertificateFiles> expired_server_;
    std::unique_ptr<CertificateFiles> wrong_host_server_;
    std::map<std::string, CertificateFiles> address_servers_;
};

}  // namespace qn::test
