// AES-256 in CBC mode with PKCS#7 padding (OpenSSL EVP).
#pragma once

#include <string>

namespace qnsdk::util::ciphers {

struct AES256 {
    static constexpr size_t kKeySize = 32;  // bytes of an AES-256 key
    static constexpr size_t kIvSize = 16;   // bytes of a CBC initialization vector

    // key points to kKeySize bytes, iv to kIvSize bytes. On failure out is empty. in and out may
    // be the same string.
    static bool encrypt(const unsigned char* key, const unsigned char* iv, const std::string& in,
                        std::string& out);
    static bool decrypt(const unsigned char* key, const unsigned char* iv, const std::string& in,
                        std::string& out);
};

}  // namespace qnsdk::util::ciphers
