/*
 * Turns indexed configuration elements into the deployment lists. Each list is read from index 0
 * upward until an element lacks one of its keys, so a gap or an incomplete element ends the list
 * and later elements are ignored. Values are read raw. File entries join a shared root with each
 * source and destination, take optional version, upgrade version and merge attributes, and collect
 * nested executable paths. Each getter clears its output first and answers whether anything was
 * read.
 */
#include "deploy/deployer_config_reader.h"

#include <vector>

#include <Poco/Format.h>
#include <Poco/NumberParser.h>

namespace qnsdk::installer {
namespace {

using Poco::Util::AbstractConfiguration;

constexpr const char kInstallPathKey[] = "install_path";
// The root attribute of the first files element is shared by every file entry.
constexpr const char kFilesRootKey[] = "distribution.files[0][@root]";
constexpr const char kFileSourceKey[] = "distribution.files.file[%d][@source]";
constexpr const char kFileDestinationKey[] = "distribution.files.file[%d][@destination]";
constexpr const char kFileUpgradeVersionKey[] = "distribution.files.file[%d][@upgrade_version]";
constexpr const char kFileVersionKey[] = "distribution.files.file[%d][@version]";
constexpr const char kFileMergeKey[] = "distribution.files.file[%d][@merge]";
constexpr const char kFileExecutableKey[] = "distribution.files.file[%d][@executable]";
constexpr const char kFileExecutableChildKey[] = "distribution.files.file[%d].executable[%d]";
// The path attribute of a file entry's nested executable child.
constexpr const char kFileExecutablePathKey[] = "distribution.files.file[%d].executable[%d][@path]";

// Each simple list names the keys of one element, in the order they are read.
const std::vector<const char*> kSoftlinkKeys = {"softlinks.softlink[%d][@destination]",
                                                "softlinks.softlink[%d][@source]"};
// Read as name, then path, and stored in that order as a pair.
const std::vector<const char*> kDaemonKeys = {"launch_daemons.launch_daemon[%d][@name]",
                                              "launch_daemons.launch_daemon[%d][@path]"};
// Read as path, then name; the map is keyed by name.
const std::vector<const char*> kAgentKeys = {"launch_agents.launch_agent[%d][@path]",
                                             "launch_agents.launch_agent[%d][@name]"};
const std::vector<const char*> kExecutableKeys = {"executables.executable[%d][@filename]"};

// Compared exactly, so only lowercase "false" counts as false.
constexpr const char kFalseText[] = "false";

// Raw values keep paths exactly as written ("${...}" is not expanded).
bool find_value(const AbstractConfiguration& config, const std::string& key, std::string& value) {
    // Checked first because getRawString without a default throws on a missing key.
    if (!config.has(key)) {
        return false;
    }
    value = config.getRawString(key);
    return true;
}

// The values of the index-th element's keys; false when one of them is missing.
bool read_element(const AbstractConfiguration& config, int index,
                  const std::vector<const char*>& patterns, std::vector<std::string>& values) {
    // Cleared on each call, so an earlier element's values never mix into this one.
    values.clear();
    std::string value;
    for (const char* pattern : patterns) {
        if (!find_value(config, Poco::format(pattern, index), value)) {
            return false;
        }
        values.push_back(value);
    }
    return true;
}

// Hands each complete element to store, up to the first incomplete one.
template <class Store>
void read_elements(const AbstractConfiguration& config, const std::vector<const char*>& patterns,
                   Store store) {
    std::vector<std::string> values;
    // For example, a complete softlink[0], a softlink[1] without a source and a complete
    // softlink[2] give only softlink[0].
    for (int index = 0; read_element(config, index, patterns, values); ++index) {
        store(values);
    }
}

bool starts_with_slash(const std::string& text) {
    return !text.empty() && text.front() == '/';
}
bool ends_with_slash(const std::string& text) {
    return !text.empty() && text.back() == '/';
}

std::string full_source_path(const std::string& root, const std::string& source) {
    // For example, root "/opt/app" with source "bin/x", root "/opt/app/" with source "bin/x", and
    // root "/opt/app" with source "/bin/x" all give "/opt/app/bin/x". Root "/a/" with source "/b"
    // gives "/a//b".
    if (starts_with_slash(source) || ends_with_slash(root)) {
        return root + source;
    }
    return root + "/" + source;
}

// A relative destination under a root without a trailing slash stays relative.
std::string destination_path(const std::string& root, const std::string& destination) {
    // For example, with root "/opt/app", "/Apps" gives "/opt/app/Apps" and "Apps" stays "Apps".
    // With root "/opt/app/", "Apps" gives "/opt/app/Apps".
    if (starts_with_slash(destination) || ends_with_slash(root)) {
        return root + destination;
    }
    return destination;
}

void read_optional(const AbstractConfiguration& config, const char* pattern, int index,
                   std::string& field) {
    // A missing key leaves the field as it was.
    find_value(config, Poco::format(pattern, index), field);
}

void read_merge(const AbstractConfiguration& config, int index, bool& merge) {
    std::string text;
    bool value = false;
    if (find_value(config, Poco::format(kFileMergeKey, index), text) &&
        Poco::NumberParser::tryParseBool(text, value)) {
        merge = value;
    }
}

}  // namespace

DeployerConfigReader::DeployerConfigReader(const AbstractConfiguration& config)
    : m_config(config) {}

std::string DeployerConfigReader::_get_install_path() const {
    // Throws when install_path is missing, because no default is given.
    return m_config.getRawString(kInstallPathKey);
}

bool DeployerConfigReader::get_softlink_pairs(SoftLinkMap& links) const {
    links.clear();
    read_elements(m_config, kSoftlinkKeys,
                  [&links](const std::vector<std::string>& v) { links[v[1]] = v[0]; });
    return !links.empty();
}

bool DeployerConfigReader::get_daemons_to_launch(DaemonList& daemons) const {
    daemons.clear();
    read_elements(m_config, kDaemonKeys, [&daemons](const std::vector<std::string>& v) {
        // Keeps the file's order and any duplicates.
        daemons.emplace_back(v[0], v[1]);
    });
    return !daemons.empty();
}

bool DeployerConfigReader::get_agents_to_launch(AgentMap& agents) const {
    agents.clear();
    read_elements(m_config, kAgentKeys,
                  [&agents](const std::vector<std::string>& v) { agents[v[1]] = v[0]; });
    return !agents.empty();
}

bool DeployerConfigReader::get_executable_file_names(ExecutableList& executables) const {
    executables.clear();
    read_elements(m_config, kExecutableKeys, [&executables](const std::vector<std::string>& v) {
        executables.push_back(v[0]);
    });
    return !executables.empty();
}

bool DeployerConfigReader::get_map_of_file_to_be_copied(FilesMap& files) const {
    files.clear();
    std::string root;
    // A missing or empty root gives false with the output already cleared.
    if (!find_value(m_config, kFilesRootKey, root) || root.empty()) {
        return false;
    }
    // The body is empty because read_file_entry does all the work and its false ends the loop.
    for (int index = 0; read_file_entry(root, index, files); ++index) {
    }
    return !files.empty();
}

// False ends the list; an entry made before a missing key stays in the map as it is.
bool DeployerConfigReader::read_file_entry(const std::string& root, int index,
                                           FilesMap& files) const {
    std::string source;
    if (!find_value(m_config, Poco::format(kFileSourceKey, index), source)) {
        return false;
    }
    // A repeated source reuses the same entry: later values overwrite earlier ones, and executable
    // paths are appended to the existing list.
    DestinationFileInfo& info = files[full_source_path(root, source)];
    std::string destination;
    if (!find_value(m_config, Poco::format(kFileDestinationKey, index), destination)) {
        return false;
    }
    info.destination = destination_path(root, destination);
    read_optional(m_config, kFileUpgradeVersionKey, index, info.upgrade_version);
    read_optional(m_config, kFileVersionKey, index, info.version);
    read_merge(m_config, index, info.merge);
    std::string executable;
    // The executable attribute is required; without it the list ends here, after the destination,
    // versions and merge are already stored.
    if (!find_value(m_config, Poco::format(kFileExecutableKey, index), executable)) {
        return false;
    }
    // For example, "" and "false" give false, while "true", "False" and "1" give true.
    info.executable = !executable.empty() && executable != kFalseText;
    read_file_executables(index, info);
    return true;
}

void DeployerConfigReader::read_file_executables(int index, DestinationFileInfo& info) const {
    std::string path;
    // Stops at the first child that is missing or has no path attribute.
    for (int child = 0;
         m_config.has(Poco::format(kFileExecutableChildKey, index, child)) &&
         find_value(m_config, Poco::format(kFileExecutablePathKey, index, child), path);
         ++child) {
        info.executables.push_back(path);
    }
}

}  // namespace qnsdk::installer
