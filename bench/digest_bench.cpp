// digest-bench: prints the package digest the helper compares with the announced one (Base64 of
// the file's SHA-1), computed by the deployment engine itself.
// Usage: digest-bench <file>
#include <iostream>
#include <string>

#include "deploy/package_deployer.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: digest-bench <file>\n";
        return 2;
    }
    qnsdk::installer::PackageDeployer deployer;
    const std::string digest = deployer._get_base64_sha1_hash_poco(argv[1]);
    std::cout << digest << '\n';
    return digest.empty() ? 1 : 0;
}
