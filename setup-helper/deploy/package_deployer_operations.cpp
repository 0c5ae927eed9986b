// Placeholder operations of the deployment engine for builds that do not carry it yet: each
// logs its entry and fails with a last error message that says so
// (the last error code stays as it was).
#include "deploy/package_deployer.h"

#include "util/installer_logger.h"

namespace qnsdk::installer {
namespace {

constexpr const char kNotAvailable[] = "not available in this build";

}  // namespace

bool PackageDeployer::deploy(const char*, const char*, const char*, const char*, const char*,
                             const char*, const char*) {
    util::installer_logger().information("[+] deploy()");
    m_last_error_message = kNotAvailable;
    return false;
}

bool PackageDeployer::uninstall(const char*, const char*, const char*, const char*, const char*,
                                bool& last) {
    util::installer_logger().information("[+] uninstall()");
    last = false;
    m_last_error_message = kNotAvailable;
    return false;
}

bool PackageDeployer::restart() {
    util::installer_logger().information("[+] restart()");
    m_last_error_message = kNotAvailable;
    return false;
}

}  // namespace qnsdk::installer
