#include "util/http_client_private_certificates.h"

#include <memory>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

namespace qnsdk::util::pimpl {

size_t add_pem_certificates(Poco::Net::Context& context, const std::string& pem_text) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(pem_text.data(), static_cast<int>(pem_text.size())), &BIO_free);
    X509_STORE* store = SSL_CTX_get_cert_store(context.sslContext());
    size_t added = 0;
    while (bio && store) {
        std::unique_ptr<X509, decltype(&X509_free)> certificate(
            PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr), &X509_free);
        if (!certificate || X509_STORE_add_cert(store, certificate.get()) != 1) {
            break;
        }
        ++added;
    }
    // The end of the text also leaves an error behind; later TLS calls must not read it as theirs.
    ERR_clear_error();
    return added;
}

}  // namespace qnsdk::util::pimpl
