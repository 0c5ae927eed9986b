/*
 * Builds the offscreen Qt application and a private bundle whose setup helper is a shell script,
 * then drives the real AppDelegate over it. StandInBundle writes Info.plist, a one-line licence,
 * the script and its scripted-lines file into a temporary folder. When started, the script
 * replaces received-arguments with one line per argument and prints scripted-lines, so
 * received_arguments can read back exactly what the delegate passed. InstallerHarness builds the
 * bundle before the delegate, which needs its layout, and install then runs launch and two Next
 * presses until serviceInstalled or the guard timer ends the loop.
 */
#include "qt_test_app.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <filesystem>

namespace qn::test {
namespace {

// Guards against a hanging helper run; a run normally ends in milliseconds.
constexpr int kRunGuardMilliseconds = 60000;

// The ": >" truncation makes each run replace the previous record rather than append to it; printf
// with '%s\n' writes every argument, including one with spaces or an empty one, as exactly one
// line.
constexpr char kStandInHelper[] = R"(#!/bin/sh
here=$(dirname "$0")
: > "$here/received-arguments"
for argument in "$@"; do printf '%s\n' "$argument" >> "$here/received-arguments"; done
cat "$here/scripted-lines"
)";

// The program name comes first, as on a real command line, so the delegate sees the extra
// arguments from position one on.
QStringList arguments_with_program(const std::vector<std::string>& extra) {
    QStringList arguments{"SentrelInstaller"};
    for (const std::string& argument : extra) {
        arguments << QString::fromStdString(argument);
    }
    return arguments;
}

// The version is StandInBundle::kVersion, so the version folder the constructor creates is the one
// the delegate looks up.
std::string info_plist() {
    return std::string(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>") +
           "<key>CFBundleShortVersionString</key><string>" + StandInBundle::kVersion +
           "</string><key>InstallerIdentifier</key><string>{APP-ID}</string>"
           "<key>InstallerKey</key><string>brand</string>"
           "<key>Environment</key><string>staging</string></dict></plist>\n";
}

}  // namespace

void ensure_qt_application() {
    // A process holds at most one QApplication, so a second call returns early and every test
    // shares the first one.
    if (QApplication::instance()) {
        return;
    }
    // The offscreen platform must be chosen before the application is built, so no display is
    // needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps references to argc and argv for its whole life, so they are static; the
    // application object is never deleted.
    static int argc = 1;
    static char name[] = "test_installer-app";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

StandInBundle::StandInBundle(const std::vector<std::string>& lines, bool extra_package_entry,
                             bool with_version_folder) {
    namespace fs = std::filesystem;
    const std::string distributive = dir_.file("Contents/Resources/Distributive");
    fs::create_directories(distributive);
    write_file(dir_.file("Contents/Info.plist"), info_plist());
    write_file(dir_.file("Contents/Resources/LICENSE.rtf"), "{\\rtf1 \\b Terms\\b0\\par}");
    const std::string helper = distributive + "/quillon-snt-service-setup";
    write_file(helper, kStandInHelper);
    // owner_all sets read, write and execute for the owner only, which is enough for the delegate
    // to run the script.
    fs::permissions(helper, fs::perms::owner_all);
    std::string script;
    for (const std::string& line : lines) {
        script += line + "\n";
    }
    write_file(distributive + "/scripted-lines", script);
    // Without the version folder the bundle looks corrupted; with deployer.xml alone it is a
    // configuration only, and adding package.zip makes it a full package.
    if (with_version_folder) {
        fs::create_directories(distributive + "/" + kVersion);
        write_file(distributive + "/" + kVersion + "/deployer.xml", "<config/>");
        if (extra_package_entry) {
            write_file(distributive + "/" + kVersion + "/package.zip", "zip");
        }
    }
}

qnsdk::installer::BundleLayout StandInBundle::layout() const {
    return qnsdk::installer::BundleLayout(QString::fromStdString(dir_.file("Contents")));
}

std::vector<std::string> StandInBundle::received_arguments() const {
    const std::string path = dir_.file("Contents/Resources/Distributive/received-arguments");
    // No file means the script never started, which callers see as an empty list.
    if (!std::filesystem::exists(path)) {
        return {};
    }
    std::vector<std::string> arguments;
    std::string text = read_file(path);
    size_t start = 0;
    // Splits on each newline, so "a\n\nb\n" gives {"a", "", "b"}; the script ends every argument
    // with a newline, so nothing trails the last one.
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        arguments.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return arguments;
}

InstallerHarness::InstallerHarness(const std::vector<std::string>& lines,
                                   const std::vector<std::string>& extra_arguments,
                                   bool extra_package_entry, bool with_version_folder)
    : bundle(lines, extra_package_entry, with_version_folder),
      delegate({bundle.layout(), arguments_with_program(extra_arguments), &alerts,
                [this](int status) { exit_status = status; }}) {}

bool InstallerHarness::install() {
    bool ended = false;
    QEventLoop loop;
    // serviceInstalled marks the end of the helper's output; only this path sets ended.
    QObject::connect(&delegate, &qnsdk::installer::AppDelegate::serviceInstalled, &loop, [&] {
        ended = true;
        loop.quit();
    });
    // The guard quits the loop without setting ended, so a hanging helper makes install return
    // false instead of blocking the test run.
    QTimer::singleShot(kRunGuardMilliseconds, &loop, &QEventLoop::quit);
    delegate.applicationDidFinishLaunching();
    // The two presses pass the two agreement screens; the helper is started only after them.
    delegate.nextButtonPressed();
    delegate.nextButtonPressed();
    loop.exec();
    return ended;
}

}  // namespace qn::test
