// The record of installed plug-in versions and of how many installations share each one
// (plugin.cfg).
#pragma once

#include <Poco/AutoPtr.h>
#include <Poco/DOM/Document.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace qnsdk::installer {

struct RegistryItem {
    std::string id;                // version identifier; "id" attribute of its "version" element
    std::string src;               // "src" attribute, written back unchanged
    int32_t install_counter = -1;  // installations that registered the version; -1 while unread
};

class InstallerRegistry {
public:
    // Reads the file at path. False for an empty path, a missing file, malformed XML or a counter
    // that is not a number; entries read before such a counter stay.
    bool open(const std::string& path);

    // Writes the counters of the entries into the document and replaces the file with it. False
    // without a document or when the file could not be replaced; the old file then stays intact.
    bool commit();

    // The registry's own entry: changing it changes what the next commit writes.
    bool get_version(const std::string& id, std::shared_ptr<RegistryItem>& item) const;
    // The entry when exactly one version is registered.
    bool get_single_version(std::shared_ptr<RegistryItem>& item) const;
    bool empty() const;

    // Registers a new version (shared with the caller) and appends its element to the first
    // "versions" element, or updates the counter and source of a registered one.
    bool add_version(const std::shared_ptr<RegistryItem>& item);
    // Unregisters item->id and removes its "version" element.
    bool del_version(const std::shared_ptr<RegistryItem>& item);

private:
    bool read_entries();
    bool write_counters();
    void append_version_element(Poco::XML::Element& versions, const RegistryItem& item);

    std::string path_;
    std::map<std::string, std::shared_ptr<RegistryItem>> entries_;
    Poco::AutoPtr<Poco::XML::Document> document_;
};

}  // namespace qnsdk::installer
