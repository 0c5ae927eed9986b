/*
 * Base64-encodes and decodes through an OpenSSL BIO chain. For encoding, a Base64 filter is pushed
 * onto a memory sink; for decoding, it is pushed onto a read-only memory buffer. Line breaks are
 * turned off in both directions.
 */
#include "util/cipher_base64.h"

#include <openssl/bio.h>
#include <openssl/evp.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace qnsdk::util::ciphers {

namespace {

struct BioChainFree {
    void operator()(BIO* bio) const { BIO_free_all(bio); }
};
using BioChain = std::unique_ptr<BIO, BioChainFree>;

// A Base64 filter on top of the given source or sink.
BioChain base64_over(BIO* inner) {
    BIO* filter = BIO_new(BIO_f_base64());
    if (filter == nullptr) {
        // The chain owns inner only once it has been pushed, so when the filter cannot be made,
        // inner must be freed here.
        BIO_free(inner);
        return BioChain();
    }
    BIO_set_flags(filter, BIO_FLAGS_BASE64_NO_NL);
    return BioChain(BIO_push(filter, inner));
}

}  // namespace

bool Base64::encrypt(const std::string& in, std::string& out) {
    out.clear();
    BioChain chain = base64_over(BIO_new(BIO_s_mem()));
    if (!chain || in.empty()) {
        return false;
    }
    const int written = BIO_write(chain.get(), in.data(), static_cast<int>(in.size()));
    // Flushing makes the filter emit its last partial group and the '=' padding into the memory
    // sink.
    if (BIO_flush(chain.get()) != 1) {
        return false;
    }
    char* encoded = nullptr;
    const long length = BIO_get_mem_data(BIO_next(chain.get()), &encoded);
    if (encoded != nullptr && length > 0) {
        out.assign(encoded, static_cast<size_t>(length));
    }
    return written > 0;
}

bool Base64::decrypt(const std::string& in, std::string& out) {
    out.clear();
    if (in.empty()) {
        return false;
    }
    BioChain chain = base64_over(BIO_new_mem_buf(in.data(), static_cast<int>(in.size())));
    if (!chain) {
        return false;
    }
    // Decoded bytes are never more than the Base64 characters they come from, so a buffer the size
    // of the input holds the whole result.
    std::vector<char> buffer(in.size());
    const int length = BIO_read(chain.get(), buffer.data(), static_cast<int>(buffer.size()));
    if (length < 0) {
        throw std::length_error("Base64 text could not be decoded");
    }
    out.assign(buffer.data(), static_cast<size_t>(length));
    return !out.empty();
}

}  // namespace qnsdk::util::ciphers
