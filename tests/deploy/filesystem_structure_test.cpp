// Preparing the install directory: created when missing, refused with code 17 when unusable.
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "deployer_step_fixture.h"

namespace qnsdk::installer {
namespace {

// The exact event line for error code 17, compared whole, including its newline.
constexpr const char kCannotCreate[] =
    "event.error[17]:Install directory could not be created! Terminate.\n";

// The missing parents are created too. Success sets no error code and emits no event.
TEST_F(DeployerStepTest, MissingDirectoryIsCreatedWithItsParents) {
    Poco::File install(path("a/b/install"));
    EXPECT_TRUE(deployer_.prepare_filesystem_structure(install));
    EXPECT_TRUE(install.isDirectory());
    EXPECT_EQ(last_error_code(), 0);
    EXPECT_EQ(events_.str(), "");
}

TEST_F(DeployerStepTest, ExistingDirectoryIsAccepted) {
    Poco::File install(dir_.path());
    EXPECT_TRUE(deployer_.prepare_filesystem_structure(install));
    EXPECT_EQ(events_.str(), "");
}

// A plain file at the install path is refused, and its contents stay untouched.
TEST_F(DeployerStepTest, FileInTheWayIsRefusedAndKept) {
    qn::test::write_file(path("install"), "keep me");
    Poco::File install(path("install"));
    EXPECT_FALSE(deployer_.prepare_filesystem_structure(install));
    EXPECT_EQ(last_error_code(), 17);
    EXPECT_EQ(events_.str(), kCannotCreate);
    EXPECT_EQ(qn::test::read_file(path("install")), "keep me");
}

// A file among the parents makes creation fail with the same code and event. Only the code is set;
// the last error message stays empty.
TEST_F(DeployerStepTest, DirectoryBelowAFileCannotBeCreated) {
    qn::test::write_file(path("file"), "x");
    Poco::File install(path("file/install"));
    EXPECT_FALSE(deployer_.prepare_filesystem_structure(install));
    EXPECT_EQ(last_error_code(), 17);
    EXPECT_EQ(events_.str(), kCannotCreate);
    std::string message = "unchanged";
    deployer_.get_last_error(message);
    EXPECT_EQ(message, "");
}

}  // namespace
}  // namespace qnsdk::installer
