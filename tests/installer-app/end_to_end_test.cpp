// The installer app running the real setup helper from its bundle against the development
// update server.
//
// The helper starts launch agents for the console user, which only a private mount namespace
// with a seat record provides. So the test runs twice: the outer run starts this very test again
// inside such a namespace (recording stand-ins first on PATH), and that inner run drives the
// real delegate in-process, through the agreement screens that come first even with "-silent".
#include <unistd.h>

#include <QEventLoop>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app_delegate.h"
#include "info_plist.h"
#include "qt_test_app.h"
#include "sample_package.h"
#include "support/child_process.h"
#include "support/deployer_xml.h"
#include "support/helper_sandbox.h"
#include "support/temp_dir.h"
#include "support/update_server.h"

namespace qnsdk::installer {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::HasSubstr;

// Set in the environment of the run inside the namespace.
constexpr char kInnerRunVariable[] = "QN_INSTALLER_E2E_INSIDE_NAMESPACE";
constexpr char kThisTest[] = "InstallerEndToEnd.SilentInstallFromBundleAgainstDevelopmentServer";
constexpr int kConsoleUid = 501;
// Guards against a run that never ends; a normal run takes seconds.
constexpr int kRunGuardMilliseconds = 300000;

bool inside_namespace() {
    return std::getenv(kInnerRunVariable) != nullptr;
}

// The values the built bundle hands to the helper.
struct BundleValues {
    std::string version;
    std::string appid;
};

// A copy of the built bundle: its Info.plist and licence, the real helper, and a version folder
// whose deployer.xml the test writes.
class BundleCopy {
public:
    BundleCopy() {
        const std::string built = qn::test::build_dir() + "/SentrelInstaller.app/Contents";
        fs::create_directories(dir_.file("Contents/Resources/Distributive"));
        fs::copy_file(built + "/Info.plist", dir_.file("Contents/Info.plist"));
        fs::copy_file(qn::test::source_dir() + "/installer-app/LICENSE.rtf",
                      dir_.file("Contents/Resources/LICENSE.rtf"));
        fs::copy_file(qn::test::helper_binary(),
                      dir_.file("Contents/Resources/Distributive/quillon-snt-service-setup"));
        const auto plist =
            read_info_plist(QString::fromStdString(dir_.file("Contents/Info.plist")));
        values_ = {plist.value("CFBundleShortVersionString").toStdString(),
                   plist.value("InstallerIdentifier").toStdString()};
    }

    const BundleValues& values() const { return values_; }
    BundleLayout layout() const { return BundleLayout(QString::fromStdString(contents())); }

    void write_deployer_xml(const std::string& content) const {
        const std::string version_dir = contents() + "/Resources/Distributive/" + values_.version;
        fs::create_directories(version_dir);
        qn::test::write_file(version_dir + "/deployer.xml", content);
    }

private:
    std::string contents() const { return dir_.file("Contents"); }

    qn::test::TempDir dir_;
    BundleValues values_;
};

// The package the server offers for the bundle's application id and version, made for an
// install folder of the test.
struct OfferedPackage {
    qn::sample::SamplePackageOptions options;
    std::string zip;
};

OfferedPackage make_package(const qn::test::TempDir& dir, const BundleValues& values) {
    OfferedPackage package;
    package.options.install_path = dir.file("install");
    package.options.version = values.version;
    package.zip = dir.file("package.zip");
    qn::sample::write_sample_package(dir.file("package"), package.options);
    if (!qn::sample::zip_folder(dir.file("package"), package.zip)) {
        throw std::runtime_error("zip of the sample package failed");
    }
    return package;
}

qn::test::UpdateServerConfig offering(const BundleValues& values, const std::string& zip) {
    qn::test::UpdateServerConfig config;
    config.apps.push_back(qn::test::ServerApp::with_package(values.appid, values.version, zip));
    return config;
}

// The package's own lists, so the configuration is complete before the package arrives.
std::string deployer_xml(const OfferedPackage& package, const qn::test::UpdateServer& server) {
    qn::test::DeployerXml settings;
    settings.install_path(package.options.install_path)
        .data_source(server.omaha_url())
        .certificate_entry("127.0.0.1", 0, server.ca().cert_path);
    return qn::sample::package_manifest(package.options, settings.elements());
}

// Runs the app as its user would: launch, both agreement screens, then on until the app has
// quit by itself (silent mode) and the helper's output has ended. Answers the exit status.
std::optional<int> run_until_quit(const BundleLayout& bundle, qn::test::RecordingAlerts& alerts) {
    QEventLoop loop;
    std::optional<int> exit_status;
    bool output_ended = false;
    const auto quit_when_done = [&] {
        if (exit_status && output_ended) {
            loop.quit();
        }
    };
    AppDelegate delegate({bundle, {"SentrelInstaller", "-silent"}, &alerts, [&](int status) {
                              exit_status = status;
                              quit_when_done();
                          }});
    QObject::connect(&delegate, &AppDelegate::serviceInstalled, &loop, [&] {
        output_ended = true;
        quit_when_done();
    });
    QTimer::singleShot(kRunGuardMilliseconds, &loop, &QEventLoop::quit);
    delegate.applicationDidFinishLaunching();
    delegate.nextButtonPressed();
    delegate.nextButtonPressed();
    loop.exec();
    EXPECT_TRUE(output_ended) << "the helper's output did not end";
    return exit_status;
}

bool is_executable(const std::string& path) {
    return access(path.c_str(), X_OK) == 0;
}

// The inner run: as root, with a console user, stand-ins first on PATH.
void install_silently_from_bundle() {
    qn::test::ensure_qt_application();
    qn::test::TempDir dir;
    BundleCopy bundle;
    const OfferedPackage package = make_package(dir, bundle.values());
    qn::test::UpdateServer server(offering(bundle.values(), package.zip));
    bundle.write_deployer_xml(deployer_xml(package, server));

    qn::test::RecordingAlerts alerts;
    EXPECT_EQ(run_until_quit(bundle.layout(), alerts), std::optional<int>(0));
    EXPECT_TRUE(alerts.shown.empty());
    const std::string install = package.options.install_path;
    EXPECT_TRUE(is_executable(install + "/Applications/Sentrel.app/Contents/MacOS/Sentrel"));
    EXPECT_TRUE(fs::exists(install + "/Sentrel/Plugin/plugin.cfg"));
    EXPECT_TRUE(fs::is_symlink(install + "/Sentrel.app"));
    EXPECT_THAT(server.requests(), Contains(::testing::Field(&qn::test::RecordedRequest::body,
                                                             HasSubstr("eventtype=\"2\""))));
}

std::vector<std::string> standin_command_lines(const qn::test::HelperSandbox& sandbox) {
    std::vector<std::string> lines;
    for (const auto& call : sandbox.standin_calls()) {
        lines.push_back(call.name + " " + call.command_line());
    }
    return lines;
}

TEST(InstallerEndToEnd, SilentInstallFromBundleAgainstDevelopmentServer) {
    if (inside_namespace()) {
        install_silently_from_bundle();
        return;
    }
    if (geteuid() != 0 || !qn::test::HelperSandbox::namespaces_available()) {
        GTEST_SKIP() << "the helper installs as root, with a console user of a mount namespace";
    }
    qn::test::HelperSandbox sandbox;
    qn::test::SandboxOptions options;
    options.console_uid = kConsoleUid;
    options.env_set[kInnerRunVariable] = "1";
    const auto result = sandbox.run_program(fs::read_symlink("/proc/self/exe").string(),
                                            {std::string("--gtest_filter=") + kThisTest}, options);

    EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
    EXPECT_THAT(result.out, HasSubstr("[  PASSED  ] 1 test."));
    const auto commands = standin_command_lines(sandbox);
    EXPECT_THAT(commands, Contains(HasSubstr("osascript /bin/launchctl load")));
    EXPECT_THAT(commands,
                Contains(HasSubstr("sudo launchctl asuser " + std::to_string(kConsoleUid) +
                                   " /bin/launchctl load")));
}

}  // namespace
}  // namespace qnsdk::installer
