// The user identifier built from the platform serial and the user's ids.
#include <gtest/gtest.h>

#include "user_identifier.h"

namespace qnsdk::installer {
namespace {

TEST(UserIdentifier, SerialAndIdsFormTheIdentifier) {
    struct Case {
        std::string serial;
        uint32_t uid;
        uint32_t gid;
        std::string expected;
    };
    // The cases show the pattern: uid and gid become lower-case hex, at least four digits (501 →
    // 01f5, 20 → 0014, 70000 → 11170). A serial shorter than twelve is zero-padded ("C02ABCDEFG" →
    // "C02ABCDEFG00"), and an empty one gives all zeros.
    const Case cases[] = {
        {"C02ABCDEFGH1", 501, 20, "{BCDEFGH1-C02A-01f5-0014-C02ABCDEFGH1}"},
        {"C02ABCDEFG", 501, 20, "{BCDEFG00-C02A-01f5-0014-C02ABCDEFG00}"},
        {"C02ABCDEFGH1XYZ", 0, 0, "{BCDEFGH1-C02A-0000-0000-C02ABCDEFGH1XYZ}"},
        {"", 70000, 1, "{00000000-0000-11170-0001-000000000000}"},
    };
    for (const Case& c : cases) {
        // Traces each failure by its serial; the empty serial traces as an empty string.
        SCOPED_TRACE(c.serial);
        EXPECT_EQ(make_user_identifier(c.serial, c.uid, c.gid), c.expected);
    }
}

}  // namespace
}  // namespace qnsdk::installer
