// The operations that put the package's files and services onto the machine and take them away.
// They keep no state; everything they work on is passed in.
#pragma once

#include <Poco/File.h>

#include <list>
#include <string>

#include "system/deployment_lists.h"

namespace qnsdk::installer {

class CommandsInterpreter {
public:
    // Copies every entry of files from below source_root to below destination_root, honouring
    // the version test, the merge flag and the executables of each entry. Stops at the first
    // failure; error_code (may be null) then receives the library error code.
    static bool copy_files(const FilesMap& files, const std::string& source_root,
                           const std::string& destination_root, int* error_code);
    // Writes package_file's document, extended by the "data_source" entries only installed_file
    // has, to output_file.
    static bool get_merged_file(const Poco::File& package_file, const Poco::File& installed_file,
                                const Poco::File& output_file);
    // Removes the folder and everything below it as far as possible; always true.
    static bool remove_folder(const Poco::File& folder);
    // Removes the file, retrying a few times; true when it is gone.
    static bool remove_file(const Poco::File& file);
    // Makes each link (value) with its text (key); false at the first link that fails.
    static bool create_soft_links(const SoftLinkMap& links);
    // Removes the links that exist; always true.
    static bool remove_soft_links(const SoftLinkMap& links);

    // Loads or unloads every daemon; false at the first one that fails.
    static bool launchd_for_daemons_map(const DaemonList& daemons, bool is_load);
    // Loads or unloads every agent for the console user; false at the first one that fails.
    static bool launchd_for_agents_map(const AgentMap& agents, bool is_load);
    // Remove the property lists; false when one could not be removed.
    static bool remove_daemon_plists(const DaemonList& daemons);
    static bool remove_agent_plists(const AgentMap& agents);
    // Unloads and removes each privileged helper's daemon and removes its tool.
    static bool remove_privileged_helpers(const std::list<std::string>& names);
};

}  // namespace qnsdk::installer
