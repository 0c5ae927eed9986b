/*
 * Runs an external update-server program for one test. The constructor turns UpdateServerConfig
 * into config.json in a private folder and spawns the program with its output sent to server.log.
 * It then polls until the program writes the port it chose into a port file. While the program
 * runs, changes are sent as JSON POSTs to its control path through curl, and the requests it
 * recorded are read back from a JSON-lines file. The ServerBehaviour and ServerApp builders only
 * fill structs, which write_config and set_behaviour turn into JSON.
 */
#include "support/update_server.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/String.h>

#include "support/child_process.h"

// posix_spawn is handed the current environment through this variable, which POSIX does not
// require any header to declare.
extern char** environ;

namespace qn::test {
namespace {

using Poco::JSON::Array;
using Poco::JSON::Object;

// How long the server may take to start listening.
constexpr auto kStartTimeout = std::chrono::seconds(20);
// Pause between looks at the port file.
constexpr auto kPollInterval = std::chrono::milliseconds(20);
// The server's control path (see tools/update-server).
constexpr const char kControlPath[] = "/_control";

// Every field is written, defaults included; for example, dropping() is sent as drop true with
// status 0, body "" and count 0.
Object::Ptr behaviour_json(const ServerBehaviour& behaviour) {
    Object::Ptr object = new Object;
    object->set("ignore_range", behaviour.ignore_range);
    object->set("short_body", behaviour.short_body);
    object->set("stall_before", behaviour.stall_before);
    object->set("stall_inside", behaviour.stall_inside);
    object->set("drop", behaviour.drop);
    object->set("status", behaviour.status);
    object->set("body", behaviour.body);
    object->set("redirect", behaviour.redirect);
    object->set("count", behaviour.count);
    return object;
}

Object::Ptr app_json(const ServerApp& app) {
    Object::Ptr object = new Object;
    object->set("appid", app.appid);
    object->set("version", app.version);
    object->set("package", app.package_file);
    object->set("name", app.name);
    object->set("name_base64", app.name_base64);
    object->set("no_package", app.no_package);
    object->set("codebase", app.codebase);
    object->set("hash", app.hash);
    // An unset size leaves the key out instead of writing 0.
    if (app.size) {
        object->set("size", *app.size);
    }
    return object;
}

std::string stringify(const Object& object) {
    std::ostringstream out;
    object.stringify(out);
    return out.str();
}

// A missing key reads as an empty string instead of throwing.
std::string text_of(const Object::Ptr& object, const std::string& key) {
    return object->optValue<std::string>(key, "");
}

RecordedRequest parse_record(const std::string& line) {
    Poco::JSON::Parser parser;
    auto object = parser.parse(line).extract<Object::Ptr>();
    RecordedRequest request;
    request.method = text_of(object, "method");
    request.uri = text_of(object, "uri");
    request.path = text_of(object, "path");
    request.query = text_of(object, "query");
    request.body = text_of(object, "body");
    // getObject yields null when "headers" is absent or not an object, which leaves headers empty;
    // each value is converted to text.
    if (auto headers = object->getObject("headers")) {
        for (const auto& [name, value] : *headers) {
            request.headers[name] = value.convert<std::string>();
        }
    }
    return request;
}

// A non-blocking check that is true only when the child has ended and this call reaped it; after
// that the pid must not be waited on again.
bool child_exited(pid_t pid) {
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == pid;
}

}  // namespace

ServerBehaviour ServerBehaviour::ignoring_range() {
    ServerBehaviour behaviour;
    behaviour.ignore_range = true;
    return behaviour;
}

ServerBehaviour ServerBehaviour::cutting_body_after(int64_t bytes) {
    ServerBehaviour behaviour;
    behaviour.short_body = bytes;
    return behaviour;
}

ServerBehaviour ServerBehaviour::stalling(double seconds_before, double seconds_inside) {
    ServerBehaviour behaviour;
    behaviour.stall_before = seconds_before;
    behaviour.stall_inside = seconds_inside;
    return behaviour;
}

ServerBehaviour ServerBehaviour::dropping() {
    ServerBehaviour behaviour;
    behaviour.drop = true;
    return behaviour;
}

ServerBehaviour ServerBehaviour::answering(int status, const std::string& body) {
    ServerBehaviour behaviour;
    behaviour.status = status;
    behaviour.body = body;
    return behaviour;
}

ServerBehaviour ServerBehaviour::redirecting(const std::string& location) {
    ServerBehaviour behaviour;
    behaviour.redirect = location;
    return behaviour;
}

// Returns *this so it chains after a builder, as in ServerBehaviour::dropping().times(2).
ServerBehaviour& ServerBehaviour::times(int requests) {
    count = requests;
    return *this;
}

ServerApp ServerApp::with_package(const std::string& appid, const std::string& version,
                                  const std::string& package_file) {
    ServerApp app;
    app.appid = appid;
    app.version = version;
    app.package_file = package_file;
    return app;
}

ServerApp ServerApp::without_package(const std::string& appid, const std::string& version) {
    ServerApp app;
    app.appid = appid;
    app.version = version;
    app.no_package = true;
    return app;
}

// A linear scan with Poco::icompare, so asking for "content-type" finds a recorded "Content-Type".
std::string RecordedRequest::header(const std::string& name) const {
    for (const auto& [key, value] : headers) {
        if (Poco::icompare(key, name) == 0) {
            return value;
        }
    }
    return "";
}

// The order matters: start() passes config.json to the program, so the file must exist first.
UpdateServer::UpdateServer(UpdateServerConfig config) : config_(std::move(config)) {
    write_config();
    start();
}

UpdateServer::~UpdateServer() {
    // pid_ is -1 when spawning failed or when start() already reaped the child; otherwise SIGKILL
    // followed by waitpid leaves no zombie.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
}

void UpdateServer::write_config() const {
    Object root;
    root.set("omaha_path", config_.omaha_path);
    root.set("log_path", config_.log_path);
    root.set("log_status", config_.log_status);
    Array::Ptr environments = new Array;
    for (const auto& env : config_.environments) {
        Object::Ptr object = new Object;
        object->set("env_id", env.env_id);
        object->set("url", env.url);
        environments->add(object);
    }
    root.set("environments", environments);
    Array::Ptr apps = new Array;
    for (const auto& app : config_.apps) {
        apps->add(app_json(app));
    }
    root.set("apps", apps);
    Object::Ptr files = new Object;
    for (const auto& [path, file] : config_.files) {
        files->set(path, file);
    }
    root.set("files", files);
    Object::Ptr behaviours = new Object;
    for (const auto& [path, behaviour] : config_.behaviours) {
        behaviours->set(path, behaviour_json(behaviour));
    }
    root.set("behaviours", behaviours);
    write_file(dir_.file("config.json"), stringify(root));
}

void UpdateServer::start() {
    // Port 0 lets the system pick a free port; the program reports the port through the port file
    // that the loop below polls.
    std::vector<std::string> args = {build_dir() + "/bin/update-server",
                                     "--config",
                                     dir_.file("config.json"),
                                     "--port",
                                     "0",
                                     "--port-file",
                                     dir_.file("port"),
                                     "--record",
                                     dir_.file("requests.jsonl"),
                                     "--bind",
                                     config_.bind_address};
    if (config_.https) {
        const CertificateFiles& certificate =
            config_.certificate ? *config_.certificate : TestCa::instance().server();
        args.insert(args.end(), {"--cert", certificate.cert_path, "--key", certificate.key_path});
    }
    // argv points into the strings of args, so args must outlive posix_spawn; the final null
    // pointer ends the list.
    std::vector<char*> argv;
    for (auto& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    const std::string log = dir_.file("server.log");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, fd 1 is opened on server.log (truncated, owner-only) and then duplicated onto
    // fd 2, so both streams land in the file that server_output() reads.
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // posix_spawn does not search PATH, so argv[0] must be the full path built above.
    const int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        pid_ = -1;
        throw std::runtime_error("cannot start " + args[0]);
    }
    const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string port = read_file(dir_.file("port"));
        if (!port.empty()) {
            // std::stoi stops at the first non-digit, so a trailing newline after the port is
            // accepted.
            port_ = std::stoi(port);
            return;
        }
        // Checked on every round so that a program which dies at start-up fails at once instead of
        // after kStartTimeout; clearing pid_ keeps the destructor from waiting on the reaped
        // child.
        if (child_exited(pid_)) {
            pid_ = -1;
            break;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    // Reached on timeout or early exit; the message includes server.log so the cause shows in the
    // test failure.
    throw std::runtime_error("update-server did not start: " + server_output());
}

std::string UpdateServer::base_url() const {
    return std::string(config_.https ? "https" : "http") + "://" + config_.bind_address + ":" +
           std::to_string(port_);
}

std::string UpdateServer::package_path(size_t index) const {
    // at() throws std::out_of_range for an index past config.apps. Because the index is part of
    // the path, apps with the same name still get distinct paths; index 1 with the default name
    // gives "/packages/1/package.zip".
    return "/packages/" + std::to_string(index) + "/" + config_.apps.at(index).name;
}

std::string UpdateServer::package_url(size_t index) const {
    return url(package_path(index));
}

void UpdateServer::control(const std::string& json) {
    // The control channel talks to our own child on loopback; its certificate may be one of
    // the deliberately bad test certificates, so it is not verified here.
    ProcessOptions options;
    options.stdin_text = json;
    ProcessResult result = run_process(
        "curl", {"-sS", "--fail", "-k", "-X", "POST", "--data-binary", "@-", url(kControlPath)},
        options);
    if (result.exit_status != 0) {
        throw std::runtime_error("update-server control failed: " + result.err + result.out);
    }
}

void UpdateServer::set_behaviour(const std::string& path, const ServerBehaviour& behaviour) {
    Object document;
    document.set("path", path);
    document.set("behaviour", behaviour_json(behaviour));
    control(stringify(document));
}

void UpdateServer::clear_behaviour(const std::string& path) {
    Object document;
    document.set("path", path);
    control(stringify(document));
}

void UpdateServer::set_log_status(int status) {
    Object document;
    document.set("log_status", status);
    control(stringify(document));
}

std::vector<RecordedRequest> UpdateServer::requests() const {
    std::vector<RecordedRequest> result;
    // Rereads the whole record file on each call; blank lines are skipped, and a file not yet
    // written gives an empty list.
    std::istringstream lines(read_file(dir_.file("requests.jsonl")));
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty()) {
            result.push_back(parse_record(line));
        }
    }
    return result;
}

std::vector<RecordedRequest> UpdateServer::requests(const std::string& path) const {
    std::vector<RecordedRequest> result;
    // Matches on the path field, which excludes the query; requests() returns a fresh vector, so
    // moving its elements out is harmless.
    for (auto& request : requests()) {
        if (request.path == path) {
            result.push_back(std::move(request));
        }
    }
    return result;
}

std::string UpdateServer::server_output() const {
    return read_file(dir_.file("server.log"));
}

}  // namespace qn::test
