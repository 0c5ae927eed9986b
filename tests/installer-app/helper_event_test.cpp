// Splitting of the helper's output lines into events.
#include <gtest/gtest.h>

#include <climits>

#include "brackets.h"
#include "helper_event.h"

namespace qnsdk::installer {
namespace {

// kind, index and text are only compared when is_event is true; for ignored lines they are
// placeholders.
struct LineCase {
    const char* name;
    std::string line;
    bool is_event;
    HelperEventKind kind;
    int32_t index;
    std::string text;
};

// Named values keep the case table readable where a bare true or false would not say what it
// means.
constexpr bool kIgnored = false;
constexpr bool kEvent = true;

// The outcome of one output line, as the installer reads it.
std::optional<HelperEvent> read_line(const std::string& line) {
    // A line must first be recognised as an event line and then parse into kind, number and text;
    // a rejection at either stage gives no event.
    const std::optional<std::string> event = event_of_line(line);
    return event ? parse_event(*event) : std::nullopt;
}

TEST(HelperEvent, LinesAreSplitIntoKindNumberAndText) {
    const HelperEventKind status = HelperEventKind::Status;
    const HelperEventKind error = HelperEventKind::Error;
    const HelperEventKind progress = HelperEventKind::Progress;
    // Only "0" is accepted with a leading zero while "00" is rejected; the number comes from the
    // first brackets only, so size={524288} stays in the text; 99999999999 saturates to INT_MAX;
    // the text keeps its newline; the prefix is case-sensitive.
    const LineCase cases[] = {
        {"single zero accepted", "event.status[0]:starting...\n", kEvent, status, 0,
         "starting...\n"},
        {"two zeros ignored", "event.status[00]:starting...\n", kIgnored, status, 0, ""},
        {"letter ignored", "event.status[x]:text\n", kIgnored, status, 0, ""},
        {"no closing bracket", "event.status[5:failed\n", kIgnored, status, 0, ""},
        {"bracket first", "event.[5]status:x\n", kIgnored, status, 0, ""},
        {"closing before opening", "event.status]5[:x\n", kIgnored, status, 0, ""},
        {"error keeps words and newline", "event.error[7]:Daemon doesn't exist\n", kEvent, error, 7,
         "Daemon doesn't exist\n"},
        {"progress reads the brackets only",
         "event.progress[1048576]:downloaded - size={524288} bytes.\n", kEvent, progress, 1048576,
         "downloaded - size={524288} bytes.\n"},
        {"large number saturates", "event.progress[99999999999]:x", kEvent, progress, INT_MAX, "x"},
        {"no colon gives empty text", "event.status[3]", kEvent, status, 3, ""},
        {"unknown kind", "event.notice[3]:x\n", kIgnored, status, 0, ""},
        {"log line without prefix", "Deploy started: installer_key=[k], env=[e]\n", kIgnored,
         status, 0, ""},
        {"too short", "event.", kIgnored, status, 0, ""},
        {"prefix case matters", "Event.status[3]:x\n", kIgnored, status, 0, ""},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<HelperEvent> event = read_line(c.line);
        // ASSERT stops the case here, so a missing event is never dereferenced below.
        ASSERT_EQ(event.has_value(), c.is_event);
        if (event) {
            EXPECT_EQ(event->kind, c.kind);
            EXPECT_EQ(event->index, c.index);
            EXPECT_EQ(event->text, c.text);
        }
    }
}

TEST(Brackets, OtherDelimitersAndSigns) {
    // Any delimiters work, a minus sign is read, digits stop at the first non-digit so "12ab"
    // gives 12, and empty brackets give no value.
    EXPECT_EQ(get_integer_in_brackets_from_string_left_right("size={42}", "{", "}"), 42);
    EXPECT_EQ(get_integer_in_brackets_from_string_left_right("a[-3]", "[", "]"), -3);
    EXPECT_EQ(get_integer_in_brackets_from_string_left_right("a[12ab]", "[", "]"), 12);
    EXPECT_EQ(get_integer_in_brackets_from_string_left_right("a[]", "[", "]"), std::nullopt);
}

}  // namespace
}  // namespace qnsdk::installer
