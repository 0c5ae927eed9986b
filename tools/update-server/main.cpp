// Development update server: answers Omaha requests, serves packages with byte ranges, accepts
// remote log posts and records every request, on 127.0.0.1 only.
//
//   update-server --config FILE [--port N] [--port-file FILE] [--record FILE]
//                 [--cert PEM --key PEM] [--bind ADDRESS]
//
// With --cert and --key it speaks HTTPS, otherwise plain HTTP. Port 0 lets the system choose;
// the port is written to --port-file once the server listens. SIGTERM or SIGINT stops it.
// --bind is for tests that run inside their own network namespace; the default is loopback.
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <string>

#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Net/Context.h>
#include <Poco/Net/HTTPServer.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/SSLManager.h>
#include <Poco/Net/SecureServerSocket.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/NumberParser.h>

#include "omaha_responder.h"
#include "request_handler.h"
#include "request_recorder.h"
#include "server_config.h"

namespace {

using namespace qnsdk::update_server;

// The address the server listens on unless told otherwise.
constexpr const char kLoopback[] = "127.0.0.1";
// Worker threads of the HTTP server; enough for four ranged downloads and a few posts at once.
constexpr int kMaxThreads = 16;
// Pending connections the listening socket keeps.
constexpr int kBacklog = 64;
// Verification depth of the server context; clients are not asked for certificates.
constexpr int kVerificationDepth = 9;
// Exit status for a command line or start-up error.
constexpr int kExitFailure = 2;

struct Options {
    std::string config;
    unsigned short port = 0;
    std::string port_file;
    std::string record;
    std::string cert;
    std::string key;
    std::string bind = kLoopback;
};

bool parse_options(int argc, char** argv, Options& options) {
    std::map<std::string, std::string*> texts = {
        {"--config", &options.config}, {"--port-file", &options.port_file},
        {"--record", &options.record}, {"--cert", &options.cert},
        {"--key", &options.key},       {"--bind", &options.bind}};
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--port") {
            options.port =
                static_cast<unsigned short>(Poco::NumberParser::parseUnsigned(argv[i + 1]));
        } else if (auto found = texts.find(name); found != texts.end()) {
            *found->second = argv[i + 1];
        } else {
            return false;
        }
    }
    return argc % 2 == 1 && !options.config.empty() && options.cert.empty() == options.key.empty();
}

Poco::Net::ServerSocket make_socket(const Options& options) {
    const Poco::Net::SocketAddress address(options.bind, options.port);
    if (options.cert.empty()) {
        return Poco::Net::ServerSocket(address, kBacklog);
    }
    Poco::Net::Context::Ptr context =
        new Poco::Net::Context(Poco::Net::Context::SERVER_USE, options.key, options.cert, "",
                               Poco::Net::Context::VERIFY_NONE, kVerificationDepth);
    return Poco::Net::SecureServerSocket(address, kBacklog, context);
}

// Written under a temporary name and renamed, so a reader never sees a partial number.
void write_port_file(const std::string& path, unsigned short port) {
    if (path.empty()) {
        return;
    }
    const std::string partial = path + ".partial";
    std::ofstream(partial) << port << '\n';
    Poco::File(partial).renameTo(path);
}

void wait_for_stop_signal(const sigset_t& signals) {
    int received = 0;
    sigwait(&signals, &received);
}

int serve(const Options& options, const sigset_t& signals) {
    ServerConfig config;
    config.load(options.config);
    Poco::Net::ServerSocket socket = make_socket(options);
    const unsigned short port = socket.address().port();
    const std::string scheme = options.cert.empty() ? "http" : "https";
    OmahaResponder responder(config, scheme + "://" + options.bind + ":" + std::to_string(port));
    RequestRecorder recorder(options.record);

    auto params = new Poco::Net::HTTPServerParams;
    params->setMaxThreads(kMaxThreads);
    Poco::Net::HTTPServer server(
        new RequestHandlerFactory(ServerParts{config, recorder, responder}), socket, params);
    server.start();
    write_port_file(options.port_file, port);
    wait_for_stop_signal(signals);
    server.stopAll(true);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse_options(argc, argv, options)) {
        std::cerr << "usage: update-server --config FILE [--port N] [--port-file FILE] "
                     "[--record FILE] [--cert PEM --key PEM] [--bind ADDRESS]\n";
        return kExitFailure;
    }
    // Blocked before any thread starts, so that only sigwait receives them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // A client closing early must not kill the server.
    std::signal(SIGPIPE, SIG_IGN);
    try {
        Poco::Net::initializeSSL();
        const int status = serve(options, signals);
        Poco::Net::uninitializeSSL();
        return status;
    } catch (const Poco::Exception& e) {
        std::cerr << "update-server: " << e.displayText() << '\n';
        return kExitFailure;
    }
}
