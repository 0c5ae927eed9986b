// bench-server: serves a folder over HTTPS on 127.0.0.1 with the test CA until SIGTERM or SIGINT.
// Usage: bench-server <folder> <info file>
// Once nginx answers, writes "<base URL> <CA certificate file>" to the info file (through a
// temporary name, so a reader never sees half a line). Everything is removed on the way out.
#include <signal.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/nginx_server.h"
#include "support/test_ca.h"

namespace {

sigset_t stop_signals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    return signals;
}

void publish(const std::string& info_path, const std::string& base_url,
             const std::string& ca_path) {
    const std::string partial = info_path + ".partial";
    std::ofstream(partial) << base_url << ' ' << ca_path << '\n';
    std::rename(partial.c_str(), info_path.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench-server <folder> <info file>\n");
        return 2;
    }
    // Blocked before any thread exists, so that only sigwait below receives them and the
    // destructors stop nginx and remove the certificates.
    const sigset_t signals = stop_signals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    try {
        const auto& ca = qn::test::TestCa::instance();
        // nginx takes a relative root from its own prefix folder.
        qn::test::NginxServer server(std::filesystem::absolute(argv[1]).string(), ca.server());
        publish(argv[2], server.url(""), ca.ca().cert_path);
        int received = 0;
        sigwait(&signals, &received);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench-server: %s\n", error.what());
        return 1;
    }
    return 0;
}
