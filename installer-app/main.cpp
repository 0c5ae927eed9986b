// SentrelInstaller: shows the agreement, then installs Sentrel through the setup helper.
#include <QApplication>

#include "app_delegate.h"
#include "localization.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    using qnsdk::installer::AppDelegate;
    using qnsdk::installer::BundleLayout;
    const BundleLayout bundle =
        BundleLayout::from_executable(QCoreApplication::applicationFilePath());
    qnsdk::installer::install_bundle_translation(bundle.resources_dir());

    AppDelegate delegate({bundle, QCoreApplication::arguments(), nullptr, nullptr});
    // Quitting goes through the delegate, which picks the exit status.
    application.setQuitOnLastWindowClosed(false);
    if (AppDelegate::applicationShouldTerminateAfterLastWindowClosed()) {
        QObject::connect(&application, &QGuiApplication::lastWindowClosed, &delegate,
                         &AppDelegate::terminate_application);
    }
    delegate.applicationDidFinishLaunching();
    return application.exec();
}
