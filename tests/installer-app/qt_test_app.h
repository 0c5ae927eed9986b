// The Qt application and the stand-in bundle the installer tests drive.
#pragma once

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "alert_presenter.h"
#include "app_delegate.h"
#include "bundle_layout.h"
#include "support/temp_dir.h"

namespace qn::test {

// Creates the process's QApplication on the offscreen platform once.
void ensure_qt_application();

// A bundle in a private folder whose setup helper is a script: it records its arguments and
// prints the given lines.
class StandInBundle {
public:
    // `extra_package_entry` adds a second entry to the version folder (a full package);
    // `with_version_folder` false leaves the folder out (a corrupted package).
    explicit StandInBundle(const std::vector<std::string>& lines, bool extra_package_entry = false,
                           bool with_version_folder = true);

    qnsdk::installer::BundleLayout layout() const;
    // The arguments the helper was started with, one per entry; empty if it never ran.
    std::vector<std::string> received_arguments() const;

    static constexpr char kVersion[] = "2.5.1";

private:
    TempDir dir_;
};

struct ShownAlert {
    qnsdk::installer::AlertStyle style;
    std::string message;
    std::string title;
};

class RecordingAlerts : public qnsdk::installer::AlertPresenter {
public:
    void present(qnsdk::installer::AlertStyle style, const QString& message,
                 const QString& title) override {
        shown.push_back({style, message.toStdString(), title.toStdString()});
    }
    std::vector<ShownAlert> shown;
};

// The real delegate over a stand-in bundle, with recorded alerts and exit.
class InstallerHarness {
public:
    explicit InstallerHarness(const std::vector<std::string>& lines,
                              const std::vector<std::string>& extra_arguments = {},
                              bool extra_package_entry = false, bool with_version_folder = true);

    // Launch, both agreement screens, then the run to the end of the helper's output.
    // Answers whether the output ended.
    bool install();

    StandInBundle bundle;
    RecordingAlerts alerts;
    std::optional<int> exit_status;
    qnsdk::installer::AppDelegate delegate;
};

}  // namespace qn::test
