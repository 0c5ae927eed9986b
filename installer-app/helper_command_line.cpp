/*
 * Reads the installer's settings from Info.plist and turns them, with the bundle paths, into the
 * helper's command line.
 */
#include "helper_command_line.h"

#include "info_plist.h"

namespace qnsdk::installer {

// A missing key, or a plist that cannot be read, yields an empty string for that setting.
InstallerSettings read_installer_settings(const BundleLayout& bundle) {
    const QMap<QString, QString> plist = read_info_plist(bundle.info_plist_path());
    return {plist.value("CFBundleShortVersionString"), plist.value("InstallerIdentifier"),
            plist.value("InstallerKey"), plist.value("Environment")};
}

// Example: version "2.0" gives "--config=<Contents>/Resources/Distributive/2.0/deployer.xml" and
// "--appver=2.0".
QStringList helper_arguments(const BundleLayout& bundle, const InstallerSettings& settings,
                             const QString& user_id, bool uninstall) {
    return {
        "--config=" + bundle.config_path(settings.version),
        QString("--appid=%1").arg(settings.identifier),
        QString("--userid=%1").arg(user_id),
        QString("--appver=%1").arg(settings.version),
        uninstall ? QString("--uninstall=%1").arg("all") : QString(""),
        QString("--installer_key=%1").arg(settings.key),
        QString("--env=%1").arg(settings.environment),
    };
}

}  // namespace qnsdk::installer
