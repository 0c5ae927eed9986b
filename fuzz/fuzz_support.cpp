/*
 * Turns libFuzzer's raw bytes into text, splits that text into two parts, aborts on a broken
 * promise, and hands out one scratch folder that every caller in the process shares.
 */
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>

namespace qn::fuzz {

std::string input_text(const uint8_t* data, size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

std::pair<std::string, std::string> split_input(const std::string& text) {
    const std::string separator = kPartSeparator;
    const size_t at = text.find(separator);
    if (at == std::string::npos) {
        return {text, std::string()};
    }
    // For "a\n====\nb" this gives "a" and "b"; only the first separator splits, so any later one
    // stays inside the second part.
    return {text.substr(0, at), text.substr(at + separator.size())};
}

void require(bool condition, const char* message) {
    if (!condition) {
        std::fprintf(stderr, "fuzz target: broken promise: %s\n", message);
        std::abort();
    }
}

const qn::test::TempDir& scratch_dir() {
    // Built on the first call and destroyed at normal exit, so all calls return the same folder.
    static const qn::test::TempDir dir;
    return dir;
}

}  // namespace qn::fuzz
