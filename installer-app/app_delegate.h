// The installer application: agreement screens, the privileged run of the setup helper and the
// presentation of its progress.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

#include "alert_presenter.h"
#include "authorization.h"
#include "bundle_layout.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;
class QWidget;

namespace Ui {
class InstallerInterface;
}

namespace qnsdk::installer {

class HelperRunner;

struct AppDelegateOptions {
    // The bundle the app runs from; main() derives it from the executable's own path. Tests
    // hand in a bundle of their own, which is how a stand-in helper is run.
    BundleLayout bundle;
    QStringList arguments;             // the process arguments, program name first
    AlertPresenter* alerts = nullptr;  // nullptr: modal message boxes
    // Ends the application with the status; nullptr: leave the event loop with it.
    std::function<void(int)> exit_application;
};

// The windows, views and controls the delegate drives, all from the interface file.
struct Outlets {
    QWidget* window;
    QWidget* agreementWindow;
    QWidget* sntInstallationWindow;
    QWidget* subviewPlaceholder;
    QWidget* licenseAgreementSubview;
    QWidget* silentUpdatesSubview;
    QLabel* status_line;
    QLabel* bottom_title;
    QProgressBar* progress_bar_line;
    QPushButton* close_button;
    QPushButton* continue_install;
    QToolButton* force_close_button;
    QToolButton* force_mini_button;
    QLabel* exclamationBox;
    QLabel* logo_image;
};

class AppDelegate : public QObject {
    Q_OBJECT
public:
    explicit AppDelegate(AppDelegateOptions options);
    ~AppDelegate() override;

    const Outlets& outlets() const { return outlets_; }

    const QString& licenseText() const { return licenseText_; }
    bool licenseTextEditable() const { return licenseTextEditable_; }
    bool isLicenseTermsAccepted() const { return isLicenseTermsAccepted_; }
    bool isSilentUpdatesAccepted() const { return isSilentUpdatesAccepted_; }
    int subviewOnScreen() const { return subviewOnScreen_; }

    int32_t lastErrorCode() const { return lastErrorCode_; }
    bool is_full_package_mode() const { return full_package_mode_; }
    bool is_silent_mode() const { return silent_mode_; }
    bool is_uninstall_mode() const { return uninstall_mode_; }
    // Whether the rights of the last run are still held.
    bool holds_authorization() const;

    // The exit status of the application: the last error code in the unattended modes.
    int applicationWillTerminate() const;
    // Delegate answer: closing the last window quits.
    static bool applicationShouldTerminateAfterLastWindowClosed() { return true; }

public slots:
    void applicationDidFinishLaunching();
    void nextButtonPressed();
    void cancelButtonPressed();
    void close_button_pressed();
    void kill_button_pressed();
    void mini_button_pressed();
    void continue_button_pressed();

    void performInstallation();
    // Quits through applicationWillTerminate.
    void terminate_application();

    // One piece of the helper's output; non-event lines are ignored.
    void handle_helper_output(const QByteArray& piece);
    // An event line without its "event." prefix.
    void process_event(const QString& event);
    void change_status(const QString& text, int32_t index);
    void show_error_message(const QString& text, int32_t index);
    void change_progress_withIndex(int32_t value);
    void updateFailOnUI();
    void showErrorMessage(const QString& message, const QString& title);
    void showMessage(const QString& message, const QString& title);
    void eventSetupHelperError(int status, const QString& message);

    // Shows the installation window ready for a run: status line, indeterminate progress bar,
    // result controls hidden.
    void prepare_installation_window();

signals:
    // The helper's output has ended.
    void serviceInstalled();

private:
    void bind_outlets();
    void connect_actions();
    void apply_artwork_and_style();
    void load_license();
    void show_subview(int screen);
    void update_agreement_buttons();
    void set_status_tone(const char* tone);
    void read_mode_arguments();
    bool any_unattended_mode() const;
    void raise_installation_window();
    void stop_for_corrupted_package();
    std::shared_ptr<Authorization> getAuthorizationRef();
    void start_helper(const QString& helper_path, const QStringList& arguments);
    void on_output_finished();
    void detach_runner();

    // Status displays beyond the status line text.
    void finish_run();
    void start_indeterminate_progress();
    void show_success();
    void mark_application_in_use();

    AppDelegateOptions options_;
    MessageBoxPresenter default_alerts_;
    std::unique_ptr<Ui::InstallerInterface> ui_;
    std::unique_ptr<QWidget> interface_root_;
    Outlets outlets_{};

    QString licenseText_;
    bool licenseTextEditable_ = false;
    bool isLicenseTermsAccepted_ = false;
    bool isSilentUpdatesAccepted_ = true;
    int subviewOnScreen_ = 0;

    bool full_package_mode_ = false;
    bool silent_mode_ = false;
    bool uninstall_mode_ = false;
    int32_t lastErrorCode_ = 0;

    QString child_process_output_;
    int32_t file_size_ = 0;
    std::shared_ptr<Authorization> auth_;
    QPointer<HelperRunner> runner_;
};

}  // namespace qnsdk::installer
