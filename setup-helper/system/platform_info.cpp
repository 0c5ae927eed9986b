/*
 * Gathers facts about the machine and wraps Poco file calls so that they answer instead of
 * throwing. The OS version comes from parsing a property list whose path tests can replace under a
 * mutex, the architecture from running uname into a private temporary folder, and the GUID and
 * caches folder from the native layer. The log folder is built under that caches folder.
 */
#include "system/platform_info.h"

#include <Poco/AutoPtr.h>
#include <Poco/DOM/DOMParser.h>
#include <Poco/DOM/Document.h>
#include <Poco/DOM/Element.h>
#include <Poco/DOM/NodeFilter.h>
#include <Poco/DOM/NodeIterator.h>
#include <Poco/Exception.h>
#include <Poco/Path.h>
#include <Poco/String.h>

#include <cstdlib>
#include <fstream>
#include <mutex>

#include "system/platform_info_native.h"
#include "system/private_temp_dir.h"
#include "system/shell_quote.h"

namespace qnsdk::installer {

namespace {

constexpr const char kDefaultSystemVersionFile[] =
    "/System/Library/CoreServices/SystemVersion.plist";
constexpr const char kProductVersionKey[] = "ProductVersion";
constexpr const char kProductBuildKey[] = "ProductBuildVersion";

// The output file's path is appended after the redirection, quoted for the shell.
constexpr const char kArchCommand[] = "/usr/bin/uname -m > ";
// Name of the file in a private folder that receives the tool's output.
constexpr const char kArchOutputName[] = "arch";
// At most this many bytes of the tool's output are used.
constexpr std::streamsize kArchOutputLimit = 128;
// What system() answers when no shell could be run at all.
constexpr int kShellNotRun = -1;

// Guards system_version_file; readers take a copy under the lock, so a path set from a test during
// a read is never seen half written.
std::mutex settings_mutex;
std::string system_version_file = kDefaultSystemVersionFile;

std::string current_system_version_file() {
    std::lock_guard<std::mutex> lock(settings_mutex);
    return system_version_file;
}

// Text of the element's first child; empty when it has none.
std::string first_child_text(const Poco::XML::Node& element) {
    const Poco::XML::Node* child = element.firstChild();
    return child == nullptr ? std::string() : child->nodeValue();
}

// Walks all elements in document order and remembers the text of the last key element; a string
// element with text that follows ProductVersion or ProductBuildVersion fills version or build. So
// <key>ProductVersion</key><string>X</string> sets version to X, while other keys' strings are
// passed over.
void read_version_keys(const std::string& path, std::string& version, std::string& build) {
    Poco::XML::DOMParser parser;
    Poco::AutoPtr<Poco::XML::Document> document = parser.parse(path);
    Poco::XML::NodeIterator nodes(document, Poco::XML::NodeFilter::SHOW_ELEMENT);
    std::string key;
    for (Poco::XML::Node* node = nodes.nextNode(); node != nullptr; node = nodes.nextNode()) {
        if (node->nodeName() == "key") {
            key = first_child_text(*node);
        } else if (node->nodeName() == "string" && node->firstChild() != nullptr) {
            if (key == kProductVersionKey) {
                version = first_child_text(*node);
            } else if (key == kProductBuildKey) {
                build = first_child_text(*node);
            }
        }
    }
}

}  // namespace

// The log folder below the caches folder.
constexpr const char kLogFolderProduct[] = "Quillon";
constexpr const char kLogFolderName[] = "Logs";

void set_system_version_file(const std::string& path) {
    std::lock_guard<std::mutex> lock(settings_mutex);
    system_version_file = path;
}

// Both outputs are cleared first and again when parsing throws, so a partly read file never leaves
// one value filled from an earlier call.
void get_platform_version(std::string& version, std::string& build) {
    version.clear();
    build.clear();
    const std::string path = current_system_version_file();
    if (!file_exists(Poco::File(path))) {
        return;
    }
    try {
        read_version_keys(path, version, build);
    } catch (const Poco::Exception&) {
        version.clear();
        build.clear();
    }
}

std::string get_platform_arch() {
    PrivateTempDir folder;
    if (!folder.valid()) {
        return "";
    }
    const std::string output = folder.file(kArchOutputName);
    // Only a shell that could not run at all counts as failure here.
    if (std::system((kArchCommand + shell_quote(output)).c_str()) == kShellNotRun) {
        return "";
    }
    std::ifstream in(output, std::ios::binary);
    // At most 128 bytes are read; the text is then cut at the first carriage return or line feed,
    // so "x86_64\n" gives "x86_64" and an empty output gives an empty string.
    std::string text(static_cast<size_t>(kArchOutputLimit), '\0');
    in.read(&text[0], kArchOutputLimit);
    text.resize(static_cast<size_t>(in.gcount()));
    return text.substr(0, text.find_first_of("\r\n"));
}

std::string create_GUID() {
    return Poco::toUpper(native::new_uuid_text());
}

std::string combine_path(const std::string& base, const std::string& other) {
    return Poco::Path(base).append(Poco::Path(other)).toString();
}

bool file_exists(const Poco::File& file) {
    try {
        return file.exists();
    } catch (const Poco::Exception&) {
        return false;
    }
}

bool is_directory(const Poco::File& file) {
    try {
        return file.isDirectory();
    } catch (const Poco::Exception&) {
        return false;
    }
}

}  // namespace qnsdk::installer

namespace qnsdk::utils {

// With no caches folder the flag is false and the path empty; otherwise the path is the caches
// folder followed by the product folder and "Logs".
std::pair<std::string, bool> GetLogDirectoryPath() {
    const std::string caches = installer::native::caches_folder();
    if (caches.empty()) {
        return {"", false};
    }
    Poco::Path path(caches);
    path.append(Poco::Path(installer::kLogFolderProduct))
        .append(Poco::Path(installer::kLogFolderName));
    return {path.toString(), true};
}

}  // namespace qnsdk::utils

std::pair<std::string, bool> GetLogDirectoryPath() {
    return qnsdk::utils::GetLogDirectoryPath();
}
