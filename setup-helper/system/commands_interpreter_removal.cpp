/*
 * Removes files and folder trees with retries, swallowing Poco exceptions. remove_file tries up to
 * four times with a pause between tries. remove_folder empties a folder depth first, using
 * remove_file and itself, before removing the folder.
 */
#include <Poco/Exception.h>
#include <Poco/Thread.h>

#include <string>
#include <vector>

#include "system/commands_interpreter.h"

namespace qnsdk::installer {
namespace {

// Attempts to remove a file before giving up.
constexpr int kRemoveAttempts = 4;
// Pause between two attempts, so that a briefly busy file gets about one second.
constexpr long kRemoveRetryDelayMilliseconds = 250;

}  // namespace

bool CommandsInterpreter::remove_file(const Poco::File& file) {
    Poco::File target(file);
    try {
        // A file that is already gone counts as removed.
        if (!target.exists()) {
            return true;
        }
        for (int attempt = 0; attempt < kRemoveAttempts; ++attempt) {
            try {
                // Checked again on each attempt, since the file may vanish during the pause; that
                // also counts as success.
                if (target.exists()) {
                    target.remove(false);
                }
                return true;
            } catch (const Poco::Exception&) {
                Poco::Thread::sleep(kRemoveRetryDelayMilliseconds);
            }
        }
    } catch (const Poco::Exception&) {
    }
    // Reached after four failed attempts, about one second of waiting, or when the first existence
    // check threw.
    return false;
}

bool CommandsInterpreter::remove_folder(const Poco::File& folder) {
    try {
        if (!folder.exists()) {
            return true;
        }
        std::vector<std::string> names;
        folder.list(names);
        for (const auto& name : names) {
            const Poco::File entry(folder.path() + "/" + name);
            // A link to a folder is removed as a link, so the tree it points to is left alone.
            if (entry.isDirectory() && !entry.isLink()) {
                remove_folder(entry);
            } else {
                remove_file(entry);
            }
        }
    } catch (const Poco::Exception&) {
    }
    remove_file(folder);
    // Always true: errors inside are swallowed and the result of remove_file is ignored.
    return true;
}

}  // namespace qnsdk::installer
