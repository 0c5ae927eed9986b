// The installer app running the real setup helper from its bundle.
#include <gtest/gtest.h>

namespace qnsdk::installer {
namespace {

// Waits for the deployment engine and the development update server to be wired together.
// The run to build here, as root: the agreement screens come first even with "-silent", so
// drive the real delegate in-process (as InstallerHarness does) over the built bundle
// <build>/SentrelInstaller.app/Contents with the arguments {"SentrelInstaller", "-silent"};
// point a copy of that bundle's deployer.xml at a development update server started with
// tests/support/update_server.h on 127.0.0.1 and at an install root inside a private mount
// namespace; expect the exit status 0 through the exit hook and the installed files. The
// app's own side of the run is covered by InstallerApp.*.
TEST(InstallerEndToEnd, SilentInstallFromBundleAgainstDevelopmentServer) {
    GTEST_SKIP() << "needs the deployment engine; placeholder for the end-to-end run";
}

}  // namespace
}  // namespace qnsdk::installer
