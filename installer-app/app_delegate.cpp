/*
 * Drives the installer's windows: an agreement window with a licence screen and a silent-updates
 * screen, then an installation window that runs the setup helper and shows its progress. The
 * constructor builds the interface, and applicationDidFinishLaunching shows the licence. Next
 * moves to silent updates and then to performInstallation, which reads the bundle's settings and
 * mode arguments, obtains authorization and starts a HelperRunner thread. Each output piece from
 * that thread is parsed into an error, status or progress event, and a table maps status indexes
 * to displays. lastErrorCode_, the three mode flags and file_size_ are shared across these steps,
 * and terminate_application turns lastErrorCode_ into the exit status in unattended runs.
 */
#include "app_delegate.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>

#include "artwork.h"
#include "background_drag.h"
#include "failure_texts.h"
#include "helper_command_line.h"
#include "helper_event.h"
#include "helper_runner.h"
#include "localization.h"
#include "rtf_to_html.h"
#include "system_log.h"
#include "ui_installer.h"
#include "user_identifier.h"

// Resources of a static library are registered by hand, outside any namespace.
static void register_installer_resources() {
    Q_INIT_RESOURCE(installer_resources);
}

namespace qnsdk::installer {
namespace {

// Agreement screens.
constexpr int kNoScreen = 0;
constexpr int kLicenseScreen = 1;
constexpr int kSilentUpdatesScreen = 2;
// Point sizes of the status line while running and once the installation succeeded.
constexpr int kStatusPointSize = 13;
constexpr int kSuccessPointSize = 28;
// Last error code when the service refused because it is in use.
constexpr int32_t kApplicationInUseExitCode = 254;
// Pixel sizes of the drawn artwork.
constexpr int kWindowLogoSize = 36;
constexpr int kSideLogoSize = 56;
constexpr int kSuccessMarkerSize = 64;

// Tighter paragraphs than the rich-text default; the licence marks its gaps with empty ones.
constexpr char kLicenseStyle[] = "p { margin-top: 0px; margin-bottom: 2px; }";

constexpr char kSilentArgument[] = "-silent";
constexpr char kUninstallArgument[] = "-uninstall";

}  // namespace

// The order matters: setupUi must fill ui_ before bind_outlets reads its widgets, and the outlets
// must be bound before buttons are connected and artwork is applied to them.
AppDelegate::AppDelegate(AppDelegateOptions options)
    : options_(std::move(options)),
      ui_(std::make_unique<Ui::InstallerInterface>()),
      interface_root_(std::make_unique<QWidget>()) {
    register_installer_resources();
    ui_->setupUi(interface_root_.get());
    bind_outlets();
    connect_actions();
    apply_artwork_and_style();
    load_license();
}

// The runner is detached first so that no further output reaches a delegate being destroyed. The
// three windows were taken out of interface_root_ in bind_outlets, so the root no longer owns them
// and they are deleted here.
AppDelegate::~AppDelegate() {
    detach_runner();
    delete outlets_.window;
    delete outlets_.agreementWindow;
    delete outlets_.sntInstallationWindow;
}

void AppDelegate::bind_outlets() {
    outlets_ = {ui_->window,
                ui_->agreementWindow,
                ui_->sntInstallationWindow,
                ui_->subviewPlaceholder,
                ui_->licenseAgreementSubview,
                ui_->silentUpdatesSubview,
                ui_->status_line,
                ui_->bottom_title,
                ui_->progress_bar_line,
                ui_->close_button,
                ui_->continue_install,
                ui_->force_close_button,
                ui_->force_mini_button,
                ui_->exclamationBox,
                ui_->logo_image};
    // The interface file holds every window in one root; each becomes a window of its own.
    outlets_.window->setParent(nullptr, Qt::Window | Qt::FramelessWindowHint);
    outlets_.agreementWindow->setParent(nullptr, Qt::Window);
    outlets_.sntInstallationWindow->setParent(nullptr, Qt::Window);
    // Both agreement screens live in the placeholder's layout, hidden until show_subview picks
    // one; the placeholder must have a layout in the interface file, or layout() is null.
    for (QWidget* screen : {outlets_.licenseAgreementSubview, outlets_.silentUpdatesSubview}) {
        screen->hide();
        outlets_.subviewPlaceholder->layout()->addWidget(screen);
    }
    outlets_.exclamationBox->hide();
    new BackgroundDrag(outlets_.window);
}

void AppDelegate::connect_actions() {
    connect(ui_->nextButton, &QPushButton::clicked, this, &AppDelegate::nextButtonPressed);
    connect(ui_->cancelButton, &QPushButton::clicked, this, &AppDelegate::cancelButtonPressed);
    connect(outlets_.close_button, &QPushButton::clicked, this, &AppDelegate::close_button_pressed);
    connect(outlets_.continue_install, &QPushButton::clicked, this,
            &AppDelegate::continue_button_pressed);
    connect(outlets_.force_close_button, &QToolButton::clicked, this,
            &AppDelegate::kill_button_pressed);
    connect(outlets_.force_mini_button, &QToolButton::clicked, this,
            &AppDelegate::mini_button_pressed);
    // Next is enabled on the licence screen only while the terms are accepted, so each toggle
    // refreshes the buttons.
    connect(ui_->acceptLicenseCheckBox, &QCheckBox::toggled, this, [this](bool accepted) {
        isLicenseTermsAccepted_ = accepted;
        update_agreement_buttons();
    });
    connect(ui_->silentUpdatesCheckBox, &QCheckBox::toggled, this,
            [this](bool accepted) { isSilentUpdatesAccepted_ = accepted; });
}

void AppDelegate::apply_artwork_and_style() {
    // Without the style sheet the windows keep the default look, and the tone and current
    // properties set later colour nothing.
    QFile style(":/installer/installer.qss");
    if (style.open(QIODevice::ReadOnly)) {
        const QString sheet = QString::fromUtf8(style.readAll());
        for (QWidget* top :
             {outlets_.window, outlets_.agreementWindow, outlets_.sntInstallationWindow}) {
            top->setStyleSheet(sheet);
        }
    }
    QFont status_font = QApplication::font();
    status_font.setPointSize(kStatusPointSize);
    outlets_.status_line->setFont(status_font);
    outlets_.logo_image->setPixmap(draw_logo(kWindowLogoSize));
    ui_->sideLogo->setPixmap(draw_logo(kSideLogoSize));
    ui_->installationLogo->setPixmap(draw_logo(kSideLogoSize));
    outlets_.exclamationBox->setPixmap(draw_success_marker(kSuccessMarkerSize));
    outlets_.force_close_button->setAutoRaise(true);
    outlets_.force_mini_button->setAutoRaise(true);
}

// Resets the agreement state before anything is shown. If the licence file cannot be opened,
// licenseText_ keeps its previous value.
void AppDelegate::load_license() {
    isLicenseTermsAccepted_ = false;
    isSilentUpdatesAccepted_ = true;
    subviewOnScreen_ = kNoScreen;
    QFile license(options_.bundle.license_path());
    if (license.open(QIODevice::ReadOnly)) {
        licenseText_ = rtf_to_html(license.readAll());
    }
    licenseTextEditable_ = false;
    ui_->licenseTextView->document()->setDefaultStyleSheet(kLicenseStyle);
    ui_->licenseTextView->setHtml(licenseText_);
    ui_->licenseTextView->setReadOnly(!licenseTextEditable_);
}

bool AppDelegate::holds_authorization() const {
    return auth_ && !auth_->is_released();
}

// Interactive runs always exit with 0; full-package, -silent and -uninstall runs exit with
// lastErrorCode_, for example 254 after status 12.
int AppDelegate::applicationWillTerminate() const {
    return any_unattended_mode() ? lastErrorCode_ : 0;
}

void AppDelegate::terminate_application() {
    const int status = applicationWillTerminate();
    // When set, exit_application receives the status instead of QCoreApplication::exit.
    if (options_.exit_application) {
        options_.exit_application(status);
    } else {
        QCoreApplication::exit(status);
    }
}

// --- Agreement screens ---------------------------------------------------------------------

void AppDelegate::applicationDidFinishLaunching() {
    // Always starts at the licence screen, including when continue_button_pressed calls this again
    // after a permission failure.
    show_subview(kLicenseScreen);
    outlets_.agreementWindow->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    outlets_.agreementWindow->show();
    outlets_.agreementWindow->raise();
    outlets_.agreementWindow->activateWindow();
    // Closed once the agreement shows, so that no moment passes without an open window.
    outlets_.sntInstallationWindow->close();
}

// kNoScreen hides both screens, and the buttons then take their silent-updates labels.
void AppDelegate::show_subview(int screen) {
    outlets_.licenseAgreementSubview->setVisible(screen == kLicenseScreen);
    outlets_.silentUpdatesSubview->setVisible(screen == kSilentUpdatesScreen);
    subviewOnScreen_ = screen;
    update_agreement_buttons();
}

void AppDelegate::update_agreement_buttons() {
    const bool on_license = subviewOnScreen_ == kLicenseScreen;
    ui_->nextButton->setText(localized_string(on_license ? "Continue" : "Install"));
    ui_->cancelButton->setText(localized_string(on_license ? "Cancel" : "Back"));
    ui_->nextButton->setEnabled(!on_license || isLicenseTermsAccepted_);
    ui_->stepLicense->setProperty("current", on_license);
    ui_->stepUpdates->setProperty("current", !on_license);
    // Re-polishing makes the style sheet re-read the changed current property; without it the step
    // highlight would not move.
    for (QWidget* step : {ui_->stepLicense, ui_->stepUpdates}) {
        step->style()->unpolish(step);
        step->style()->polish(step);
    }
}

void AppDelegate::nextButtonPressed() {
    // With kNoScreen on display, Next does nothing.
    if (subviewOnScreen_ == kLicenseScreen) {
        show_subview(kSilentUpdatesScreen);
    } else if (subviewOnScreen_ == kSilentUpdatesScreen) {
        // Shown before the agreement closes, so that closing it never leaves no window open.
        outlets_.sntInstallationWindow->show();
        outlets_.sntInstallationWindow->raise();
        outlets_.agreementWindow->close();
        performInstallation();
    }
}

void AppDelegate::cancelButtonPressed() {
    if (subviewOnScreen_ == kLicenseScreen) {
        terminate_application();
    } else if (subviewOnScreen_ == kSilentUpdatesScreen) {
        show_subview(kLicenseScreen);
        // The assignment below also covers a box that was already checked, where setChecked emits
        // no toggled signal.
        ui_->silentUpdatesCheckBox->setChecked(true);
        isSilentUpdatesAccepted_ = true;
    }
}

void AppDelegate::close_button_pressed() {
    terminate_application();
}

void AppDelegate::kill_button_pressed() {
    terminate_application();
}

void AppDelegate::mini_button_pressed() {
    outlets_.window->showMinimized();
}

void AppDelegate::continue_button_pressed() {
    applicationDidFinishLaunching();
}

// --- Installation --------------------------------------------------------------------------

void AppDelegate::performInstallation() {
    // An invalid bundle stops here, so no helper starts and the installation window is never
    // prepared.
    outlets_.bottom_title->setText(localized_string("Sentrel"));
    if (!options_.bundle.is_valid()) {
        return;
    }
    prepare_installation_window();
    const InstallerSettings settings = read_installer_settings(options_.bundle);
    const QString version_dir = options_.bundle.version_dir(settings.version);
    full_package_mode_ = is_full_package(version_dir);
    // The mode flags are only ever set to true, and they are read after full_package_mode_, so
    // any_unattended_mode below sees all three modes.
    read_mode_arguments();
    const QStringList arguments =
        helper_arguments(options_.bundle, settings,
                         QString::fromStdString(current_user_identifier()), uninstall_mode_);
    if (!any_unattended_mode()) {
        raise_installation_window();
    }
    for (QToolButton* button : {outlets_.force_close_button, outlets_.force_mini_button}) {
        button->setEnabled(true);
        button->show();
    }
    // This runs after the window is prepared, so a missing version folder still ends through
    // terminate_application with the unattended exit status.
    if (!QFileInfo(version_dir).isDir()) {
        stop_for_corrupted_package();
        return;
    }
    auth_ = getAuthorizationRef();
    // The failure report was already queued by getAuthorizationRef.
    if (!auth_) {
        return;
    }
    start_helper(options_.bundle.helper_path(), arguments);
}

void AppDelegate::prepare_installation_window() {
    set_status_tone("");
    outlets_.close_button->hide();
    outlets_.continue_install->hide();
    // A range of 0 to 0 makes QProgressBar show a busy indicator instead of a percentage.
    outlets_.progress_bar_line->setRange(0, 0);
    outlets_.progress_bar_line->show();
}

// The style sheet colours the status line by its tone: none, "success", "failure" or
// "attention".
void AppDelegate::set_status_tone(const char* tone) {
    QLabel* line = outlets_.status_line;
    line->setProperty("tone", QString(tone));
    line->style()->unpolish(line);
    line->style()->polish(line);
}

void AppDelegate::read_mode_arguments() {
    for (const QString& argument : options_.arguments) {
        if (argument == kSilentArgument) {
            silent_mode_ = true;
        } else if (argument == kUninstallArgument) {
            uninstall_mode_ = true;
        }
    }
}

bool AppDelegate::any_unattended_mode() const {
    return full_package_mode_ || silent_mode_ || uninstall_mode_;
}

void AppDelegate::raise_installation_window() {
    outlets_.window->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    outlets_.window->show();
    outlets_.window->raise();
    outlets_.window->activateWindow();
}

void AppDelegate::stop_for_corrupted_package() {
    if (!silent_mode_) {
        showErrorMessage("Sentrel package is corrupted.", "Installer Error");
    }
    // The leading newline starts the event on a line of its own in the log.
    write_system_log("\nevent.error:could not install a product correctly");
    terminate_application();
}

std::shared_ptr<Authorization> AppDelegate::getAuthorizationRef() {
    AuthorizationFailure failure;
    std::shared_ptr<Authorization> authorization = obtain_authorization(failure);
    if (!authorization) {
        // A zero-delay timer reports the failure from the event loop after performInstallation has
        // returned. failure is captured by value because the local variable is gone by then.
        QTimer::singleShot(0, this, [this, failure] {
            eventSetupHelperError(failure.status, QString::fromStdString(failure.message));
        });
    }
    return authorization;
}

void AppDelegate::start_helper(const QString& helper_path, const QStringList& arguments) {
    detach_runner();
    // Zero tells change_progress_withIndex that the next progress event carries the total.
    file_size_ = 0;
    runner_ = new HelperRunner(auth_, options_.bundle.info_plist_path(), helper_path, arguments);
    // Blocking: the reader waits until each piece has been handled here before reading on.
    connect(runner_, &HelperRunner::line_read, this, &AppDelegate::handle_helper_output,
            Qt::BlockingQueuedConnection);
    connect(runner_, &HelperRunner::start_failed, this, &AppDelegate::eventSetupHelperError,
            Qt::QueuedConnection);
    connect(runner_, &HelperRunner::output_finished, this, &AppDelegate::on_output_finished,
            Qt::QueuedConnection);
    // The runner deletes itself when its thread ends, so detach_runner only drops the pointer.
    connect(runner_, &QThread::finished, runner_, &QObject::deleteLater);
    runner_->start();
}

// A reader still blocked on the helper's pipe is left to end on its own: its pieces no longer
// reach this delegate, and waiting here would hang the application until the helper exits.
void AppDelegate::detach_runner() {
    if (!runner_) {
        return;
    }
    // This removes only the connections to this delegate; finished-to-deleteLater targets the
    // runner itself and stays in place.
    disconnect(runner_, nullptr, this, nullptr);
    if (runner_->output_ended()) {
        runner_->wait();
    }
    runner_ = nullptr;
}

void AppDelegate::on_output_finished() {
    outlets_.close_button->show();
    emit serviceInstalled();
}

// Every failure is logged, but only a cancelled authorization reaches the screen, as the
// permission-required failure that offers the continue button.
void AppDelegate::eventSetupHelperError(int status, const QString& message) {
    write_system_log(QString("%1 Details: code=[%2]").arg(message).arg(status).toStdString());
    if (status == kAuthorizationCanceled) {
        show_error_message("The authorization was cancelled by the user.", kPermissionRequiredCode);
    }
}

// --- Event lines ---------------------------------------------------------------------------

void AppDelegate::handle_helper_output(const QByteArray& piece) {
    // Each piece counts as one line; only lines that event_of_line accepts go on to parsing.
    child_process_output_ = QString::fromUtf8(piece);
    const std::optional<std::string> event = event_of_line(child_process_output_.toStdString());
    if (event) {
        process_event(QString::fromStdString(*event));
    }
}

void AppDelegate::process_event(const QString& event) {
    const std::optional<HelperEvent> parsed = parse_event(event.toStdString());
    if (!parsed) {
        return;
    }
    const QString text = QString::fromStdString(parsed->text);
    switch (parsed->kind) {
        case HelperEventKind::Error:
            show_error_message(text, parsed->index);
            break;
        case HelperEventKind::Status:
            change_status(text, parsed->index);
            break;
        case HelperEventKind::Progress:
            change_progress_withIndex(parsed->index);
            break;
    }
}

// The helper's text is ignored and only the index selects a display. Indexes missing from the
// table, such as 7 to 11, 13 and above or negative ones, change nothing.
void AppDelegate::change_status(const QString& /*text*/, int32_t index) {
    struct StatusDisplay {
        int32_t index;
        const char* text;                // status line text, or nullptr to leave it
        void (AppDelegate::*display)();  // further display, or nullptr
    };
    // For example, index 4 sets "Installing..." and returns the bar to busy, while index 1 leaves
    // the text and ends the run.
    static const StatusDisplay kStatusDisplays[] = {
        {0, QT_TRANSLATE_NOOP("Localizable", "Starting..."), nullptr},
        {1, nullptr, &AppDelegate::finish_run},
        {2, QT_TRANSLATE_NOOP("Localizable", "Connecting to the Internet..."), nullptr},
        {3, QT_TRANSLATE_NOOP("Localizable", "Downloading..."), nullptr},
        {4, QT_TRANSLATE_NOOP("Localizable", "Installing..."),
         &AppDelegate::start_indeterminate_progress},
        {5, nullptr, &AppDelegate::updateFailOnUI},
        {6, nullptr, &AppDelegate::show_success},
        {12, nullptr, &AppDelegate::mark_application_in_use},
    };
    for (const StatusDisplay& display : kStatusDisplays) {
        if (display.index != index) {
            continue;
        }
        if (display.text) {
            outlets_.status_line->setText(localized_string(display.text));
        }
        if (display.display) {
            (this->*display.display)();
        }
        return;
    }
}

void AppDelegate::finish_run() {
    outlets_.progress_bar_line->hide();
    outlets_.close_button->show();
    // present blocks until the alert is dismissed, so an unattended full-package run exits only
    // after that.
    if (full_package_mode_ && !silent_mode_) {
        showMessage(localized_string("Sentrel was installed."),
                    localized_string("Product installed"));
    }
    if (any_unattended_mode()) {
        terminate_application();
    }
}

void AppDelegate::start_indeterminate_progress() {
    outlets_.progress_bar_line->setRange(0, 0);
    outlets_.progress_bar_line->show();
}

void AppDelegate::show_success() {
    QFont font = QApplication::font();
    font.setPointSize(kSuccessPointSize);
    outlets_.status_line->setFont(font);
    outlets_.status_line->setText(localized_string("Installation Successful"));
    set_status_tone("success");
    outlets_.exclamationBox->show();
    outlets_.progress_bar_line->hide();
    outlets_.close_button->show();
}

// Nothing is shown; the code becomes the exit status when finish_run ends an unattended run.
void AppDelegate::mark_application_in_use() {
    lastErrorCode_ = kApplicationInUseExitCode;
}

void AppDelegate::show_error_message(const QString& /*text*/, int32_t index) {
    // The error index becomes the code that updateFailOnUI shows and that unattended runs exit
    // with. Index kPermissionRequiredCode swaps the close button for continue.
    lastErrorCode_ = index;
    change_status(QString(), 5);
}

void AppDelegate::updateFailOnUI() {
    outlets_.status_line->setText(localized_string(failure_text_for_code(lastErrorCode_)));
    const bool needs_permission = lastErrorCode_ == kPermissionRequiredCode;
    set_status_tone(needs_permission ? "attention" : "failure");
    if (needs_permission) {
        outlets_.exclamationBox->hide();
        outlets_.close_button->hide();
        outlets_.continue_install->show();
    }
}

// The first event after start_helper sets the range to its value; later ones count what is left,
// and the bar shows total minus that. For example, 1000 then 250 shows 750. A first value of 0
// leaves file_size_ at 0, so the next event is again taken as the total.
void AppDelegate::change_progress_withIndex(int32_t value) {
    QProgressBar* bar = outlets_.progress_bar_line;
    if (file_size_ == 0) {
        bar->setRange(0, value);
        bar->setValue(0);
        bar->show();
        file_size_ = value;
    } else if (value != 0) {
        // 32-bit wrap-around like the helper's own counters, without signed overflow.
        bar->setValue(
            static_cast<int32_t>(static_cast<uint32_t>(file_size_) - static_cast<uint32_t>(value)));
    }
}

void AppDelegate::showErrorMessage(const QString& message, const QString& title) {
    // Alerts go to options_.alerts when one is given, otherwise to the delegate's own message
    // boxes.
    AlertPresenter* alerts = options_.alerts ? options_.alerts : &default_alerts_;
    alerts->present(AlertStyle::Critical, message, title);
}

void AppDelegate::showMessage(const QString& message, const QString& title) {
    AlertPresenter* alerts = options_.alerts ? options_.alerts : &default_alerts_;
    alerts->present(AlertStyle::Informational, message, title);
}

}  // namespace qnsdk::installer
