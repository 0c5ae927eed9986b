/*
 * Writes event lines to standard output, or to a test stream, under one mutex, so lines written
 * through these functions do not interleave. log_info leaves the flush for later and calls the
 * logger outside the lock.
 */
#include "util/event_lines.h"

#include <iostream>
#include <mutex>

#include "util/installer_logger.h"

namespace qnsdk::util {
namespace {

std::mutex output_mutex;
std::ostream* output_stream = nullptr;

std::ostream& event_output() {
    return output_stream ? *output_stream : std::cout;
}

}  // namespace

void print_event_line(const std::string& line) {
    std::lock_guard<std::mutex> lock(output_mutex);
    event_output() << line << '\n' << std::flush;
}

void log_and_print_event_line(const std::string& line) {
    installer_logger().information(line);
    print_event_line(line);
}

void log_info(const std::string& line) {
    {
        std::lock_guard<std::mutex> lock(output_mutex);
        event_output() << line << '\n';
    }
    // Logged after the lock is released, so a slow logger does not hold up other event writers.
    installer_logger().information(line);
}

void flush_event_output() {
    std::lock_guard<std::mutex> lock(output_mutex);
    event_output().flush();
}

void set_event_output(std::ostream* output) {
    std::lock_guard<std::mutex> lock(output_mutex);
    output_stream = output;
}

}  // namespace qnsdk::util
