// Runs nginx as a child process for one test: HTTPS on 127.0.0.1 with a port picked at run time,
// a generated configuration in a private prefix folder, an access log of every request's target,
// Range header and status, and a kill at the end.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/test_ca.h"

namespace qn::test {

// One request as nginx logged it.
struct NginxRequest {
    std::string uri;    // path and query as sent
    std::string range;  // the Range header, "" when absent
    int status = 0;
};

class NginxServer {
public:
    // Serves the files under root. server_config is added to the server block (locations,
    // directives); the certificate is the server's TLS identity.
    NginxServer(const std::string& root, const CertificateFiles& certificate,
                const std::string& server_config = "");
    // The same over plain HTTP.
    explicit NginxServer(const std::string& root, const std::string& server_config = "");
    ~NginxServer();
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    int port() const { return port_; }
    // "https://127.0.0.1:<port>" (or http) followed by path.
    std::string url(const std::string& path) const;

    // The requests logged so far; waits a bounded time until at least at_least are there,
    // as nginx logs a request only after answering it.
    std::vector<NginxRequest> requests(size_t at_least = 0) const;
    std::string error_log() const;

private:
    void start(const std::string& root, const std::string& server_config);
    bool try_start(const std::string& root, const std::string& server_config);
    bool wait_until_serving() const;
    void stop();

    std::optional<CertificateFiles> certificate_;
    TempDir prefix_;
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace qn::test
