// The deployment status an outside updater reads: the status of the application's entry in the
// package's updater registry, and a marker file naming the application whose deployment failed.
#include <Poco/File.h>
#include <Poco/FileStream.h>
#include <Poco/Format.h>
#include <Poco/Path.h>

#include "deploy/package_deployer.h"
#include "registry/updater_registry.h"
#include "system/path_resolution.h"
#include "system/platform_info.h"
#include "util/installer_logger.h"

namespace qnsdk::installer {
namespace {

using util::installer_logger;

// Below the install directory; holds the id of the application whose deployment failed.
constexpr const char kFailureMarker[] = "/Update/QuillonUpdate.failed";
constexpr const char kStatusFailed[] = "failed";

// Removes an earlier marker; after a failure writes the application id, without line end.
// The marker's folder is created when missing so that the outside updater always finds it.
void update_failure_marker(const std::string& path, const std::string& app_id, bool failed) {
    Poco::File marker(path);
    if (marker.exists()) {
        marker.remove();
    }
    if (!failed) {
        return;
    }
    Poco::File(Poco::Path(path).parent()).createDirectories();
    Poco::FileOutputStream out(path, std::ios::binary | std::ios::trunc);
    out << app_id;
    out.close();
}

}  // namespace

bool PackageDeployer::_register_deployment_status(const std::string& data_source,
                                                  const std::string& package_folder,
                                                  const std::string& app_id,
                                                  const std::string& installer_key,
                                                  const std::string& env, const std::string& status,
                                                  const std::string& install_dir) {
    installer_logger().information(
        "The unpacked data contains bundles with a wrong module permissions. It looks like the "
        "old autoupdater is in use.");
    installer_logger().information(
        Poco::format("=== BEGIN: prepare version rollback!!! in [%s]",
                     resolvePath(package_folder + "/Sentrel/upgrade.manifest.xml")));
    const std::string registry_path = Poco::format("%s/%s/%s", data_source, std::string("Sentrel"),
                                                   std::string("upgrade.manifest.xml"));
    bool updated = false;
    UpdaterRegistry registry;
    if (file_exists(Poco::File(registry_path))) {
        installer_logger().information(
            "=== : prepare version rollback - UPDATER REGISTRY FILE EXISTS!!!");
        std::shared_ptr<RegistryUpItem> item;
        if (!registry.open(registry_path)) {
            installer_logger().warning(
                "It seems to be an issue in the new package, because the system couldn't open a "
                "new updater registry file.");
        } else if (registry.get_application(app_id, installer_key, env, item)) {
            item->status = status;
            updated = true;
        }
    }
    installer_logger().information("=== : prepare version rollback - DO COMMIT NEW FILE!!!");
    registry.commit();
    installer_logger().information("=== END: prepare version rollback!!!");

    update_failure_marker(install_dir + kFailureMarker, app_id, status == kStatusFailed);
    return updated;
}

}  // namespace qnsdk::installer
