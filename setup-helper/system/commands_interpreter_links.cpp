#include <unistd.h>

#include <Poco/Exception.h>
#include <Poco/Format.h>

#include <cerrno>

#include "system/commands_interpreter.h"
#include "system/operation_log.h"
#include "util/event_lines.h"

namespace qnsdk::installer {
namespace {

// Removes what exists at path, seen through a link; a dangling link therefore stays.
void remove_existing(const std::string& path) {
    Poco::File existing(path);
    if (existing.exists()) {
        existing.remove(false);
    }
}

}  // namespace

bool CommandsInterpreter::create_soft_links(const SoftLinkMap& links) {
    for (const auto& [text, link_path] : links) {
        try {
            remove_existing(link_path);
        } catch (const Poco::Exception&) {
            // symlink below then fails on the remaining item and reports it.
        }
        if (symlink(text.c_str(), link_path.c_str()) != 0) {
            const int error = errno;
            report_event(Poco::format(util::event_text::kSymlink, int(util::kErrorSymlink), error,
                                      text, link_path));
            return false;
        }
    }
    return true;
}

bool CommandsInterpreter::remove_soft_links(const SoftLinkMap& links) {
    for (const auto& entry : links) {
        try {
            remove_existing(entry.second);
        } catch (const Poco::Exception&) {
        }
    }
    return true;
}

}  // namespace qnsdk::installer
