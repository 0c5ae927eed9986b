// Standard Base64 without line breaks, through OpenSSL's Base64 filter.
#pragma once

#include <string>

namespace qnsdk::util::ciphers {

struct Base64 {
    // True when at least one byte was encoded.
    static bool encrypt(const std::string& in, std::string& out);
    // True when the text decoded to at least one byte (characters outside the alphabet decode to
    // nothing). A failing decoder raises std::length_error, which ends a certificate storage load.
    static bool decrypt(const std::string& in, std::string& out);
};

}  // namespace qnsdk::util::ciphers
