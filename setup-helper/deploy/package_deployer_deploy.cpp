// The install run: find or fetch the package, prepare the installation folder, unpack, re-read
// the package manifest, check the bundles and hand over to install on device.
#include <Poco/File.h>
#include <Poco/Format.h>
#include <Poco/Path.h>
#include <Poco/Util/XMLConfiguration.h>

#include <openssl/evp.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <vector>

#include "deploy/deployer_config_reader.h"
#include "deploy/package_deployer.h"
#include "omaha/omaha_client.h"
#include "system/path_resolution.h"
#include "system/platform_info.h"
#include "system/private_temp_dir.h"
#include "system/process_utils.h"
#include "util/cipher_base64.h"
#include "util/event_lines.h"
#include "util/installer_logger.h"
#include "util/log_helpers.h"
#include "util/xml_dom.h"

namespace qnsdk::installer {
namespace {

using util::installer_logger;

// Where the package keeps its own copy of the deployment configuration.
constexpr const char kPackageManifest[] = "/Sentrel/snt.installer.upgrade.manifest.xml";
// Digest read size. The digest is OpenSSL's SHA-1 over large blocks: the package can be
// hundreds of megabytes, and the text is the same as with any other SHA-1.
constexpr std::streamsize kDigestBlockSize = 1 << 20;

// Turns a null C string from the caller into an empty one, so it can be formatted or turned into
// std::string.
const char* text_or_empty(const char* text) {
    return text ? text : "";
}

const char* yes_no(bool flag) {
    return flag ? "YES" : "NO";
}

// Only .app and .prefPane folders count as bundles, and the comparison is case-sensitive, so
// Foo.APP is not one.
bool has_bundle_extension(const Poco::Path& path) {
    const std::string extension = path.getExtension();
    return extension == "app" || extension == "prefPane";
}

// Looks for the first executable entry of a bundle's Contents/MacOS folder.
bool holds_executable(const Poco::File& macos_folder) {
    std::vector<Poco::File> entries;
    // This list call is not inside a try, so a folder that can't be listed throws out through
    // _check_files_permissions to its caller.
    macos_folder.list(entries);
    // True as soon as one entry exists and has execute permission for the current process; an
    // empty folder gives false.
    return std::any_of(entries.begin(), entries.end(), [](const Poco::File& entry) {
        return file_exists(entry) && entry.canExecute();
    });
}

}  // namespace

// data_source is one of three things. A folder is an already unpacked upgrade. An existing file is
// taken as the zip. A missing path makes prepare_data_online fetch the package and rewrite source.
// The run returns false at the first failing step and otherwise returns install_on_device's
// result.
bool PackageDeployer::deploy(const char* app_id, const char* installer_key, const char* env,
                             const char* app_version, const char* user_id, const char* data_source,
                             const char* install_dir) {
    installer_logger().information("[+] deploy()");
    log_basic_information("Deploy", text_or_empty(installer_key), text_or_empty(env));
    // Only null pointers are rejected here; empty strings go on to the steps below.
    if (!install_dir || !data_source) {
        m_last_error_code = util::kErrorInstallDirRecreate;
        m_last_error_message = Poco::format(
            "Invalid installer directory. install_dir=[%s], source=[%s]",
            std::string(text_or_empty(install_dir)), std::string(text_or_empty(data_source)));
        util::log_and_print_event_line(Poco::format(util::event_text::kInstallDirRecreate,
                                                    int(util::kErrorInstallDirRecreate)));
        installer_logger().critical("deploy is failed!");
        return false;
    }

    // The download and the unpacked package stay in a folder only root can enter, and go with it.
    PrivateTempDir work_dir;
    // package.zip is where an online package is fetched to; for a local zip or a folder source it
    // is not used in this function.
    Poco::File package_file(work_dir.file("package.zip"));
    std::string source = data_source;
    // Both tests are made once, before any download, so a source that prepare_data_online rewrites
    // is still handled as a file below, never as a folder.
    const bool source_is_folder = is_directory(Poco::File(source));
    const bool source_exists = file_exists(Poco::File(source));

    // A folder source only creates the update client: there is nothing to download or unpack. A
    // local zip creates no client in this function, so its events are dropped unless one already
    // exists.
    if (source_is_folder) {
        installer_logger().information("Upgrade install detected!");
        create_omaha_client(m_omaha_server_url, installer_key, env, user_id, app_id, app_version);
    } else if (!source_exists) {
        if (!prepare_data_online(source, package_file, user_id, app_id, app_version, installer_key,
                                 env)) {
            return false;
        }
    }

    installer_logger().information("Deployment is started...");
    util::print_event_line(
        Poco::format(util::event_text::kInstalling, int(util::kStatusInstalling)));
    // Upgrades and fresh installs report different started and complete events; both are dropped
    // when no client exists.
    send_omaha_event(source_is_folder ? kEventUpdateInstallStarted : kEventInstallStarted,
                     kEventResultSuccess);

    Poco::File install_folder(install_dir);
    if (!prepare_filesystem_structure(install_folder)) {
        installer_logger().critical("Prepare filesystem structure is failed!");
        return false;
    }

    // For a folder source the folder itself is the package; otherwise the zip is unpacked into the
    // work folder's "package" entry and that becomes the package folder.
    std::string package_folder = source;
    if (!source_is_folder) {
        Poco::File unpack_folder(work_dir.file("package"));
        // work_dir.valid() is checked first, so no unpack is tried when it reports false.
        if (!work_dir.valid() || !_unpack_data(source, unpack_folder, text_or_empty(app_id))) {
            installer_logger().critical("Unpacking is failed!");
            return false;
        }
        package_folder = unpack_folder.path();
        // The package's own manifest replaces the lists loaded earlier. Its result is not checked,
        // so a package without a manifest keeps the earlier lists.
        _reinitialize_deployer_from_online_config(package_folder);
    }

    bool bundle_found = false;
    bool executable_found = false;
    // install_on_device runs the same check again. Here a rejected package is registered as
    // "failed" before returning.
    _check_files_permissions(Poco::File(package_folder), bundle_found, executable_found);
    installer_logger().information(Poco::format("_check_file_permissions(%s, %s, %s)",
                                                package_folder, std::string(yes_no(bundle_found)),
                                                std::string(yes_no(executable_found))));
    // A bundle with a Contents/MacOS folder but no executable entry rejects the package; a package
    // with no bundles passes.
    if (bundle_found && !executable_found) {
        _register_deployment_status(source, package_folder, text_or_empty(app_id),
                                    text_or_empty(installer_key), text_or_empty(env), "failed",
                                    install_dir);
        return false;
    }

    // The status is registered as "success" before install_on_device runs, so a later copy or
    // launch failure does not change it.
    _register_deployment_status(source, package_folder, text_or_empty(app_id),
                                text_or_empty(installer_key), text_or_empty(env), "success",
                                install_dir);
    const bool installed = install_on_device(install_folder, package_folder, app_version);
    // The complete event is sent whatever install_on_device returned.
    send_omaha_event(source_is_folder ? kEventUpdateComplete : kEventInstallComplete,
                     kEventResultSuccess);
    installer_logger().information("[-] deploy()");
    return installed;
}

void PackageDeployer::create_omaha_client(const std::string& server_url, const char* installer_key,
                                          const char* env, const char* user_id, const char* app_id,
                                          const char* app_version) {
    // Each call replaces any earlier client. A null key or env becomes an empty string, while
    // user_id, app_id and app_version are passed as given.
    m_omaha_client = std::make_shared<OmahaClient>(server_url, text_or_empty(installer_key),
                                                   text_or_empty(env), m_ca_storage_config);
    m_omaha_client->set_user_id(user_id);
    m_omaha_client->set_application_id(app_id);
    m_omaha_client->set_application_ver(app_version);
}

// Every step reports through here, so the steps also run when no client exists, e.g. a fresh
// install from a local zip.
void PackageDeployer::send_omaha_event(OmahaEventType type, OmahaEventResult result) {
    if (m_omaha_client) {
        m_omaha_client->send_event(type, result);
    }
}

// Shared by both failure paths of prepare_filesystem_structure. It sets the create error code,
// prints the event line and reports the install as abandoned. m_last_error_message is left as it
// was.
void PackageDeployer::fail_install_directory() {
    m_last_error_code = util::kErrorInstallDirCreate;
    util::log_and_print_event_line(
        Poco::format(util::event_text::kInstallDirCreate, int(util::kErrorInstallDirCreate)));
    send_omaha_event(kEventInstallAbandoned, kEventResultCancelled);
}

bool PackageDeployer::prepare_filesystem_structure(Poco::File& install_dir) {
    installer_logger().information("[+] prepare_filesystem_structure");
    // A missing folder is created together with all its parents; an existing path is kept and is
    // only checked to be a directory.
    if (!file_exists(install_dir)) {
        try {
            install_dir.createDirectories();
            installer_logger().information("install directory was created.");
        } catch (const Poco::Exception& e) {
            installer_logger().information(
                Poco::format(util::event_text::kInstallDirRecreateDetails, e.message()));
            installer_logger().log(e);
            fail_install_directory();
            return false;
        }
    }
    // Reached both after creating the folder and when the path already existed; an existing
    // regular file fails here.
    if (is_directory(install_dir)) {
        installer_logger().information("[-] prepare_filesystem_structure");
        return true;
    }
    fail_install_directory();
    installer_logger().critical("install_dir is not folder. FAILED!");
    installer_logger().information("[-] prepare_filesystem_structure");
    return false;
}

bool PackageDeployer::_unpack_data(const std::string& zip_path, Poco::File& target,
                                   const std::string& /*app_id*/) {
    installer_logger().information("[+] _unpack_data()");
    try {
        // createDirectory needs the parent work folder to exist already. Poco returns false
        // instead of throwing when the target already exists, so a leftover folder is reused.
        target.createDirectory();
    } catch (const Poco::Exception&) {
        util::log_and_print_event_line(Poco::format(util::event_text::kInstallDirRecreate,
                                                    int(util::kErrorInstallDirRecreate)));
        return false;
    }
    send_omaha_event(kEventUnpackStarted, kEventResultSuccess);
    std::string output;
    // unZipFile's text output is logged whether it succeeds or fails.
    const bool unpacked = unZipFile(zip_path, target.path(), &output);
    const std::string output_line = Poco::format("Unzip downloaded data log: \n%s", output);
    if (!unpacked) {
        // A failure sends two events, unpack failed and then install abandoned, before the event
        // line is printed.
        send_omaha_event(kEventUnpackFailed, kEventResultError);
        send_omaha_event(kEventInstallAbandoned, kEventResultCancelled);
        util::log_and_print_event_line(
            Poco::format(util::event_text::kDecompress, int(util::kErrorDecompress)));
        installer_logger().information(output_line);
        return false;
    }
    installer_logger().information(output_line);
    send_omaha_event(kEventUnpackFinished, kEventResultSuccess);
    installer_logger().information("[-] _unpack_data()");
    return true;
}

bool PackageDeployer::_reinitialize_deployer_from_online_config(const std::string& package_folder) {
    // The manifest path is the package folder with the fixed relative path appended, e.g.
    // /tmp/w/package + /Sentrel/snt.installer.upgrade.manifest.xml.
    const std::string manifest_path = package_folder + kPackageManifest;
    Poco::AutoPtr<Poco::Util::XMLConfiguration> manifest;
    try {
        // A missing or malformed manifest throws here; the lists are then left untouched and false
        // is returned.
        manifest = util::load_xml_configuration(manifest_path);
    } catch (const Poco::Exception&) {
        installer_logger().information(Poco::format(
            "Couldn't reinitialize deployer from online data source: [%s]", manifest_path));
        return false;
    }
    DeployerConfigReader reader(*manifest);
    // Each list is replaced by what the manifest holds. A manifest without daemons therefore
    // leaves m_daemons empty rather than keeping the earlier ones. The readers' results are
    // ignored, so a list cut short by an incomplete element stays as far as it was read.
    reader.get_executable_file_names(m_executables);
    reader.get_softlink_pairs(m_softlinks);
    reader.get_daemons_to_launch(m_daemons);
    reader.get_agents_to_launch(m_agents);
    reader.get_map_of_file_to_be_copied(m_files);
    return true;
}

// Walks the folder depth-first and stops as soon as it finds a bundle whose Contents/MacOS holds
// an executable. folder is taken by value because the recursion passes each child entry. A folder
// that can't be listed is skipped and leaves both flags as they were.
void PackageDeployer::_check_files_permissions(Poco::File folder, bool& bundle_found,
                                               bool& executable_found) {
    std::vector<Poco::File> entries;
    try {
        folder.list(entries);
    } catch (const Poco::Exception&) {
        return;
    }
    for (const Poco::File& entry : entries) {
        if (!is_directory(entry)) {
            continue;
        }
        Poco::Path entry_path(entry.path());
        if (has_bundle_extension(entry_path)) {
            // bundle_found follows the last bundle checked: a bundle without a Contents/MacOS
            // folder sets it back to false, and the search then goes on inside that bundle.
            Poco::File macos(entry_path.absolute().toString() + "/Contents/MacOS");
            bundle_found = is_directory(macos);
            if (bundle_found && holds_executable(macos)) {
                executable_found = true;
                return;
            }
        }
        // Once bundle_found is true, the remaining non-bundle subfolders of this level are not
        // descended into; only sibling bundles are still checked.
        if (!bundle_found) {
            _check_files_permissions(entry, bundle_found, executable_found);
            if (executable_found) {
                return;
            }
        }
    }
}

// Hashes the file in 1 MiB blocks with OpenSSL's SHA-1 and returns the 20-byte digest as Base64
// text.
std::string PackageDeployer::_get_base64_sha1_hash_poco(const std::string& path) const {
    std::ifstream file(path, std::ios::binary);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                    EVP_MD_CTX_free);
    // A file that can't be opened, a failed context allocation or a failed init all return empty,
    // the same as an empty file.
    if (!file || !context || EVP_DigestInit_ex(context.get(), EVP_sha1(), nullptr) != 1) {
        return "";
    }
    std::vector<char> block(kDigestBlockSize);
    std::streamsize total = 0;
    // The gcount test catches the last partial block. read fails on it, yet gcount still holds its
    // size, e.g. 300 for a 1048876-byte file after one full block, and those bytes are hashed
    // before the loop ends.
    while (file.read(block.data(), kDigestBlockSize) || file.gcount() > 0) {
        EVP_DigestUpdate(context.get(), block.data(), static_cast<size_t>(file.gcount()));
        total += file.gcount();
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digest_length = 0;
    // A zero-byte file returns empty rather than the digest of no data.
    if (total == 0 || EVP_DigestFinal_ex(context.get(), digest, &digest_length) != 1) {
        return "";
    }
    std::string encoded;
    util::ciphers::Base64::encrypt(std::string(reinterpret_cast<char*>(digest), digest_length),
                                   encoded);
    return encoded;
}

}  // namespace qnsdk::installer
