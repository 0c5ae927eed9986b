// A realistic Sentrel package for tests, benchmarks and the demo: an application bundle and a
// preference pane with executables under Contents/MacOS, the plug-in registry plugin.cfg, the
// package manifest, launchd property lists, a "data_source" configuration to merge and soft
// links. Paths inside the manifest point below the install path the package is made for.
#pragma once

#include <string>
#include <vector>

namespace qn::sample {

struct SamplePackageOptions {
    std::string install_path;       // absolute; links and services of the manifest point there
    std::string version = "1.0.0";  // the plug-in version the package brings
    // Versions listed in the package's plugin.cfg; empty: just `version`.
    std::vector<std::string> registry_versions;
    int install_counter = 1;                // the counter the package's plugin.cfg carries
    bool empty_bundle_executables = false;  // bundles without programs (lost permission bits)
    bool with_manifest = true;              // the package's own deployment configuration
    // data_source entries of the package's configuration file: (appid, priority) pairs.
    std::vector<std::pair<std::string, int>> data_sources = {{"A", 0}, {"D", 1}};
    int extra_files = 0;  // further small files, for large packages
    // File names of the launchd daemon's and agent's property lists.
    std::string daemon_name = "com.quillon.snt-service.plist";
    std::string agent_name = "com.quillon.snt-agent.plist";
};

// Writes the unpacked package into folder (created when missing).
void write_sample_package(const std::string& folder, const SamplePackageOptions& options);

// The package manifest: the lists of files, links, daemons and agents, as an XML document whose
// root element is "deployer". extra_elements go right below the root (install_path, ...).
std::string package_manifest(const SamplePackageOptions& options,
                             const std::string& extra_elements = "");

// Zips the content of folder into zip_path with /usr/bin/zip, keeping links as links.
bool zip_folder(const std::string& folder, const std::string& zip_path);

}  // namespace qn::sample
