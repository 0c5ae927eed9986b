/*
 * Runs AES-256-CBC in either direction through one helper; encrypt and decrypt differ only in the
 * direction flag they pass to run_cipher. run_cipher sets up a fresh OpenSSL context, feeds the
 * whole input in one update and finishes the padding block. It writes out only after every step
 * has succeeded.
 */
#include "util/cipher_aes256.h"

#include <openssl/evp.h>

#include <memory>
#include <vector>

namespace qnsdk::util::ciphers {

namespace {

// Direction argument of EVP_CipherInit_ex.
constexpr int kEncryptDirection = 1;
constexpr int kDecryptDirection = 0;

// Deleter for the context's unique_ptr, so the context is freed on every return path.
struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

bool run_cipher(int direction, const unsigned char* key, const unsigned char* iv,
                const std::string& in, std::string& out) {
    // out is written only at the end, so it may be the same string as in.
    std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> context(EVP_CIPHER_CTX_new());
    // Without a key or IV OpenSSL would only half initialize the context.
    if (key == nullptr || iv == nullptr || !context || EVP_CIPHER_CTX_reset(context.get()) != 1) {
        out.clear();
        return false;
    }
    // Encryption can add at most one block of padding, hence the extra EVP_MAX_BLOCK_LENGTH. For
    // example, 20 input bytes are padded to 32 output bytes, which fit in the 52-byte buffer.
    std::vector<unsigned char> buffer(in.size() + EVP_MAX_BLOCK_LENGTH);
    int updated = 0;
    int finished = 0;
    // Each OpenSSL step runs only if the one before it returned 1. A padding check that fails in
    // EVP_CipherFinal_ex during decryption makes the whole call fail.
    const bool ok =
        EVP_CipherInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, key, iv, direction) == 1 &&
        EVP_CIPHER_CTX_set_padding(context.get(), 1) == 1 &&
        EVP_CipherUpdate(context.get(), buffer.data(), &updated,
                         reinterpret_cast<const unsigned char*>(in.data()),
                         static_cast<int>(in.size())) == 1 &&
        EVP_CipherFinal_ex(context.get(), buffer.data() + updated, &finished) == 1;
    if (!ok) {
        out.clear();
        return false;
    }
    out.assign(reinterpret_cast<const char*>(buffer.data()),
               static_cast<size_t>(updated + finished));
    return true;
}

}  // namespace

bool AES256::encrypt(const unsigned char* key, const unsigned char* iv, const std::string& in,
                     std::string& out) {
    return run_cipher(kEncryptDirection, key, iv, in, out);
}

bool AES256::decrypt(const unsigned char* key, const unsigned char* iv, const std::string& in,
                     std::string& out) {
    return run_cipher(kDecryptDirection, key, iv, in, out);
}

}  // namespace qnsdk::util::ciphers
