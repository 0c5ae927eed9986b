// Adds PEM-encoded X.509 certificates held in memory to an OpenSSL certificate store.
#pragma once

#include <openssl/ossl_typ.h>

#include <string>

namespace qnsdk::poco::extension {

// Reads certificates one after the other until none is left or one fails to parse, and adds
// each to the store. Answers how many were read.
int add_pem_certificates(X509_STORE* store, const std::string& pem_text);

}  // namespace qnsdk::poco::extension
