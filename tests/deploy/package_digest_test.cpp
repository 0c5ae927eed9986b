// The package digest compared with the one the update server announces.
#include <string>

#include <gtest/gtest.h>

#include "deployer_step_fixture.h"

namespace qnsdk::installer {
namespace {

// File contents and their expected digest. That digest is the Base64 of SHA-1's 20 bytes, so 28
// characters.
struct DigestCase {
    const char* name;
    std::string content;
    std::string digest;
};

class PackageDigestTest : public DeployerStepTest,
                          public ::testing::WithParamInterface<DigestCase> {};

// The expected digests are fixed values. An empty file gives an empty string instead of the SHA-1
// of no bytes.
TEST_P(PackageDigestTest, IsBase64OfTheSha1OfTheBytes) {
    const DigestCase& c = GetParam();
    qn::test::write_file(path("package.zip"), c.content);
    // The file is read by path, so the digest depends only on its bytes.
    EXPECT_EQ(deployer_._get_base64_sha1_hash_poco(path("package.zip")), c.digest);
}

// The large contents cross the read block sizes.
INSTANTIATE_TEST_SUITE_P(
    Contents, PackageDigestTest,
    ::testing::Values(DigestCase{"EmptyFileHasNoDigest", "", ""},
                      DigestCase{"ShortText", "abc", "qZk+NkcGgWq6PiVxeFDCbJzQ2J0="},
                      DigestCase{"MillionAs", std::string(1000000, 'a'),
                                 "NKqXPNTE2qT2Husr260nMWU0AW8="},
                      DigestCase{"MoreThanOneMegabyte", std::string(3 * 1048576 + 7, 'a'),
                                 "upOwxKzr+kzQkpIiIshJH4MmrzQ="}),
    [](const ::testing::TestParamInfo<DigestCase>& param_info) {
        return std::string(param_info.param.name);
    });

TEST_F(DeployerStepTest, MissingFileHasNoDigest) {
    // A missing file also gives an empty string, so callers can't tell it apart from an empty
    // file.
    EXPECT_EQ(deployer_._get_base64_sha1_hash_poco(path("nothing-here")), "");
}

}  // namespace
}  // namespace qnsdk::installer
