// The lists a deployment configuration describes: files to copy, links, launchd services.
// Maps order their keys by plain byte comparison.
#pragma once

#include <list>
#include <map>
#include <string>
#include <utility>

namespace qnsdk::installer {

// One file to deploy.
struct DestinationFileInfo {
    std::string destination;             // target path, relative to the destination root
    bool executable = false;             // make the copied target executable
    std::string upgrade_version;         // non-empty enables the installed-version test
    std::string version;                 // version of the file in the package
    bool merge = false;                  // merge the installed XML data into the package file
    std::list<std::string> executables;  // further paths made executable after the copy
};

// Source path (relative to the package folder) to its record.
using FilesMap = std::map<std::string, DestinationFileInfo>;
// Link text (the configured source) to link path (the configured destination).
using SoftLinkMap = std::map<std::string, std::string>;
// (property list name, folder) pairs in configuration order; duplicates kept.
using DaemonList = std::list<std::pair<std::string, std::string>>;
// Property list name to folder.
using AgentMap = std::map<std::string, std::string>;
// Executable file names in configuration order.
using ExecutableList = std::list<std::string>;

}  // namespace qnsdk::installer
