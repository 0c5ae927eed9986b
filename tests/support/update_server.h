// Runs build/bin/update-server as a child process for one test: writes its JSON configuration,
// starts it on a port the system picks (HTTPS with the test CA's server certificate by default),
// changes its behaviour while it runs, reads back what it received, and kills it at the end.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/test_ca.h"

namespace qn::test {

// How the server misbehaves on one path; the default behaves.
struct ServerBehaviour {
    bool ignore_range = false;  // 200 with the whole file whatever the Range header
    int64_t short_body = -1;    // >= 0: announce the full length, send this many bytes, close
    double stall_before = 0;    // seconds before the answer
    double stall_inside = 0;    // seconds after half the body
    bool drop = false;          // close the connection without an answer
    int status = 0;             // non-zero: answer this status with body
    std::string body;
    std::string redirect;  // non-empty: 302 with this Location
    int count = 0;         // > 0: only the next that many requests misbehave

    static ServerBehaviour ignoring_range();
    static ServerBehaviour cutting_body_after(int64_t bytes);
    static ServerBehaviour stalling(double seconds_before, double seconds_inside = 0);
    static ServerBehaviour dropping();
    static ServerBehaviour answering(int status, const std::string& body = "");
    static ServerBehaviour redirecting(const std::string& location);
    // Limits the behaviour to the next `requests` requests.
    ServerBehaviour& times(int requests);
};

// One application version the update check answers.
struct ServerApp {
    std::string appid;
    std::string version = "*";  // "*": any version
    std::string package_file;   // file on disk; served at package_url()
    std::string name = "package.zip";
    bool name_base64 = false;      // write the manifest's name attribute in Base64
    bool no_package = false;       // answer "noupdate" for this version
    std::string codebase;          // empty: this server's own package folder
    std::string hash;              // empty: Base64 SHA-1 of the file
    std::optional<uint64_t> size;  // unset: the file's length

    static ServerApp with_package(const std::string& appid, const std::string& version,
                                  const std::string& package_file);
    static ServerApp without_package(const std::string& appid, const std::string& version);
};

struct ServerEnvironment {
    std::string env_id;
    std::string url;
};

struct UpdateServerConfig {
    bool https = true;
    // Only tests inside their own network namespace listen elsewhere.
    std::string bind_address = "127.0.0.1";
    // Certificate and key of an HTTPS server; empty: the test CA's 127.0.0.1 certificate.
    std::optional<CertificateFiles> certificate;
    std::string omaha_path = "/service/update2";
    std::string log_path = "/log";
    int log_status = 200;
    std::vector<ServerEnvironment> environments;
    std::vector<ServerApp> apps;
    std::map<std::string, std::string> files;  // URL path -> file on disk
    std::map<std::string, ServerBehaviour> behaviours;
};

// One request the server received, in arrival order.
struct RecordedRequest {
    std::string method;
    std::string uri;  // path and query as sent
    std::string path;
    std::string query;
    std::map<std::string, std::string> headers;
    std::string body;

    // The header's value ("" when absent); the name is compared without regard to case.
    std::string header(const std::string& name) const;
};

class UpdateServer {
public:
    explicit UpdateServer(UpdateServerConfig config = {});
    ~UpdateServer();
    UpdateServer(const UpdateServer&) = delete;
    UpdateServer& operator=(const UpdateServer&) = delete;

    int port() const { return port_; }
    // "https://<bind address>:<port>" (or http).
    std::string base_url() const;
    std::string url(const std::string& path) const { return base_url() + path; }
    std::string omaha_url() const { return url(config_.omaha_path); }
    std::string log_url() const { return url(config_.log_path); }
    // Where the package of config.apps[index] is served (by this server).
    std::string package_url(size_t index) const;
    // The URL path part of package_url, for behaviours and filtering.
    std::string package_path(size_t index) const;

    // Changes the running server; throws when the server refuses.
    void set_behaviour(const std::string& path, const ServerBehaviour& behaviour);
    void clear_behaviour(const std::string& path);
    void set_log_status(int status);

    // Every request received so far; with a path, only those to that path.
    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedRequest> requests(const std::string& path) const;

    // The CA a client must trust to talk to this server.
    const CertificateFiles& ca() const { return TestCa::instance().ca(); }
    // What the server printed (start-up errors).
    std::string server_output() const;

private:
    void write_config() const;
    void start();
    void control(const std::string& json);

    UpdateServerConfig config_;
    TempDir dir_;
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace qn::test
