// Saves pictures of every stage of the installer into <build>/screenshots for review.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QPixmap>
#include <QWidget>
#include <filesystem>

#include "qt_test_app.h"
#include "support/child_process.h"

namespace qnsdk::installer {
namespace {

using qn::test::InstallerHarness;

// Builds the folder path under the build directory and runs mkpath on every call, so the folder
// exists before any picture is written, even on the first call; an existing folder is left as is.
QString screenshot_dir() {
    const QString dir = QString::fromStdString(qn::test::build_dir()) + "/screenshots";
    QDir().mkpath(dir);
    return dir;
}

// processEvents runs pending layout and paint work first, so the grab shows the latest state. A
// failed save is a fatal assertion, but because save returns void it only leaves save, and the
// test goes on to the next stage.
void save(QWidget* window, const char* name) {
    QCoreApplication::processEvents();
    const QString path = screenshot_dir() + "/" + name + ".png";
    ASSERT_TRUE(window->grab().save(path)) << path.toStdString();
}

// Prepares the installation window, gives its bottom title a fixed text and shows it; all three
// installation-window pictures use it.
void show_installation_window(AppDelegate& delegate) {
    delegate.prepare_installation_window();
    delegate.outlets().bottom_title->setText("Sentrel");
    delegate.outlets().window->show();
}

TEST(Screenshots, EveryStage) {
    qn::test::ensure_qt_application();
    qn::test::StandInBundle bundle({});
    std::filesystem::copy_file(qn::test::source_dir() + "/installer-app/LICENSE.rtf",
                               bundle.layout().license_path().toStdString(),
                               std::filesystem::copy_options::overwrite_existing);
    qn::test::RecordingAlerts alerts;
    // The fourth argument is a callable taking an int that does nothing here; the alerts go to
    // RecordingAlerts instead of on-screen dialogs.
    AppDelegate delegate({bundle.layout(), {"SentrelInstaller"}, &alerts, [](int) {}});
    delegate.applicationDidFinishLaunching();
    // Ticks the license box by its object name before the first picture, so the license stage is
    // captured with the box checked.
    delegate.outlets()
        .agreementWindow->findChild<QCheckBox*>("acceptLicenseCheckBox")
        ->setChecked(true);
    save(delegate.outlets().agreementWindow, "1-license");
    // One press of next moves the same agreement window on to its second stage, which is then
    // saved under the second name.
    delegate.nextButtonPressed();
    save(delegate.outlets().agreementWindow, "2-silent-updates");

    show_installation_window(delegate);
    // The helper's progress lines are fed in order, so the download picture shows the state after
    // the last of them.
    for (const char* line :
         {"event.status[3]:x", "event.progress[1000]:x", "event.progress[620]:x"}) {
        delegate.handle_helper_output(line);
    }
    save(delegate.outlets().window, "3-downloading");
    delegate.handle_helper_output("event.status[6]:installed successfully.");
    save(delegate.outlets().window, "4-success");

    // Each outcome uses its own InstallerHarness, so the error lines of one stage never carry over
    // into another stage's window.
    InstallerHarness failure({});
    show_installation_window(failure.delegate);
    failure.delegate.handle_helper_output("event.error[9]:no internet connection.");
    failure.delegate.handle_helper_output("event.status[5]:failed to install.");
    failure.delegate.handle_helper_output("event.status[1]:stopped.");
    save(failure.delegate.outlets().window, "5-failure");

    InstallerHarness permission({});
    show_installation_window(permission.delegate);
    permission.delegate.handle_helper_output("event.error[15]:couldn't chmod a file.");
    save(permission.delegate.outlets().window, "6-permission");

    // The unattended-installation window comes from the same harness as the permission stage, and
    // is shown and saved on its own.
    permission.delegate.outlets().sntInstallationWindow->show();
    save(permission.delegate.outlets().sntInstallationWindow, "7-unattended-installation");
}

}  // namespace
}  // namespace qnsdk::installer
