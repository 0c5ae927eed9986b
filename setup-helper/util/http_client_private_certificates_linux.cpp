/*
 * On Linux, points the context at OpenSSL's default CA locations and clears any error that call
 * left queued.
 */
#include <openssl/err.h>
#include <openssl/ssl.h>

#include "util/http_client_private_certificates.h"

namespace qnsdk::util::pimpl {

void trust_system_default_cas(Poco::Net::Context& context) {
    SSL_CTX_set_default_verify_paths(context.sslContext());
    ERR_clear_error();
}

}  // namespace qnsdk::util::pimpl
