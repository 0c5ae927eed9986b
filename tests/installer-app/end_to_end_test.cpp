// The installer app running the real setup helper from its bundle.
#include <gtest/gtest.h>

namespace qnsdk::installer {
namespace {

// Waits for the deployment engine and the development update server to be wired together.
// The run to build here: as root, start <build>/SentrelInstaller.app/Contents/MacOS/
// SentrelInstaller -silent with QT_QPA_PLATFORM=offscreen (qn::test::run_process), its bundle's
// deployer.xml pointed at a development update server started by tests/support/update_server.h
// on 127.0.0.1 and at an install root inside a private mount namespace; expect exit status 0
// and the installed files. The app's own side of the run is covered by InstallerApp.*.
TEST(InstallerEndToEnd, SilentInstallFromBundleAgainstDevelopmentServer) {
    GTEST_SKIP() << "needs the deployment engine; placeholder for the end-to-end run";
}

}  // namespace
}  // namespace qnsdk::installer
