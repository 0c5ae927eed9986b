// Splits the setup helper's output lines into events: "event.<kind>[<number>]:<text>".
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qnsdk::installer {

enum class HelperEventKind { Error, Status, Progress };

struct HelperEvent {
    HelperEventKind kind;
    int32_t index;
    std::string text;  // after the first ':', trailing newline kept; empty without ':'
};

// The part of an output line after "event.", or nothing for lines that are not events
// (shorter than seven characters or without the prefix).
std::optional<std::string> event_of_line(const std::string& line);

// Kind, number and text of an event; nothing when the number cannot be read or the kind is
// none of error, status and progress.
std::optional<HelperEvent> parse_event(const std::string& event);

}  // namespace qnsdk::installer
