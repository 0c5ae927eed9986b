/*
 * Turns the build's hex key settings into byte arrays at compile time and hands out pointers to
 * them. The storage and log keys and IVs are namespace-scope arrays that live for the whole
 * program, so the returned pointers stay valid for any caller.
 */
#include "util/storage_keys.h"

#include <array>
#include <cstddef>

#include "build_keys.h"
#include "util/cipher_aes256.h"

namespace qnsdk::installer {

namespace {

using util::ciphers::AES256;

constexpr unsigned char hex_digit_value(char digit) {
    if (digit >= '0' && digit <= '9') {
        return static_cast<unsigned char>(digit - '0');
    }
    if (digit >= 'a' && digit <= 'f') {
        return static_cast<unsigned char>(digit - 'a' + 10);
    }
    // Any other character is read as an upper-case letter; the build check keeps the input to hex
    // digits.
    return static_cast<unsigned char>(digit - 'A' + 10);
}

// The build checks that each setting holds exactly 2 * N hex digits.
template <size_t N>
constexpr std::array<unsigned char, N> decode_hex(const char* hex) {
    std::array<unsigned char, N> bytes{};
    for (size_t i = 0; i < N; ++i) {
        // Each byte comes from two digits, high nibble first: "3f" gives 3 << 4 | 15 = 63.
        bytes[i] = static_cast<unsigned char>(hex_digit_value(hex[2 * i]) << 4 |
                                              hex_digit_value(hex[2 * i + 1]));
    }
    return bytes;
}

constexpr auto kStorageKey = decode_hex<AES256::kKeySize>(build::kStorageKeyHex);
constexpr auto kStorageIv = decode_hex<AES256::kIvSize>(build::kStorageIvHex);
constexpr auto kLogKey = decode_hex<AES256::kKeySize>(build::kLogKeyHex);
constexpr auto kLogIv = decode_hex<AES256::kIvSize>(build::kLogIvHex);

}  // namespace

const unsigned char* GetStorageKey() {
    return kStorageKey.data();
}
const unsigned char* GetStorageIv() {
    return kStorageIv.data();
}
const unsigned char* GetLogKey() {
    return kLogKey.data();
}
const unsigned char* GetLogIv() {
    return kLogIv.data();
}

}  // namespace qnsdk::installer
