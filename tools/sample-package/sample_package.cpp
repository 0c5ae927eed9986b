/*
 * Builds a sample Sentrel package tree under `<folder>/Sentrel`: a plugin config, a versioned
 * plugin directory with a service script, two bundles, a data-source config, two launchd plists,
 * optional numbered data files, and an optional manifest. `package_manifest` describes the same
 * paths that `write_sample_package` lays down, so the two must change together. Every file goes
 * through `write`, which throws on failure, so a failed write stops the build and leaves the files
 * already written. `zip_folder` then packs the tree by running /usr/bin/zip in a child process.
 */
#include "sample_package.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "omaha/xml_document_writer.h"

namespace qn::sample {
namespace fs = std::filesystem;
namespace {

// Paths may hold any character; the XML texts carry them escaped.
std::string xml_text(const std::string& text) {
    // Escapes with the attribute escaper, which is also used for element text here.
    return qnsdk::installer::escape_xml_attribute(text);
}

// Parent directories are created first, and the stream is checked after `close` so that errors
// while flushing are caught too. The mode is set with chmod afterwards, so it does not depend on
// the umask; the chmod result is not checked.
void write(const fs::path& path, const std::string& content, bool executable = false) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    out.close();
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
    ::chmod(path.c_str(), executable ? 0755 : 0644);
}

// Identifier and version go in unescaped; only fixed identifiers and the version reach this
// function.
std::string info_plist(const std::string& identifier, const std::string& version) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<plist version=\"1.0\">\n<dict>\n"
           "\t<key>CFBundleIdentifier</key>\n\t<string>" +
           identifier +
           "</string>\n"
           "\t<key>CFBundleVersion</key>\n\t<string>" +
           version +
           "</string>\n"
           "</dict>\n</plist>\n";
}

std::string launchd_plist(const std::string& label, const std::string& program) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<plist version=\"1.0\">\n<dict>\n"
           "\t<key>Label</key>\n\t<string>" +
           label +
           "</string>\n"
           "\t<key>Program</key>\n\t<string>" +
           xml_text(program) +
           "</string>\n"
           "</dict>\n</plist>\n";
}

// With no registry versions given, the plugin lists just the package version. Every version gets
// the same install counter and the single "wsapi" feature.
std::string plugin_cfg(const SamplePackageOptions& options) {
    std::vector<std::string> versions = options.registry_versions;
    if (versions.empty()) {
        versions.push_back(options.version);
    }
    std::ostringstream xml;
    xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plugin>\n\t<versions>\n";
    for (const auto& version : versions) {
        xml << "\t\t<version id=\"" << version << "\" src=\"Plugin/" << version << "\">\n"
            << "\t\t\t<installcounter>" << options.install_counter << "</installcounter>\n"
            << "\t\t\t<features>\n\t\t\t\t<feature>wsapi</feature>\n\t\t\t</features>\n"
            << "\t\t</version>\n";
    }
    xml << "\t</versions>\n</plugin>\n";
    return xml.str();
}

// Writes one data_source per (appid, priority) pair, each with a URL built from its appid, all
// unescaped.
std::string data_sources_xml(const SamplePackageOptions& options) {
    std::ostringstream xml;
    xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<settings>\n<config>\n";
    for (const auto& [appid, priority] : options.data_sources) {
        xml << "<data_source appid=\"" << appid << "\" priority=\"" << priority
            << "\">https://updates.example.invalid/" << appid << "</data_source>\n";
    }
    xml << "</config>\n</settings>\n";
    return xml.str();
}

std::string shell_program(const std::string& name) {
    return "#!/bin/sh\necho \"" + name + " running\"\n";
}

// Contents/MacOS is created even when the executable is left out, so the bundle keeps its layout
// with an empty MacOS folder.
void write_bundle(const fs::path& bundle, const std::string& identifier,
                  const SamplePackageOptions& options) {
    write(bundle / "Contents/Info.plist", info_plist(identifier, options.version));
    fs::create_directories(bundle / "Contents/MacOS");
    if (!options.empty_bundle_executables) {
        write(bundle / "Contents/MacOS/Sentrel", shell_program("Sentrel"), true);
    }
    write(bundle / "Contents/Resources/strings.txt", "Sentrel\n");
}

std::string file_element(const std::string& source, const std::string& destination,
                         const std::string& attributes = "executable=\"false\"",
                         const std::string& children = "") {
    std::string element = "\t\t\t<file source=\"" + xml_text(source) + "\" destination=\"" +
                          xml_text(destination) + "\" " + attributes;
    return children.empty() ? element + "/>\n" : element + ">\n" + children + "\t\t\t</file>\n";
}

}  // namespace

// `extra_elements` is inserted unescaped right after `<deployer>`. Each file source is a path that
// `write_sample_package` creates under the Sentrel root, and the "data" entry appears only when
// extra files are written.
std::string package_manifest(const SamplePackageOptions& options,
                             const std::string& extra_elements) {
    const std::string install = xml_text(options.install_path);
    const std::string daemon = xml_text(options.daemon_name);
    const std::string agent = xml_text(options.agent_name);
    const std::string plugin = "Plugin/" + options.version;
    std::ostringstream xml;
    xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<deployer>\n"
        << extra_elements << "\t<distribution>\n\t\t<files root=\"Sentrel\">\n"
        << file_element("Plugin/plugin.cfg", "Sentrel/Plugin/plugin.cfg")
        << file_element(plugin, "Sentrel/" + plugin, "executable=\"false\"",
                        "\t\t\t\t<executable path=\"" + install + "/Sentrel/" + plugin +
                            "/snt-service\"/>\n")
        << file_element(
               "Sentrel.app", "Applications/Sentrel.app",
               "upgrade_version=\"1\" version=\"" + options.version + "\" executable=\"false\"")
        << file_element("Sentrel.prefPane", "PreferencePanes/Sentrel.prefPane")
        << file_element("config/datasources.xml", "Sentrel/config/datasources.xml",
                        "merge=\"true\" executable=\"false\"")
        << file_element("LaunchDaemons/" + options.daemon_name,
                        "LaunchDaemons/" + options.daemon_name)
        << file_element("LaunchAgents/" + options.agent_name, "LaunchAgents/" + options.agent_name);
    if (options.extra_files > 0) {
        xml << file_element("data", "Sentrel/data");
    }
    // Softlinks, launch daemons and launch agents all point into the escaped install path, so they
    // name locations after installation, not inside the package.
    xml << "\t\t</files>\n\t</distribution>\n"
        << "\t<softlinks>\n"
        << "\t\t<softlink source=\"" << install << "/Sentrel/" << plugin
        << "/snt-service\" destination=\"" << install << "/Sentrel/snt-service\"/>\n"
        << "\t\t<softlink source=\"" << install << "/Applications/Sentrel.app\" destination=\""
        << install << "/Sentrel.app\"/>\n"
        << "\t</softlinks>\n"
        << "\t<launch_daemons>\n\t\t<launch_daemon name=\"" << daemon << "\" path=\"" << install
        << "/LaunchDaemons\"/>\n\t</launch_daemons>\n"
        << "\t<launch_agents>\n\t\t<launch_agent name=\"" << agent << "\" path=\"" << install
        << "/LaunchAgents/\"/>\n\t</launch_agents>\n"
        << "\t<executables>\n\t\t<executable filename=\"snt-service\"/>\n\t</executables>\n"
        << "</deployer>\n";
    return xml.str();
}

void write_sample_package(const std::string& folder, const SamplePackageOptions& options) {
    // Everything lands under `<folder>/Sentrel`, and the plugin directory is named after the
    // version, matching the "Plugin/<version>" source in the manifest.
    const fs::path root = fs::path(folder) / "Sentrel";
    const fs::path plugin = root / "Plugin" / options.version;
    write(root / "Plugin/plugin.cfg", plugin_cfg(options));
    write(plugin / "snt-service", shell_program("snt-service"), true);
    write(plugin / "plugin.json", "{\"version\":\"" + options.version + "\"}\n");
    write_bundle(root / "Sentrel.app", "com.quillon.sentrel", options);
    write_bundle(root / "Sentrel.prefPane", "com.quillon.sentrel.prefpane", options);
    write(root / "config/datasources.xml", data_sources_xml(options));
    write(root / "LaunchDaemons" / options.daemon_name,
          launchd_plist("com.quillon.snt-service", options.install_path + "/Sentrel/snt-service"));
    write(root / "LaunchAgents" / options.agent_name,
          launchd_plist("com.quillon.snt-agent", options.install_path + "/Sentrel.app"));
    // Files are grouped 100 to a subdirectory, e.g. i = 250 is written to data/d2/f250.txt.
    for (int i = 0; i < options.extra_files; ++i) {
        write(root / "data" / ("d" + std::to_string(i / 100)) / ("f" + std::to_string(i) + ".txt"),
              "file " + std::to_string(i) + "\n");
    }
    // The manifest sits at the root of the same tree it describes.
    if (options.with_manifest) {
        write(root / "snt.installer.upgrade.manifest.xml", package_manifest(options));
    }
}

bool zip_folder(const std::string& folder, const std::string& zip_path) {
    // Made absolute before the fork because the child changes into `folder`; a relative zip path
    // would otherwise be resolved inside it.
    const std::string absolute_zip = fs::absolute(zip_path).string();
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(folder.c_str()) == 0) {
            // -q keeps zip quiet, -r recurses, and -y stores symlinks as links. Entries are
            // relative to the folder because of ".". execl returns only on failure.
            execl("/usr/bin/zip", "zip", "-qry", absolute_zip.c_str(), ".", nullptr);
        }
        // `_exit` leaves the child without running the parent's exit handlers or flushing its
        // copied buffers, and 127 reads as a failure.
        _exit(127);
    }
    int status = 0;
    // True only if the fork worked, waitpid returned this child, and zip exited normally with
    // status 0; a failed fork (-1) gives false.
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

}  // namespace qn::sample
