// Publishes the service status record the way the product's service does, for tests and demos.
//
//   test-service [--name /posix-name] [--first N] [--connections N] [--third N] [--flag N]
//                [--hold-seconds N]
//
// Creates the segment, writes the record, prints "ready" and holds the segment until standard
// input closes, the hold time ends or SIGINT/SIGTERM arrives; the segment is removed at exit.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "service/shared_service_info_controller.h"

namespace {

using qnsdk::service::shared::SharedServiceInfo;
using qnsdk::service::shared::SharedServiceInfoController;

// Exit statuses: bad command line (as sysexits' EX_USAGE), segment not created.
constexpr int kUsageError = 64;
constexpr int kSegmentError = 1;
// How often the hold loop looks at the stop conditions.
constexpr int kPollMilliseconds = 100;
// Hold time meaning "until standard input closes".
constexpr long kHoldUntilInputCloses = -1;

volatile std::sig_atomic_t stop_requested = 0;

void request_stop(int) {
    stop_requested = 1;
}

struct Options {
    std::string name = qnsdk::service::shared::shared_memory_name();
    SharedServiceInfo record{0, 0, 0, 0};
    long hold_seconds = kHoldUntilInputCloses;
};

Options parse(int argc, char** argv) {
    Options options;
    const std::map<std::string, std::function<void(const std::string&)>> setters = {
        {"--name", [&](const std::string& v) { options.name = v; }},
        {"--first", [&](const std::string& v) { options.record.first_word = std::stoul(v); }},
        {"--connections",
         [&](const std::string& v) { options.record.active_connections = std::stoi(v); }},
        {"--third", [&](const std::string& v) { options.record.third_word = std::stoul(v); }},
        {"--flag",
         [&](const std::string& v) { options.record.flag = static_cast<uint8_t>(std::stoul(v)); }},
        {"--hold-seconds", [&](const std::string& v) { options.hold_seconds = std::stol(v); }},
    };
    for (int i = 1; i < argc; i += 2) {
        const auto setter = setters.find(argv[i]);
        if (setter == setters.end() || i + 1 >= argc) {
            throw std::invalid_argument(argv[i]);
        }
        setter->second(argv[i + 1]);
    }
    return options;
}

// True when standard input has reached its end (or failed).
bool input_closed() {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    if (poll(&input, 1, kPollMilliseconds) <= 0) {
        return false;
    }
    char buffer[256];
    return ::read(STDIN_FILENO, buffer, sizeof(buffer)) <= 0;
}

void hold(long seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (stop_requested == 0) {
        if (seconds == kHoldUntilInputCloses) {
            if (input_closed()) {
                return;
            }
        } else if (std::chrono::steady_clock::now() >= end) {
            return;
        } else {
            poll(nullptr, 0, kPollMilliseconds);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    try {
        options = parse(argc, argv);
    } catch (const std::exception& error) {
        std::cerr << "test-service: bad argument " << error.what() << "\n";
        return kUsageError;
    }
    std::signal(SIGINT, request_stop);
    std::signal(SIGTERM, request_stop);
    std::unique_ptr<SharedServiceInfoController> segment(
        SharedServiceInfoController::create_writer(options.name));
    if (!segment || !segment->write(options.record)) {
        std::cerr << "test-service: cannot create " << options.name << "\n";
        return kSegmentError;
    }
    std::cout << "ready" << std::endl;
    hold(options.hold_seconds);
    return 0;
}
