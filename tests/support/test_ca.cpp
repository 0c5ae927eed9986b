/*
 * Makes the certificates for HTTPS tests by running the openssl command into one temporary folder
 * that belongs to a single process-wide instance. The constructor makes the trusted CA and its
 * loopback server certificate. The other variants and the per-address certificates are made on
 * first request under mutex_ and cached, so later calls return the same files. make_server writes
 * an extension file, makes a key and a signing request, then has the issuer sign the request with
 * the next serial number. A non-zero openssl exit throws with the tool's error output.
 */
#include "support/test_ca.h"

#include <stdexcept>
#include <vector>

#include "support/child_process.h"

namespace qn::test {
namespace {

// Validity of the CAs and of the good server certificates, in days.
constexpr int kValidDays = 3650;
// A negative validity puts notAfter before the signing time: the certificate is already expired.
constexpr int kExpiredDays = -1;
// Names a good server certificate is valid for.
constexpr const char kLoopbackName[] = "127.0.0.1";
// Subject alternative names in openssl's extension syntax: the IP entry matches clients that
// connect to the address, and the DNS entry matches those that connect to localhost.
constexpr const char kLoopbackNames[] = "IP:127.0.0.1,DNS:localhost";
// Names of the wrong-host certificate; no test connects to this name.
constexpr const char kWrongHostName[] = "*.wrong.invalid";
constexpr const char kWrongHostNames[] = "DNS:*.wrong.invalid";

// Key options shared by CA and server requests: a new P-256 EC key, written without a passphrase
// (-nodes) so the server can load it unattended.
const std::vector<std::string> kEcKeyArgs = {"-newkey", "ec", "-pkeyopt",
                                             "ec_paramgen_curve:prime256v1", "-nodes"};

// Concatenates argument lists so that each openssl call can be built from shared fragments; head
// is taken by value and extended in place.
std::vector<std::string> operator+(std::vector<std::string> head,
                                   const std::vector<std::string>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

}  // namespace

TestCa& TestCa::instance() {
    // A function-local static is constructed once, on the first call, and thread-safely; if
    // openssl fails there, the exception reaches that first caller.
    static TestCa ca;
    return ca;
}

TestCa::TestCa() {
    ca_ = make_ca("ca", "/CN=Quillon Test CA");
    server_ = make_server("server", ca_, kLoopbackName, kLoopbackNames, kValidDays);
}

const CertificateFiles& TestCa::untrusted_ca() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!untrusted_ca_) {
        untrusted_ca_ = std::make_unique<CertificateFiles>(
            make_ca("untrusted-ca", "/CN=Quillon Untrusted Test CA"));
    }
    return *untrusted_ca_;
}

const CertificateFiles& TestCa::untrusted_server() {
    // Called before taking the lock because untrusted_ca() locks mutex_ itself, and std::mutex is
    // not recursive, so calling it under the lock would deadlock.
    const CertificateFiles& issuer = untrusted_ca();
    std::lock_guard<std::mutex> lock(mutex_);
    if (!untrusted_server_) {
        untrusted_server_ = std::make_unique<CertificateFiles>(
            make_server("untrusted-server", issuer, kLoopbackName, kLoopbackNames, kValidDays));
    }
    return *untrusted_server_;
}

const CertificateFiles& TestCa::expired_server() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!expired_server_) {
        expired_server_ = std::make_unique<CertificateFiles>(
            make_server("expired-server", ca_, kLoopbackName, kLoopbackNames, kExpiredDays));
    }
    return *expired_server_;
}

const CertificateFiles& TestCa::wrong_host_server() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!wrong_host_server_) {
        wrong_host_server_ = std::make_unique<CertificateFiles>(
            make_server("wrong-host-server", ca_, kWrongHostName, kWrongHostNames, kValidDays));
    }
    return *wrong_host_server_;
}

// Cached per address string; references into a std::map stay valid as later addresses are added,
// so earlier returned references remain usable.
const CertificateFiles& TestCa::server_for_address(const std::string& address) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = address_servers_.find(address);
    if (found == address_servers_.end()) {
        found = address_servers_
                    .emplace(address, make_server("server-" + address, ca_, address,
                                                  "IP:" + address, kValidDays))
                    .first;
    }
    return found->second;
}

CertificateFiles TestCa::make_ca(const std::string& name, const std::string& subject) {
    // cert_pem stays empty until openssl has written the certificate, and is then read back from
    // cert_path.
    CertificateFiles files{dir_.file(name + ".pem"), dir_.file(name + ".key"), {}};
    run_openssl(std::vector<std::string>{"req", "-x509"} + kEcKeyArgs +
                std::vector<std::string>{"-keyout", files.key_path, "-out", files.cert_path,
                                         "-days", std::to_string(kValidDays), "-subj", subject,
                                         "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                                         "keyUsage=critical,keyCertSign,cRLSign"});
    files.cert_pem = read_file(files.cert_path);
    return files;
}

CertificateFiles TestCa::make_server(const std::string& name, const CertificateFiles& issuer,
                                     const std::string& common_name, const std::string& alt_names,
                                     int valid_days) {
    CertificateFiles files{dir_.file(name + ".pem"), dir_.file(name + ".key"), {}};
    const std::string request = dir_.file(name + ".csr");
    const std::string extensions = dir_.file(name + ".ext");
    write_file(extensions,
               "basicConstraints=CA:FALSE\n"
               "keyUsage=critical,digitalSignature,keyEncipherment\n"
               "extendedKeyUsage=serverAuth\n"
               "subjectAltName=" +
                   alt_names + "\n");
    run_openssl(std::vector<std::string>{"req", "-new"} + kEcKeyArgs +
                std::vector<std::string>{"-keyout", files.key_path, "-out", request, "-subj",
                                         "/CN=" + common_name});
    run_openssl({"x509", "-req", "-in", request, "-CA", issuer.cert_path, "-CAkey", issuer.key_path,
                 "-set_serial", std::to_string(++serial_), "-days", std::to_string(valid_days),
                 "-extfile", extensions, "-out", files.cert_path});
    files.cert_pem = read_file(files.cert_path);
    return files;
}

void TestCa::run_openssl(const std::vector<std::string>& args) {
    ProcessResult result = run_process("openssl", args);
    if (result.exit_status != 0) {
        throw std::runtime_error("openssl failed: " + result.err);
    }
}

}  // namespace qn::test
