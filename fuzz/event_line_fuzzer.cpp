// The installer app reads the setup helper's output line by line; whatever a line holds,
// splitting it must never crash. Every line of the input is one output line.
#include <sstream>

#include "brackets.h"
#include "fuzz_support.h"
#include "helper_event.h"

namespace {

using qnsdk::installer::HelperEvent;

void split_line(const std::string& line) {
    const std::optional<std::string> event = qnsdk::installer::event_of_line(line);
    if (!event) {
        return;
    }
    qn::fuzz::require(line.compare(0, 6, "event.") == 0, "only event lines carry events");
    const std::optional<HelperEvent> parsed = qnsdk::installer::parse_event(*event);
    if (parsed) {
        qn::fuzz::require(parsed->text.size() < event->size(), "the text is part of the event");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input = qn::fuzz::input_text(data, size);
    std::istringstream lines(input);
    for (std::string line; std::getline(lines, line);) {
        split_line(line + "\n");
    }
    // The same reader with other delimiters, as its callers may use it.
    const auto [text, delimiters] = qn::fuzz::split_input(input);
    const size_t half = delimiters.size() / 2;
    qnsdk::installer::get_integer_in_brackets_from_string_left_right(
        text, delimiters.substr(0, half), delimiters.substr(half));
    return 0;
}
