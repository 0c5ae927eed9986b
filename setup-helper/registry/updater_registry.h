// The updater's list of data sources (upgrade.manifest.xml): one "data_source" element per
// application, installer key and environment.
#pragma once

#include <Poco/AutoPtr.h>
#include <Poco/DOM/Document.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace qnsdk::installer {

struct RegistryUpItem {
    std::string version;
    std::string source;  // the element's text
    int32_t priority = -1;
    std::string appname;
    std::string appid;
    std::string url;  // read only; never written back
    std::string installer_key;
    std::string env;
    std::string status;  // deployment status

    void reset();
    // The registry key: "<appid>,<installer_key>,<env>".
    std::string get_uuid() const;
};

class UpdaterRegistry {
public:
    // Reads the file at path. False for an empty path, a missing file or malformed XML.
    bool open(const std::string& path);

    // The registry's own entry: changing it changes what the next commit writes.
    bool get_application(const std::string& appid, const std::string& installer_key,
                         const std::string& env, std::shared_ptr<RegistryUpItem>& item) const;

    // Writes the entries into their elements and replaces the file with the document. False
    // without a document, on XML errors or when the file could not be replaced; the old file
    // then stays intact.
    bool commit();

private:
    void read_entries();
    void write_entries();

    std::string path_;
    std::map<std::string, std::shared_ptr<RegistryUpItem>> entries_;
    Poco::AutoPtr<Poco::XML::Document> document_;
};

}  // namespace qnsdk::installer
