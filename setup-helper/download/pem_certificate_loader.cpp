#include "download/pem_certificate_loader.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>

namespace qnsdk::poco::extension {

int add_pem_certificates(X509_STORE* store, const std::string& pem_text) {
    if (pem_text.empty()) {
        return 0;
    }
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(pem_text.data(), static_cast<int>(pem_text.size())), &BIO_free);
    int count = 0;
    while (X509* certificate = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
        X509_STORE_add_cert(store, certificate);
        X509_free(certificate);
        ++count;
    }
    // The read that found no further certificate leaves an error behind; a stale entry in this
    // thread's queue would be taken for the cause of a later TLS failure.
    ERR_clear_error();
    return count;
}

}  // namespace qnsdk::poco::extension
