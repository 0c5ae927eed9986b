#include <Poco/Exception.h>
#include <Poco/Format.h>
#include <Poco/Path.h>
#include <Poco/TemporaryFile.h>

#include <cstdlib>
#include <optional>

#include "system/commands_interpreter.h"
#include "system/copy_item.h"
#include "system/file_version.h"
#include "system/operation_log.h"
#include "system/path_resolution.h"
#include "system/private_temp_dir.h"
#include "system/shell_quote.h"
#include "system/version_compare.h"
#include "util/event_lines.h"

namespace qnsdk::installer {
namespace {

// Name of the merge result inside its private folder.
constexpr const char kMergedFileName[] = "merged.xml";

// root + "/" + path, without adding a slash when either side already has one there.
std::string join_root(const std::string& root, const std::string& path) {
    const bool root_slash = !root.empty() && root.back() == '/';
    const bool path_slash = !path.empty() && path.front() == '/';
    return root + (root_slash || path_slash ? "" : "/") + path;
}

bool installed_is_newer(const DestinationFileInfo& info, const std::string& target) {
    return !info.upgrade_version.empty() && !info.version.empty() &&
           pimpl::is_version_greater(get_file_version(target), info.version);
}

// Removes the installed target, or moves it aside under a fresh name when it cannot be removed.
void clear_target(const std::string& target) {
    Poco::File target_file(target);
    try {
        target_file.remove(true);
    } catch (const Poco::Exception&) {
        const std::string folder = Poco::Path(target).parent().toString();
        const std::string unique = Poco::Path(Poco::TemporaryFile::tempName(folder)).getFileName();
        target_file.renameTo(Poco::format("%s_%s", target, unique));
    }
}

// Makes each listed path executable and readable by everyone. Not writable by everyone: root
// runs these programs, so no other user may be able to replace them.
void open_up_executables(const std::list<std::string>& executables) {
    for (const auto& path : executables) {
        Poco::File file(path);
        if (!file.exists()) {
            continue;
        }
        file.setExecutable(true);
        const std::string command = "/bin/chmod a+rx " + shell_quote_path(path);
        if (std::system(command.c_str()) != 0) {
            util::log_info(Poco::format(util::event_text::kChmod, int(util::kErrorChmod)));
        }
    }
}

// Copies one entry; false when the copy failed. Poco exceptions pass to the caller.
bool copy_entry(const std::string& source_root, const std::string& destination_root,
                const std::string& key, const DestinationFileInfo& info) {
    std::string source = join_root(source_root, key);
    const std::string target = resolvePath(join_root(destination_root, info.destination));
    log_operation(Poco::format("[-] CommandsInterpreter::copy_files -> source=[%s], target=[%s]",
                               source, target));
    Poco::File(Poco::Path(target).parent()).createDirectories();
    // The merge result is read by the copy below and removed with its folder afterwards.
    std::optional<PrivateTempDir> merge_folder;
    if (Poco::File(target).exists()) {
        if (installed_is_newer(info, target)) {
            return true;
        }
        if (info.merge) {
            merge_folder.emplace();
            const std::string merged = merge_folder->file(kMergedFileName);
            if (merge_folder->valid() &&
                CommandsInterpreter::get_merged_file(Poco::File(source), Poco::File(target),
                                                     Poco::File(merged))) {
                source = merged;
            }
        }
        clear_target(target);
    }
    if (!copyItemto(source, target)) {
        util::log_info(Poco::format(util::event_text::kCopyFiles, int(util::kErrorCopyFiles)));
        return false;
    }
    if (info.executable) {
        Poco::File(target).setExecutable(true);
    }
    open_up_executables(info.executables);
    return true;
}

}  // namespace

bool CommandsInterpreter::copy_files(const FilesMap& files, const std::string& source_root,
                                     const std::string& destination_root, int* error_code) {
    log_operation("[+] CommandsInterpreter::copy_files");
    if (files.empty()) {
        log_operation(
            "[-] CommandsInterpreter::copy_files -> if (a_files_to_be_copied.empty()) FALSE");
        return false;
    }
    try {
        for (const auto& [key, info] : files) {
            if (!copy_entry(source_root, destination_root, key, info)) {
                return false;
            }
        }
    } catch (const Poco::Exception& e) {
        if (error_code) {
            *error_code = e.code();
        }
        log_operation(
            "[-] CommandsInterpreter::copy_files -> catch(const Poco::Exception& e){} : FALSE");
        return false;
    }
    log_operation("[-] CommandsInterpreter::copy_files : TRUE");
    return true;
}

}  // namespace qnsdk::installer
