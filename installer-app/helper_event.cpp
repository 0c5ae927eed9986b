/*
 * Recognizes the helper's event lines in two steps. event_of_line strips the "event." prefix.
 * parse_event then reads the bracketed number, the kind from the event's beginning and the text
 * after the colon.
 */
#include "helper_event.h"

#include "brackets.h"

namespace qnsdk::installer {
namespace {

// Compared with the start of each line; it is six characters long.
constexpr char kEventPrefix[] = "event.";
// Shortest line that can carry an event: the prefix and at least one more character.
constexpr size_t kMinimumEventLineLength = 7;

struct KindName {
    const char* prefix;
    HelperEventKind kind;
};

// Checked in this order; the first matching beginning wins.
constexpr KindName kKindNames[] = {
    {"error", HelperEventKind::Error},
    {"status", HelperEventKind::Status},
    {"progress", HelperEventKind::Progress},
};

// rfind(prefix, 0) == 0 is a starts-with test, so "errorX[1]" still counts as an error.
std::optional<HelperEventKind> kind_of(const std::string& event) {
    for (const KindName& name : kKindNames) {
        if (event.rfind(name.prefix, 0) == 0) {
            return name.kind;
        }
    }
    return std::nullopt;
}

// The text starts after the first colon only. Example: "status[2]:a:b" gives "a:b".
std::string text_of(const std::string& event) {
    const size_t colon = event.find(':');
    return colon == std::string::npos ? std::string() : event.substr(colon + 1);
}

}  // namespace

// Example: "event.error[7]:Bad" gives "error[7]:Bad", while "event." alone is too short.
std::optional<std::string> event_of_line(const std::string& line) {
    const std::string prefix = kEventPrefix;
    if (line.size() < kMinimumEventLineLength || line.compare(0, prefix.size(), prefix) != 0) {
        return std::nullopt;
    }
    return line.substr(prefix.size());
}

// The number is read before the kind. Example: "progress[40]:Copying" gives kind Progress, index
// 40 and text "Copying".
std::optional<HelperEvent> parse_event(const std::string& event) {
    const std::optional<int32_t> index =
        get_integer_in_brackets_from_string_left_right(event, "[", "]");
    if (!index) {
        return std::nullopt;
    }
    const std::optional<HelperEventKind> kind = kind_of(event);
    if (!kind) {
        return std::nullopt;
    }
    return HelperEvent{*kind, *index, text_of(event)};
}

}  // namespace qnsdk::installer
