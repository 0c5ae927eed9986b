#include "support/nginx_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace qn::test {
namespace {

// Start attempts: another process may take the free port before nginx binds it.
constexpr int kStartAttempts = 5;
// How long nginx may take to start serving.
constexpr auto kStartTimeout = std::chrono::seconds(10);
// How long a request may take to reach the access log after its answer.
constexpr auto kLogTimeout = std::chrono::seconds(5);
// Pause between two looks at a starting server or at the access log.
constexpr auto kPollInterval = std::chrono::milliseconds(20);
// Field separator of the access log lines.
constexpr char kLogSeparator = '|';

// Binding port 0 lets the kernel pick a free port. The socket is closed before nginx binds, so
// another process may take the port; start's retries cover that.
int free_loopback_port() {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0)
            close(fd);
        throw std::runtime_error("no free port on 127.0.0.1");
    }
    close(fd);
    return ntohs(address.sin_port);
}

// Any socket or connect failure yields false.
bool accepts_connections(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return connected;
}

std::string configuration(const std::string& prefix, int port, const std::string& root,
                          const std::optional<CertificateFiles>& certificate,
                          const std::string& server_config) {
    std::ostringstream conf;
    // One process, no workers: it runs as the test's user and dies with one signal.
    conf << "master_process off;\n"
         << "pid " << prefix << "/nginx.pid;\n"
         << "error_log " << prefix << "/error.log info;\n"
         << "events { worker_connections 64; }\n"
         << "http {\n"
         << "  default_type application/octet-stream;\n"
         << "  log_format requests '$request_uri" << kLogSeparator << "$http_range" << kLogSeparator
         << "$status';\n"
         << "  access_log " << prefix << "/access.log requests;\n";
    // Temporary paths go under the prefix so nginx needs no default system folders.
    for (const char* temp : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"}) {
        conf << "  " << temp << "_temp_path " << prefix << "/" << temp << ";\n";
    }
    conf << "  server {\n"
         << "    listen 127.0.0.1:" << port << (certificate ? " ssl" : "") << ";\n";
    if (certificate) {
        conf << "    ssl_certificate " << certificate->cert_path << ";\n"
             << "    ssl_certificate_key " << certificate->key_path << ";\n";
    }
    conf << "    root " << root << ";\n"
         << server_config << "\n"
         << "  }\n"
         << "}\n";
    return conf.str();
}

pid_t spawn_nginx(const std::string& prefix) {
    const std::string conf = prefix + "/nginx.conf";
    const std::string output = prefix + "/output.log";
    std::vector<std::string> args = {
        "nginx", "-c", conf, "-p", prefix, "-e", prefix + "/error.log", "-g", "daemon off;"};
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // stdin comes from /dev/null, and stdout and stderr are both appended to output.log, which
    // error_log() reads.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, "nginx", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        throw std::runtime_error("cannot start nginx");
    }
    return pid;
}

NginxRequest parse_request(const std::string& line) {
    NginxRequest request;
    std::istringstream fields(line);
    std::string status;
    // "/a.bin|bytes=0-99|206" gives uri "/a.bin", range "bytes=0-99" and status 206; nginx writes
    // "-" for an absent header, which becomes "".
    std::getline(fields, request.uri, kLogSeparator);
    std::getline(fields, request.range, kLogSeparator);
    std::getline(fields, status);
    if (request.range == "-")
        request.range.clear();
    // atoi gives 0 for a missing or non-numeric status.
    request.status = std::atoi(status.c_str());
    return request;
}

}  // namespace

NginxServer::NginxServer(const std::string& root, const CertificateFiles& certificate,
                         const std::string& server_config)
    : certificate_(certificate) {
    start(root, server_config);
}

NginxServer::NginxServer(const std::string& root, const std::string& server_config) {
    start(root, server_config);
}

void NginxServer::start(const std::string& root, const std::string& server_config) {
    for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
        if (try_start(root, server_config)) {
            return;
        }
    }
    // All attempts failed; the message carries both logs.
    throw std::runtime_error("nginx did not start: " + error_log());
}

NginxServer::~NginxServer() {
    stop();
}

bool NginxServer::try_start(const std::string& root, const std::string& server_config) {
    port_ = free_loopback_port();
    write_file(prefix_.file("nginx.conf"),
               configuration(prefix_.path(), port_, root, certificate_, server_config));
    // Removed first so that only a pid file written by this attempt's nginx can match.
    unlink(prefix_.file("nginx.pid").c_str());
    pid_ = spawn_nginx(prefix_.path());
    if (wait_until_serving()) {
        return true;
    }
    stop();
    return false;
}

bool NginxServer::wait_until_serving() const {
    const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    const std::string own_pid = std::to_string(pid_);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // The child exited early, for example because the port was taken; this attempt fails.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            return false;
        }
        // The pid file is written once the port is bound, so the port is ours, not a stranger's.
        std::string written = read_file(prefix_.file("nginx.pid"));
        // rfind at position 0 tests whether the file starts with the child's pid.
        if (written.rfind(own_pid, 0) == 0 && accepts_connections(port_)) {
            return true;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    return false;
}

void NginxServer::stop() {
    // pid_ <= 0 means nothing runs, so stop may be called repeatedly, as after a failed attempt
    // and then again by the destructor.
    if (pid_ <= 0) {
        return;
    }
    // With master_process off there is a single process, so one SIGKILL ends the server.
    kill(pid_, SIGKILL);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

std::string NginxServer::url(const std::string& path) const {
    return (certificate_ ? "https" : "http") + std::string("://127.0.0.1:") +
           std::to_string(port_) + path;
}

// Rereads the whole log each round. At the deadline it returns what is there, even fewer than
// at_least; at_least 0 returns at once.
std::vector<NginxRequest> NginxServer::requests(size_t at_least) const {
    const auto deadline = std::chrono::steady_clock::now() + kLogTimeout;
    for (;;) {
        std::vector<NginxRequest> logged;
        std::istringstream lines(read_file(prefix_.file("access.log")));
        for (std::string line; std::getline(lines, line);) {
            logged.push_back(parse_request(line));
        }
        if (logged.size() >= at_least || std::chrono::steady_clock::now() >= deadline) {
            return logged;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
}

std::string NginxServer::error_log() const {
    return read_file(prefix_.file("error.log")) + read_file(prefix_.file("output.log"));
}

}  // namespace qn::test
