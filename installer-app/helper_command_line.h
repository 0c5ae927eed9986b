// The seven arguments the installer hands to the setup helper.
#pragma once

#include <QString>
#include <QStringList>

#include "bundle_layout.h"

namespace qnsdk::installer {

// The installer's settings from its Info.plist.
struct InstallerSettings {
    QString version;      // "CFBundleShortVersionString"
    QString identifier;   // "InstallerIdentifier"
    QString key;          // "InstallerKey"
    QString environment;  // "Environment"
};

InstallerSettings read_installer_settings(const BundleLayout& bundle);

// Always seven arguments in a fixed order; the uninstall argument is present but empty unless
// `uninstall` is set, so the helper sees the same positions in every mode.
QStringList helper_arguments(const BundleLayout& bundle, const InstallerSettings& settings,
                             const QString& user_id, bool uninstall);

}  // namespace qnsdk::installer
