/*
 * Maps a bundle's Contents folder to the paths the installer reads, and checks whether a version
 * folder holds a full package. Every path is built from contents_dir_ by appending text, so
 * nothing is looked up on disk until is_valid or is_full_package asks.
 */
#include "bundle_layout.h"

#include <QDir>
#include <QFileInfo>

namespace qnsdk::installer {
namespace {

constexpr char kHelperName[] = "quillon-snt-service-setup";
// A version folder with this many entries or more holds a full package.
constexpr int kFullPackageEntries = 2;

}  // namespace

BundleLayout::BundleLayout(QString contents_dir) : contents_dir_(std::move(contents_dir)) {}

// Example: "/A.app/Contents/MacOS/inst" gives the folder "/A.app/Contents/MacOS", and cleaning its
// ".." gives "/A.app/Contents".
BundleLayout BundleLayout::from_executable(const QString& executable_path) {
    QDir macos_dir = QFileInfo(executable_path).absoluteDir();
    return BundleLayout(QDir::cleanPath(macos_dir.absoluteFilePath("..")));
}

bool BundleLayout::is_valid() const {
    return QFileInfo(info_plist_path()).isFile();
}

QString BundleLayout::info_plist_path() const {
    return contents_dir_ + "/Info.plist";
}

QString BundleLayout::resources_dir() const {
    return contents_dir_ + "/Resources";
}

QString BundleLayout::license_path() const {
    return resources_dir() + "/LICENSE.rtf";
}

QString BundleLayout::helper_path() const {
    return resources_dir() + "/Distributive/" + kHelperName;
}

// Example: version "2.0" gives "<Contents>/Resources/Distributive/2.0", next to the helper.
QString BundleLayout::version_dir(const QString& version) const {
    return QString("%1/Distributive/%2").arg(resources_dir(), version);
}

QString BundleLayout::config_path(const QString& version) const {
    return version_dir(version) + "/deployer.xml";
}

// Hidden and system entries count too, while "." and ".." do not. A folder holding only
// deployer.xml has one entry, so it is not a full package.
bool is_full_package(const QString& version_dir) {
    const QDir dir(version_dir);
    const QStringList entries =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    return entries.size() >= kFullPackageEntries;
}

}  // namespace qnsdk::installer
