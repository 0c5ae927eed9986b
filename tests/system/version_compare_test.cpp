/*
 * Tests is_version_greater, which compares dot-separated parts as byte strings, so numeric order
 * does not apply. Also checks is_maverics_or_higher on a Linux host.
 */
#include "system/version_compare.h"

#include <gtest/gtest.h>

namespace {

using qnsdk::installer::pimpl::is_version_greater;

struct VersionPair {
    const char* a;
    const char* b;
    bool greater;
};

class IsVersionGreaterTest : public ::testing::TestWithParam<VersionPair> {};

TEST_P(IsVersionGreaterTest, ComparesPartsAsByteStrings) {
    const auto& pair = GetParam();
    EXPECT_EQ(is_version_greater(pair.a, pair.b), pair.greater) << pair.a << " vs " << pair.b;
}

// Example: "1.9" against "1.10" compares "9" with "10", and byte '9' is above '1', so 1.9 counts
// as greater. "2.0" beats "10.0" the same way. An empty part sorts below "0", so 1.0.2 beats 1..2.
// An extra trailing part does not make a version greater, and an empty version is never greater
// nor beaten.
INSTANTIATE_TEST_SUITE_P(
    Pairs, IsVersionGreaterTest,
    ::testing::Values(VersionPair{"1.10", "1.9", false}, VersionPair{"1.9", "1.10", true},
                      VersionPair{"2.0", "10.0", true}, VersionPair{"1.2", "1.2.0", false},
                      VersionPair{"1.2.0", "1.2", false}, VersionPair{"1.2.3", "1.2.3", false},
                      VersionPair{"1..2", "1.0.2", false}, VersionPair{"1.0.2", "1..2", true},
                      VersionPair{"", "1.0", false}, VersionPair{"1.0", "", false},
                      VersionPair{"1.2.4", "1.2.3", true}, VersionPair{"1.2.3", "1.2.4", false},
                      VersionPair{"1.2b", "1.2a", true}));

TEST(IsMavericsOrHigher, FalseForKernelsOutsideTheKnownKeys) {
    // Linux kernels report majors such as 5 or 6; their two-character prefix matches no key.
    EXPECT_FALSE(qnsdk::installer::pimpl::is_maverics_or_higher());
}

}  // namespace
