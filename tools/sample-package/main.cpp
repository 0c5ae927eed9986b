// make-sample-package: writes a sample Sentrel package for the demo and benchmarks.
// Usage: make-sample-package <install path> <output folder> [<zip file>] [--version V]
//        [--extra-files N]
#include <cstdlib>
#include <iostream>
#include <string>

#include "sample_package.h"

int main(int argc, char** argv) {
    qn::sample::SamplePackageOptions options;
    std::string positional[3];
    int count = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--version" && i + 1 < argc) {
            options.version = argv[++i];
        } else if (arg == "--extra-files" && i + 1 < argc) {
            options.extra_files = std::atoi(argv[++i]);
        } else if (count < 3) {
            positional[count++] = arg;
        }
    }
    if (count < 2) {
        std::cerr << "usage: make-sample-package <install path> <output folder> [<zip file>] "
                     "[--version V] [--extra-files N]\n";
        return 2;
    }
    options.install_path = positional[0];
    qn::sample::write_sample_package(positional[1], options);
    if (count == 3 && !qn::sample::zip_folder(positional[1], positional[2])) {
        std::cerr << "zip failed\n";
        return 1;
    }
    return 0;
}
