// install-fixture: the sample package of the install comparison, zipped, and a deployer.xml that
// installs it from that zip without touching the network.
// Usage: install-fixture <install path> <package folder> <zip file> <deployer.xml> <extra files>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <string>

#include "sample_package.h"

namespace {

// Everything the helper would otherwise look up on the internet stays on loopback.
std::string deployer_settings(const std::string& install_path, const std::string& zip_path) {
    return "\t<install_path>" + install_path + "</install_path>\n" + "\t<data_source>" + zip_path +
           "</data_source>\n" + "\t<primary_ip_route>127.0.0.1</primary_ip_route>\n" +
           "\t<connectivity_probe>127.0.0.1</connectivity_probe>\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::cerr << "usage: install-fixture <install path> <package folder> <zip file> "
                     "<deployer.xml> <extra files>\n";
        return 2;
    }
    qn::sample::SamplePackageOptions options;
    options.install_path = argv[1];
    options.extra_files = std::atoi(argv[5]);
    const std::string zip_path = argv[3];
    try {
        qn::sample::write_sample_package(argv[2], options);
        if (!qn::sample::zip_folder(argv[2], zip_path)) {
            std::cerr << "install-fixture: zip failed\n";
            return 1;
        }
        std::ofstream(argv[4]) << qn::sample::package_manifest(
            options, deployer_settings(options.install_path, zip_path));
    } catch (const std::exception& error) {
        std::cerr << "install-fixture: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
