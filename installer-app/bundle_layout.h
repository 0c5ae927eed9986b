// Where the installer finds its files: the bundle around its own executable.
#pragma once

#include <QString>

namespace qnsdk::installer {

class BundleLayout {
public:
    // `contents_dir` is the bundle's Contents folder.
    explicit BundleLayout(QString contents_dir);

    // The bundle of an executable that sits in <bundle>/Contents/MacOS/.
    static BundleLayout from_executable(const QString& executable_path);

    // The bundle can be used: its Info.plist exists.
    bool is_valid() const;

    QString contents_dir() const { return contents_dir_; }
    QString info_plist_path() const;
    QString resources_dir() const;
    QString license_path() const;
    QString helper_path() const;
    // The folder of the package of `version`, holding deployer.xml.
    QString version_dir(const QString& version) const;
    QString config_path(const QString& version) const;

private:
    QString contents_dir_;
};

// A full package carries more than its deployer.xml: two or more entries in the version folder.
// A missing folder has no entries.
bool is_full_package(const QString& version_dir);

}  // namespace qnsdk::installer
