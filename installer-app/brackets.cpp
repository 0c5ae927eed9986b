#include "brackets.h"

#include <cctype>
#include <limits>

namespace qnsdk::installer {
namespace {

// Leading integer of the text the way a permissive string-to-int conversion reads it: leading
// blanks, an optional sign, then digits; saturates instead of overflowing; 0 when there are none.
int32_t leading_integer(const std::string& text) {
    size_t pos = 0;
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) {
        ++pos;
    }
    bool negative = false;
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) {
        negative = text[pos] == '-';
        ++pos;
    }
    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
    int64_t value = 0;
    for (; pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])); ++pos) {
        value = value * 10 + (text[pos] - '0');
        if (value > kMax + 1) {
            value = kMax + 1;  // keeps growing digits from overflowing 64 bits
        }
    }
    if (negative) {
        return static_cast<int32_t>(-value < kMin ? kMin : -value);
    }
    return static_cast<int32_t>(value > kMax ? kMax : value);
}

}  // namespace

std::optional<int32_t> get_integer_in_brackets_from_string_left_right(const std::string& text,
                                                                      const std::string& left,
                                                                      const std::string& right) {
    const size_t open = text.find(left);
    const size_t close = text.find(right);
    if (open == std::string::npos || close == std::string::npos || open == 0 || open >= close) {
        return std::nullopt;
    }
    const size_t first = open + left.size();
    const std::string number_text = text.substr(first, close > first ? close - first : 0);
    if (number_text == "0") {
        return 0;
    }
    const int32_t value = leading_integer(number_text);
    if (value == 0) {
        return std::nullopt;
    }
    return value;
}

}  // namespace qnsdk::installer
