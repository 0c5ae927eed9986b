/*
 * Builds the channel tree of the "Installer" logger. A splitter always feeds the caller's memory
 * stream and, when the switch file exists in a known log folder, also feeds a log file. Each
 * branch formats lines with kLogPattern; the file branch uses local time and the memory branch
 * keeps the formatter's default UTC. Setting the splitter replaces any channel the logger had
 * before.
 */
#include "app/deployer_logging.h"

#include <Poco/AutoPtr.h>
#include <Poco/File.h>
#include <Poco/FormattingChannel.h>
#include <Poco/Message.h>
#include <Poco/PatternFormatter.h>
#include <Poco/SimpleFileChannel.h>
#include <Poco/SplitterChannel.h>
#include <Poco/StreamChannel.h>

#include "system/platform_info.h"
#include "util/installer_logger.h"

namespace qnsdk::installer {
namespace {

constexpr const char kLogFileExtension[] = ".log";

// The formatter is passed as a reference-counted pointer, so the formatting channel keeps it alive
// after this function returns.
Poco::Channel::Ptr formatted(const Poco::Channel::Ptr& channel, bool local_times) {
    Poco::AutoPtr<Poco::PatternFormatter> formatter(new Poco::PatternFormatter);
    formatter->setProperty(Poco::PatternFormatter::PROP_PATTERN, kLogPattern);
    if (local_times) {
        formatter->setProperty(Poco::PatternFormatter::PROP_TIMES, "local");
    }
    return new Poco::FormattingChannel(Poco::Formatter::Ptr(formatter), channel);
}

// The log file path when the switch file is present, else empty.
std::string switched_on_log_file(const std::string& base_name) {
    auto [folder, known] = utils::GetLogDirectoryPath();
    // When the log folder cannot be determined, no log file is written even if a switch file
    // exists.
    if (!known) {
        return {};
    }
    if (!file_exists(Poco::File(combine_path(folder, kLogFileSwitchName)))) {
        return {};
    }
    // For example, the base name "deployer" gives "<log folder>/deployer.log".
    return combine_path(folder, base_name + kLogFileExtension);
}

}  // namespace

Poco::Logger& setup_installer_logging(std::ostream& memory_log, const std::string& base_name) {
    Poco::AutoPtr<Poco::SplitterChannel> splitter = new Poco::SplitterChannel;
    Poco::Channel::Ptr memory(new Poco::StreamChannel(memory_log));
    splitter->addChannel(formatted(memory, false));
    const std::string log_file = switched_on_log_file(base_name);
    if (!log_file.empty()) {
        Poco::AutoPtr<Poco::SimpleFileChannel> file = new Poco::SimpleFileChannel;
        file->setProperty(Poco::SimpleFileChannel::PROP_PATH, log_file);
        // Only this file branch uses local time; memory lines keep UTC times.
        splitter->addChannel(formatted(Poco::Channel::Ptr(file), true));
    }
    Poco::Logger& logger = util::installer_logger();
    logger.setChannel(splitter);
    // Debug and trace messages are dropped on both branches.
    logger.setLevel(Poco::Message::PRIO_INFORMATION);
    return logger;
}

}  // namespace qnsdk::installer
