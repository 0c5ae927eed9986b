/*
 * Tests the Base64, AES256 and Engine<AES256> cipher helpers and the storage and log key getters,
 * using known vectors and round trips. The Base64 cases check the exact encoded text, that no line
 * breaks appear, and that empty or out-of-alphabet input returns false with the output cleared.
 * The AES256 cases compare CBC output with a published vector, then cover bad padding, null key
 * material and a wrong key. The Engine cases run each plain text with and without the Base64
 * layer, and also decrypt in place, with the same string as input and output.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "util/cipher_aes256.h"
#include "util/cipher_base64.h"
#include "util/cipher_engine.h"
#include "util/storage_keys.h"

namespace {

using qnsdk::util::ciphers::AES256;
using qnsdk::util::ciphers::Base64;
using qnsdk::util::ciphers::Engine;

// Turns hex text into raw bytes two digits at a time. Because the loop needs i + 1 < size, an odd
// trailing digit is dropped: "abc" gives the single byte 0xab. A pair with no leading hex digit
// makes std::stoi throw.
std::string from_hex(const std::string& hex) {
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// The pointer aims into the string's own storage, so it stays valid only while that string lives
// unchanged; the file-level constants it is used with meet that.
const unsigned char* bytes_of(const std::string& text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

// Concatenates times copies of text; zero or a negative count gives an empty string.
std::string repeated(const std::string& text, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) {
        all += text;
    }
    return all;
}

// One plain and encoded pair; PrintTo above shows only the encoded side in test names.
struct Base64Case {
    std::string plain;
    std::string encoded;
};

// Keeps test names short and stable.
void PrintTo(const Base64Case& value, std::ostream* out) {
    *out << value.encoded;
}

class Base64Vectors : public ::testing::TestWithParam<Base64Case> {};

// Decodes the text the encoder produced, not the expected literal, so both directions are checked
// against the same vector.
TEST_P(Base64Vectors, EncodesWithoutLineBreaksAndDecodesBack) {
    std::string encoded;
    ASSERT_TRUE(Base64::encrypt(GetParam().plain, encoded));
    EXPECT_EQ(encoded, GetParam().encoded);
    std::string decoded;
    ASSERT_TRUE(Base64::decrypt(encoded, decoded));
    EXPECT_EQ(decoded, GetParam().plain);
}

// The last case is 99 bytes, which is 33 groups of three; each "xxx" encodes to "eHh4", giving 132
// characters with no padding and no break in between.
INSTANTIATE_TEST_SUITE_P(Rfc4648, Base64Vectors,
                         ::testing::Values(Base64Case{"f", "Zg=="}, Base64Case{"fo", "Zm8="},
                                           Base64Case{"foo", "Zm9v"},
                                           Base64Case{"foobar", "Zm9vYmFy"},
                                           Base64Case{std::string(99, 'x'), repeated("eHh4", 33)}));

// 300 bytes are 100 groups of three, so the output must be exactly 400 characters; any inserted
// newline would fail both the find and the size check.
TEST(Base64, LongInputHasNoLineBreak) {
    std::string encoded;
    ASSERT_TRUE(Base64::encrypt(std::string(300, '\xab'), encoded));
    EXPECT_EQ(encoded.find('\n'), std::string::npos);
    EXPECT_EQ(encoded.size(), 400u);
}

// Both directions return false on empty input and also clear a pre-filled output, so no leftover
// text can pass for a result.
TEST(Base64, EmptyInputIsFalse) {
    std::string out = "stale";
    EXPECT_FALSE(Base64::encrypt("", out));
    EXPECT_TRUE(out.empty());
    out = "stale";
    EXPECT_FALSE(Base64::decrypt("", out));
    EXPECT_TRUE(out.empty());
}

// "Zm9" has a length that is not a multiple of four, and "Zm9v!!!!" starts with a valid group;
// both are refused as a whole rather than yielding a partial "foo".
TEST(Base64, TextOutsideTheAlphabetDecodesToNothing) {
    for (const std::string text : {"!!!!", "Zm9v!!!!", "Zm9"}) {
        std::string out = "stale";
        EXPECT_FALSE(Base64::decrypt(text, out)) << text;
        EXPECT_TRUE(out.empty()) << text;
    }
}

// NIST SP 800-38A, F.2.5 CBC-AES256.Encrypt.
const std::string kNistKey =
    from_hex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
// The key is 32 bytes and the IV 16; the plain text and the expected cipher text are 64 bytes
// each, that is four AES blocks.
const std::string kNistIv = from_hex("000102030405060708090a0b0c0d0e0f");
const std::string kNistPlain = from_hex(
    "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
const std::string kNistCipher = from_hex(
    "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
    "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b");
constexpr size_t kBlock = 16;  // AES block size in bytes

// 64 bytes of input plus one 16-byte padding block gives 80 sealed bytes; only the first 64 are
// compared, because the vector has no padding block.
TEST(AES256, MatchesNistVectorFollowedByOnePaddingBlock) {
    std::string sealed;
    ASSERT_TRUE(AES256::encrypt(bytes_of(kNistKey), bytes_of(kNistIv), kNistPlain, sealed));
    // The plaintext is block aligned, so PKCS#7 appends one whole block of padding.
    ASSERT_EQ(sealed.size(), kNistPlain.size() + kBlock);
    EXPECT_EQ(sealed.substr(0, kNistCipher.size()), kNistCipher);

    std::string opened;
    ASSERT_TRUE(AES256::decrypt(bytes_of(kNistKey), bytes_of(kNistIv), sealed, opened));
    EXPECT_EQ(opened, kNistPlain);
}

// Decryption that fails the padding check must return false and empty the output instead of
// leaving decrypted or stale bytes there.
TEST(AES256, CipherTextWithoutValidPaddingIsFalseAndEmpty) {
    // The vector's last plaintext block does not end in valid PKCS#7 padding.
    std::string opened = "stale";
    EXPECT_FALSE(AES256::decrypt(bytes_of(kNistKey), bytes_of(kNistIv), kNistCipher, opened));
    EXPECT_TRUE(opened.empty());
}

// Encryption with a null key clears the output; for decryption with a null IV only the false
// result is checked.
TEST(AES256, NullKeyMaterialIsFalse) {
    std::string out = "stale";
    EXPECT_FALSE(AES256::encrypt(nullptr, bytes_of(kNistIv), "text", out));
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(AES256::decrypt(bytes_of(kNistKey), nullptr, kNistCipher, out));
}

// With one key bit flipped, decryption may fail on padding or may return garbage; the test accepts
// either outcome and rejects only getting the plain text back.
TEST(AES256, WrongKeyDoesNotGiveThePlainText) {
    std::string sealed;
    ASSERT_TRUE(AES256::encrypt(bytes_of(kNistKey), bytes_of(kNistIv), "secret text", sealed));
    std::string other_key = kNistKey;
    other_key[0] ^= 1;
    std::string opened;
    const bool ok = AES256::decrypt(bytes_of(other_key), bytes_of(kNistIv), sealed, opened);
    EXPECT_FALSE(ok && opened == "secret text");
}

// name serves only as the test name through PrintTo; text is the payload.
struct PlainText {
    std::string name;
    std::string text;
};

void PrintTo(const PlainText& value, std::ostream* out) {
    *out << value.name;
}

// Parameters pair a plain text with whether the Base64 layer is on; Combine gives 4 × 2 = 8 cases.
class EngineRoundTrip : public ::testing::TestWithParam<std::tuple<PlainText, bool>> {};

// The sealed text must differ from the input, then decrypt into a separate string and again in
// place. The in-place call works only if the engine reads its input before it writes its output.
TEST_P(EngineRoundTrip, GivesTheTextBack) {
    const std::string& text = std::get<0>(GetParam()).text;
    const bool base64 = std::get<1>(GetParam());
    const unsigned char* key = qnsdk::installer::GetStorageKey();
    const unsigned char* iv = qnsdk::installer::GetStorageIv();
    std::string sealed;
    ASSERT_TRUE(Engine<AES256>::encrypt(key, iv, text, sealed, base64));
    EXPECT_NE(sealed, text);
    std::string opened;
    ASSERT_TRUE(Engine<AES256>::decrypt(key, iv, sealed, opened, base64));
    EXPECT_EQ(opened, text);
    // In place, as the certificate storage uses it.
    ASSERT_TRUE(Engine<AES256>::decrypt(key, iv, sealed, sealed, base64));
    EXPECT_EQ(sealed, text);
}

// OneBlock is exactly 16 bytes, so padding adds a whole block. Binary is built with an explicit
// length of 8 so its embedded NUL and 0xff survive. Long spans many blocks.
INSTANTIATE_TEST_SUITE_P(
    Texts, EngineRoundTrip,
    ::testing::Combine(::testing::Values(PlainText{"OneByte", "a"},
                                         PlainText{"OneBlock", std::string(16, 'b')},
                                         PlainText{"Binary", std::string("bin\0ary\xff", 8)},
                                         PlainText{"Long", std::string(5000, 'c')}),
                       ::testing::Bool()));

// Uses the log pair. Empty plain text is refused even though CBC padding could seal it; a null key
// or IV is refused in both directions and both modes.
TEST(Engine, RefusesEmptyInputAndNullKeyMaterial) {
    const unsigned char* key = qnsdk::installer::GetLogKey();
    const unsigned char* iv = qnsdk::installer::GetLogIv();
    std::string out;
    EXPECT_FALSE(Engine<AES256>::encrypt(key, iv, "", out, true));
    EXPECT_FALSE(Engine<AES256>::encrypt(nullptr, iv, "x", out, false));
    EXPECT_FALSE(Engine<AES256>::encrypt(key, nullptr, "x", out, true));
    EXPECT_FALSE(Engine<AES256>::decrypt(nullptr, iv, "x", out, false));
    EXPECT_FALSE(Engine<AES256>::decrypt(key, nullptr, "x", out, true));
}

// Unlike Base64::decrypt and AES256::decrypt, which clear their output on failure, the engine
// keeps the caller's output when the Base64 stage yields nothing.
TEST(Engine, DecryptLeavesOutputWhenBase64YieldsNothing) {
    std::string out = "kept";
    EXPECT_FALSE(Engine<AES256>::decrypt(qnsdk::installer::GetStorageKey(),
                                         qnsdk::installer::GetStorageIv(), "", out, true));
    EXPECT_EQ(out, "kept");
}

// Repeated calls return the same pointer. Storage and log material differ over the full kKeySize
// and kIvSize bytes; comparing through sized strings keeps embedded zero bytes in the comparison.
TEST(StorageKeys, PairsDifferAndAreStable) {
    using namespace qnsdk::installer;
    EXPECT_EQ(GetStorageKey(), GetStorageKey());
    EXPECT_NE(std::string(reinterpret_cast<const char*>(GetStorageKey()), AES256::kKeySize),
              std::string(reinterpret_cast<const char*>(GetLogKey()), AES256::kKeySize));
    EXPECT_NE(std::string(reinterpret_cast<const char*>(GetStorageIv()), AES256::kIvSize),
              std::string(reinterpret_cast<const char*>(GetLogIv()), AES256::kIvSize));
}

}  // namespace
