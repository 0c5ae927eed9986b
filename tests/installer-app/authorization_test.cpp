// The privileged start of the setup helper on this platform.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

#include "authorization.h"

namespace qnsdk::installer {
namespace {

class PrivilegedStart : public ::testing::Test {
protected:
    void SetUp() override {
        // Without an effective root user, obtaining the authorization would ask for a password, so
        // these tests only run as root.
        if (geteuid() != 0) {
            GTEST_SKIP() << "without root the start asks for a password";
        }
        // On failure obtain_authorization leaves a null pointer and fills failure, whose message
        // the assertion prints.
        authorization = obtain_authorization(failure);
        ASSERT_NE(authorization, nullptr) << failure.message;
    }
    AuthorizationFailure failure;
    std::shared_ptr<Authorization> authorization;
};

TEST_F(PrivilegedStart, ProgramOutputComesThroughThePipeArgumentsUntouched) {
    FILE* output = nullptr;
    // The arguments test quoting: an empty argument and shell characters must reach echo
    // unchanged, one argument each.
    ASSERT_EQ(authorization->execute("/bin/echo", {"a b", "", "$HOME;x"}, &output),
              kAuthorizationSuccess);
    char line[256] = {};
    ASSERT_NE(std::fgets(line, sizeof line, output), nullptr);
    // Echo joins its arguments with single spaces, so the empty argument shows as two spaces and
    // $HOME stays unexpanded.
    EXPECT_STREQ(line, "a b  $HOME;x\n");
    // A second read hitting the end proves echo wrote exactly one line.
    EXPECT_EQ(std::fgets(line, sizeof line, output), nullptr);
    std::fclose(output);
    EXPECT_EQ(authorization->finish(true), kAuthorizationSuccess);
    // finish alone leaves the authorization held; only release frees it.
    EXPECT_FALSE(authorization->is_released());
    authorization->release();
    EXPECT_TRUE(authorization->is_released());
}

TEST_F(PrivilegedStart, MissingProgramReportsItsOwnStatus) {
    FILE* output = nullptr;
    // A missing program is reported by its errno value, not by a generic failure, and no pipe is
    // handed back.
    EXPECT_EQ(authorization->execute("/nonexistent/quillon-snt-service-setup", {}, &output),
              ENOENT);
    EXPECT_EQ(output, nullptr);
}

}  // namespace
}  // namespace qnsdk::installer
