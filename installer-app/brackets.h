// Reads the number that event lines carry between two delimiters, e.g. "status[4]:...".
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qnsdk::installer {

// The integer between the first `left` and the first `right` of `text`.
// Nothing when a delimiter is missing, `left` is the first character, `left` does not come
// before `right`, or the text between them does not read as a number. The text "0" reads as 0;
// any other text reads as its leading integer (saturated to 32 bits), and a result of 0 there
// counts as no number, so "00" and "x" give nothing.
std::optional<int32_t> get_integer_in_brackets_from_string_left_right(const std::string& text,
                                                                      const std::string& left,
                                                                      const std::string& right);

}  // namespace qnsdk::installer
