#include "support/standin_record.h"

namespace qn::test {
namespace {

// Text after the last NUL is no field: "a\0b\0c" gives {"a", "b"}.
std::vector<std::string> nul_fields(const std::string& text) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1) {
        fields.push_back(text.substr(start, end - start));
    }
    return fields;
}

}  // namespace

// Joins the arguments with single spaces, without quoting.
std::string StandinCall::command_line() const {
    std::string line;
    for (const auto& arg : args) {
        line += (line.empty() ? "" : " ") + arg;
    }
    return line;
}

std::vector<StandinCall> parse_standin_record(const std::string& record) {
    const auto fields = nul_fields(record);
    std::vector<StandinCall> calls;
    // "sudo\0 2\0 -u\0 x\0" yields one call with arguments "-u" and "x"; a truncated record gives
    // fewer arguments, and a non-numeric count makes stoul throw.
    for (size_t i = 0; i + 1 < fields.size();) {
        StandinCall call{fields[i], {}};
        const size_t count = std::stoul(fields[i + 1]);
        i += 2;
        for (size_t n = 0; n < count && i < fields.size(); ++n, ++i) {
            call.args.push_back(fields[i]);
        }
        calls.push_back(call);
    }
    return calls;
}

}  // namespace qn::test
