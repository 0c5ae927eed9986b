// A cipher with an optional Base64 layer on its cipher text.
#pragma once

#include <string>

#include "util/cipher_base64.h"

namespace qnsdk::util::ciphers {

template <class Cipher>
struct Engine {
    // An empty input, or a null key or iv, gives false.
    static bool encrypt(const unsigned char* key, const unsigned char* iv, const std::string& in,
                        std::string& out, bool base64) {
        if (key == nullptr || iv == nullptr || in.empty()) {
            return false;
        }
        if (!base64) {
            return Cipher::encrypt(key, iv, in, out);
        }
        std::string sealed;
        if (!Cipher::encrypt(key, iv, in, sealed)) {
            return false;
        }
        return Base64::encrypt(sealed, out);
    }

    // in and out may be the same string. When the Base64 layer yields nothing, out is left as
    // it was; a failing decoder raises std::length_error (see Base64::decrypt).
    static bool decrypt(const unsigned char* key, const unsigned char* iv, const std::string& in,
                        std::string& out, bool base64) {
        if (key == nullptr || iv == nullptr) {
            return false;
        }
        if (!base64) {
            return Cipher::decrypt(key, iv, in, out);
        }
        std::string sealed;
        if (!Base64::decrypt(in, sealed)) {
            return false;
        }
        return Cipher::decrypt(key, iv, sealed, out);
    }
};

}  // namespace qnsdk::util::ciphers
