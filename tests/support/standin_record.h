// The record the recording stand-ins (tests/stand-ins) append to: per call the tool's name, the
// number of arguments and each argument, every field followed by a NUL byte.
#pragma once

#include <string>
#include <vector>

namespace qn::test {

// One call of a stand-in: its name and arguments, in call order.
struct StandinCall {
    std::string name;
    std::vector<std::string> args;
    // The arguments joined by blanks, for readable assertions.
    std::string command_line() const;
};

// The calls in a record's text, in order.
std::vector<StandinCall> parse_standin_record(const std::string& record);

}  // namespace qn::test
