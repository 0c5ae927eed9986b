// The installer app driven through its actions, running a stand-in setup helper.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTranslator>

#include "failure_texts.h"
#include "localization.h"
#include "qt_test_app.h"

namespace qnsdk::installer {
namespace {

using qn::test::InstallerHarness;

// The status text for error code 9. FailureTextsByCode checks it again.
constexpr char kNoInternetText[] = "Installation failed. No Internet connection";
// Shown for error code 15 and for a cancelled authorization. Both cases also reveal the continue
// button.
constexpr char kPermissionText[] =
    "Administrator permission is required to install Sentrel. To provide the permission, click "
    "Continue.";

class InstallerApp : public ::testing::Test {
protected:
    void SetUp() override {
        qn::test::ensure_qt_application();
        if (geteuid() != 0) {
            GTEST_SKIP() << "starting the helper without root asks for a password";
        }
    }
};

// Reads the status label's text as it is at the moment of the call.
std::string status_text(const AppDelegate& delegate) {
    return delegate.outlets().status_line->text().toStdString();
}

// Error 9 sets the specific text and the error code. The later status 5 and stopped lines do not
// replace that text, and in interactive mode the app never exits (exit_status stays empty) and
// shows no alert.
TEST_F(InstallerApp, FailureThenStopInInteractiveModeStaysOpen) {
    InstallerHarness harness({"Deploy started: installer_key=[k]", "event.status[0]:starting...",
                              "event.error[9]:no internet connection.",
                              "event.status[5]:failed to install.", "event.status[1]:stopped."});
    ASSERT_TRUE(harness.install());
    const Outlets& ui = harness.delegate.outlets();
    EXPECT_EQ(status_text(harness.delegate), kNoInternetText);
    EXPECT_TRUE(ui.progress_bar_line->isHidden());
    EXPECT_FALSE(ui.close_button->isHidden());
    EXPECT_TRUE(ui.continue_install->isHidden());
    EXPECT_TRUE(ui.window->isVisible()) << "interactive mode raises the installation window";
    EXPECT_FALSE(harness.exit_status.has_value());
    EXPECT_EQ(harness.delegate.lastErrorCode(), 9);
    EXPECT_TRUE(harness.alerts.shown.empty());
}

// Error 15 reveals the continue button and hides the exclamation box. Pressing continue returns to
// subview 1 with the agreement window on screen.
TEST_F(InstallerApp, PermissionErrorOffersContinue) {
    InstallerHarness harness({"event.error[15]:couldn't chmod a file."});
    ASSERT_TRUE(harness.install());
    const Outlets& ui = harness.delegate.outlets();
    EXPECT_EQ(status_text(harness.delegate), kPermissionText);
    EXPECT_FALSE(ui.continue_install->isHidden());
    EXPECT_TRUE(ui.exclamationBox->isHidden());
    EXPECT_TRUE(harness.delegate.holds_authorization()) << "last line holds an error";

    harness.delegate.continue_button_pressed();
    EXPECT_EQ(harness.delegate.subviewOnScreen(), 1);
    EXPECT_TRUE(ui.agreementWindow->isVisible());
}

// Each case uses a fresh harness, and only the last line decides. Both ERROR and Error keep the
// authorization, so the match ignores case; the stopped line releases it.
TEST_F(InstallerApp, AuthorizationKeptOnlyAfterAnErrorLine) {
    struct Case {
        const char* last_line;
        bool kept;
    };
    const Case cases[] = {{"event.status[1]:stopped.", false},
                          {"Unexpected ERROR[3] while cleaning up", true},
                          {"event.Error[4]:x", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.last_line);
        InstallerHarness harness({"event.status[0]:starting...", c.last_line});
        ASSERT_TRUE(harness.install());
        EXPECT_EQ(harness.delegate.holds_authorization(), c.kept);
    }
}

// The first progress value, 1000, becomes the maximum, and the bar shows maximum minus each value.
// 1000 gives 0 and 600 gives 400. Value 0 leaves the bar at 400, then 100 gives 900, and the
// maximum stays 1000 throughout.
TEST_F(InstallerApp, ProgressCountsDownFromTheFirstValue) {
    InstallerHarness harness({"event.status[3]:started downloading an installer."});
    ASSERT_TRUE(harness.install());
    QProgressBar* bar = harness.delegate.outlets().progress_bar_line;
    struct Step {
        int32_t value;
        int expected_value;
    };
    const Step steps[] = {{1000, 0}, {600, 400}, {0, 400}, {100, 900}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.value);
        harness.delegate.handle_helper_output(
            QString("event.progress[%1]:downloaded - size={0} bytes.\n").arg(step.value).toUtf8());
        EXPECT_EQ(bar->maximum(), 1000);
        EXPECT_EQ(bar->value(), step.expected_value);
        EXPECT_FALSE(bar->isHidden());
    }
}

// The same sequence sent through the helper's output ends at 900. The earlier status 3 line leaves
// the status text at Downloading.
TEST_F(InstallerApp, ProgressLinesFromTheHelperMoveTheBar) {
    InstallerHarness harness({"event.status[3]:x", "event.progress[1000]:x",
                              "event.progress[600]:x", "event.progress[0]:x",
                              "event.progress[100]:x"});
    ASSERT_TRUE(harness.install());
    QProgressBar* bar = harness.delegate.outlets().progress_bar_line;
    EXPECT_EQ(bar->maximum(), 1000);
    EXPECT_EQ(bar->value(), 900);
    EXPECT_EQ(status_text(harness.delegate), "Downloading...");
}

// The status 12 "in use" line in silent mode quits with 254, with no alert and no window.
TEST_F(InstallerApp, ServiceInUseInSilentModeExits254) {
    InstallerHarness harness(
        {"event.status[12]:failed to install/uninstall.", "event.status[1]:stopped."}, {"-silent"});
    ASSERT_TRUE(harness.install());
    EXPECT_EQ(harness.exit_status, 254);
    EXPECT_TRUE(harness.alerts.shown.empty());
    EXPECT_FALSE(harness.delegate.outlets().window->isVisible()) << "silent runs stay in back";
}

// The third argument turns on full package mode. Even after error 8, the app shows the
// informational installed alert and exits with that error's code, 8.
TEST_F(InstallerApp, FullPackageShowsInstalledAlertAndQuits) {
    InstallerHarness harness({"event.error[8]:download failed", "event.status[1]:stopped."}, {},
                             true);
    ASSERT_TRUE(harness.install());
    EXPECT_TRUE(harness.delegate.is_full_package_mode());
    ASSERT_EQ(harness.alerts.shown.size(), 1u);
    EXPECT_EQ(harness.alerts.shown[0].style, AlertStyle::Informational);
    EXPECT_EQ(harness.alerts.shown[0].message, "Sentrel was installed.");
    EXPECT_EQ(harness.alerts.shown[0].title, "Product installed");
    EXPECT_EQ(harness.exit_status, 8);
}

// The fifth argument is an empty string when not uninstalling, so the count stays at seven in both
// modes. Only the uninstall run quits when it reaches the stopped line.
TEST_F(InstallerApp, HelperReceivesSevenArguments) {
    for (bool uninstall : {false, true}) {
        SCOPED_TRACE(uninstall);
        InstallerHarness harness(
            {"event.status[1]:stopped."},
            uninstall ? std::vector<std::string>{"-uninstall"} : std::vector<std::string>{});
        ASSERT_TRUE(harness.install());
        const std::vector<std::string> arguments = harness.bundle.received_arguments();
        ASSERT_EQ(arguments.size(), 7u);
        const std::string config = harness.bundle.layout().config_path("2.5.1").toStdString();
        EXPECT_EQ(arguments[0], "--config=" + config);
        EXPECT_EQ(arguments[1], "--appid={APP-ID}");
        EXPECT_EQ(arguments[2].rfind("--userid={", 0), 0u);
        EXPECT_EQ(arguments[3], "--appver=2.5.1");
        EXPECT_EQ(arguments[4], uninstall ? "--uninstall=all" : "");
        EXPECT_EQ(arguments[5], "--installer_key=brand");
        EXPECT_EQ(arguments[6], "--env=staging");
        EXPECT_EQ(harness.exit_status.has_value(), uninstall) << "uninstall quits at the stop";
    }
}

TEST_F(InstallerApp, LongLinesArriveInPiecesOf1022Bytes) {
    // The second piece starts exactly at byte 1022, so it is read as a line of its own.
    std::string first_piece = "event.status[3]:";
    // Fills the first piece to exactly 1022 bytes, so the error 4 text begins the next piece.
    first_piece.resize(1022, 'a');
    InstallerHarness harness(
        {first_piece + "event.error[4]:boundary", "event.error[9]:" + std::string(1500, 'b')});
    ASSERT_TRUE(harness.install());
    // The later 1500-byte error 9 line sets the final code. Run alone, the boundary piece yields
    // code 4, which shows the text after the cut is parsed.
    EXPECT_EQ(harness.delegate.lastErrorCode(), 9);
    InstallerHarness boundary({first_piece + "event.error[4]:boundary"});
    ASSERT_TRUE(boundary.install());
    EXPECT_EQ(boundary.delegate.lastErrorCode(), 4);
}

TEST_F(InstallerApp, CorruptedPackageAlertsUnlessSilent) {
    for (bool silent : {false, true}) {
        SCOPED_TRACE(silent);
        // The fourth argument false gives a corrupted package. After launch and two next presses,
        // the app quits with 0 without starting the helper, and alerts unless silent.
        InstallerHarness harness(
            {"event.status[1]:stopped."},
            silent ? std::vector<std::string>{"-silent"} : std::vector<std::string>{}, false,
            false);
        harness.delegate.applicationDidFinishLaunching();
        harness.delegate.nextButtonPressed();
        harness.delegate.nextButtonPressed();
        EXPECT_EQ(harness.exit_status, 0);
        EXPECT_TRUE(harness.bundle.received_arguments().empty()) << "the helper never ran";
        EXPECT_EQ(harness.alerts.shown.size(), silent ? 0u : 1u);
        if (!silent) {
            EXPECT_EQ(harness.alerts.shown[0].style, AlertStyle::Critical);
            EXPECT_EQ(harness.alerts.shown[0].message, "Sentrel package is corrupted.");
            EXPECT_EQ(harness.alerts.shown[0].title, "Installer Error");
        }
    }
}

// Presentation without a helper run: lines handed straight to the delegate.
class Presentation : public ::testing::Test {
protected:
    // Runs before the fixture, and so before its delegate's widgets, is made.
    static void SetUpTestSuite() { qn::test::ensure_qt_application(); }
    // A harness with no helper lines. These tests never call install(), so no helper runs and no
    // root is needed.
    InstallerHarness harness{{}};
    void feed(const std::string& line) { harness.delegate.handle_helper_output(line.c_str()); }
};

TEST_F(Presentation, StatusTable) {
    struct Case {
        std::string line;
        std::string expected_text;
    };
    // All cases feed one delegate in order. Status 7 and the non-numeric status both show
    // Downloading, the text already on screen, and errors and status 12 show the generic failure
    // text.
    const Case cases[] = {
        {"event.status[0]:starting...", "Starting..."},
        {"event.status[2]:x", "Connecting to the Internet..."},
        {"event.status[3]:x", "Downloading..."},
        {"event.status[7]:x", "Downloading..."},
        {"event.status[x]:Installed!", "Downloading..."},
        {"event.status[4]:x", "Installing..."},
        {"event.error[2]:parse", "Installation failed"},
        {"event.status[12]:in use", "Installation failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        feed(c.line);
        EXPECT_EQ(status_text(harness.delegate), c.expected_text);
    }
    // The status 12 line, fed last, leaves 254 as the error code.
    EXPECT_EQ(harness.delegate.lastErrorCode(), 254);
    EXPECT_FALSE(harness.exit_status.has_value()) << "interactive mode stays open";
}

TEST_F(Presentation, InstallingMakesTheBarIndeterminateAndSuccessShowsResult) {
    feed("event.progress[500]:x");
    feed("event.status[4]:installing data.");
    const Outlets& ui = harness.delegate.outlets();
    // Status 4 sets the maximum to 0, which makes a QProgressBar busy rather than showing the
    // earlier progress of 500.
    EXPECT_EQ(ui.progress_bar_line->maximum(), 0);
    feed("event.status[6]:installed successfully.");
    EXPECT_EQ(status_text(harness.delegate), "Installation Successful");
    EXPECT_EQ(ui.status_line->font().pointSize(), 28);
    EXPECT_FALSE(ui.exclamationBox->isHidden());
    EXPECT_TRUE(ui.progress_bar_line->isHidden());
    EXPECT_FALSE(ui.close_button->isHidden());
}

TEST_F(Presentation, FailureTextsByCode) {
    // Codes without a text of their own, from 0 to -1, show the generic text. The delegate still
    // records every code, and the passed message is never displayed.
    const std::pair<int32_t, std::string> cases[] = {
        {1, "Installation failed. Config file not exist or corrupted."},
        {3, "Installation failed. Error with creating installation folder."},
        {4, "Installation failed. Could not decompress a data."},
        {5, "Installation failed. Could not create a symlink to a file."},
        {6, "Installation failed. Can't unlaunch daemon."},
        {7, "Installation failed. Not exists or can't launch daemons."},
        {8, "Installation failed. Could not download an overall installer data."},
        {9, kNoInternetText},
        {14, "Installation failed. Could not copy files to destination."},
        {15, kPermissionText},
        {16, "An application failed to install. Internal server error."},
        {0, "Installation failed"},
        {2, "Installation failed"},
        {13, "Installation failed"},
        {17, "Installation failed"},
        {-1, "Installation failed"},
    };
    for (const auto& [code, text] : cases) {
        SCOPED_TRACE(code);
        harness.delegate.show_error_message("helper text is never shown", code);
        EXPECT_EQ(status_text(harness.delegate), text);
        EXPECT_EQ(harness.delegate.lastErrorCode(), code);
    }
}

TEST_F(Presentation, CancelledAuthorizationAsksForPermission) {
    // A status other than kAuthorizationCanceled only gets logged and leaves the code at 0. A
    // cancelled authorization maps to code 15 and its permission screen.
    harness.delegate.eventSetupHelperError(-60005, "Copy Rights Unsuccessful.");
    EXPECT_EQ(harness.delegate.lastErrorCode(), 0) << "other statuses are only logged";
    harness.delegate.eventSetupHelperError(kAuthorizationCanceled, "Copy Rights Unsuccessful.");
    EXPECT_EQ(harness.delegate.lastErrorCode(), 15);
    EXPECT_EQ(status_text(harness.delegate), kPermissionText);
    EXPECT_FALSE(harness.delegate.outlets().continue_install->isHidden());
}

// Subview 0 until launch, then 1 for the license, and next moves to 2 for silent updates. Cancel
// on 2 goes back to 1 with silent updates accepted, and cancel on 1 quits with 0.
TEST_F(Presentation, AgreementScreens) {
    AppDelegate& delegate = harness.delegate;
    EXPECT_EQ(delegate.subviewOnScreen(), 0);
    EXPECT_TRUE(delegate.licenseText().contains("Terms"));
    delegate.applicationDidFinishLaunching();
    EXPECT_EQ(delegate.subviewOnScreen(), 1);
    EXPECT_TRUE(delegate.outlets().licenseAgreementSubview->isVisible());
    delegate.nextButtonPressed();
    EXPECT_EQ(delegate.subviewOnScreen(), 2);
    EXPECT_TRUE(delegate.outlets().silentUpdatesSubview->isVisible());
    delegate.cancelButtonPressed();
    EXPECT_EQ(delegate.subviewOnScreen(), 1);
    EXPECT_TRUE(delegate.isSilentUpdatesAccepted());
    EXPECT_FALSE(harness.exit_status.has_value());
    delegate.cancelButtonPressed();
    EXPECT_EQ(harness.exit_status, 0);
}

// Translates only Downloading in the Localizable context. The null QString it returns for
// everything else leaves those texts untranslated.
class GermanTexts : public QTranslator {
public:
    QString translate(const char* context, const char* source, const char*, int) const override {
        return QString(context) == "Localizable" && QString(source) == "Downloading..."
                   ? "Herunterladen..."
                   : QString();
    }
};

// The translator is installed only while the line is fed. The label keeps the German text after
// removal because the text was set during the feed.
TEST_F(Presentation, ShownTextsAreLocalized) {
    EXPECT_EQ(localized_string("No translation here"), "No translation here");
    GermanTexts german;
    QCoreApplication::installTranslator(&german);
    feed("event.status[3]:x");
    QCoreApplication::removeTranslator(&german);
    EXPECT_EQ(status_text(harness.delegate), "Herunterladen...");
}

}  // namespace
}  // namespace qnsdk::installer
