/*
 * Keeps the updater's data sources in memory, keyed by appid, installer key and environment. open
 * parses the file and read_entries builds one shared item per "data_source" element. Callers
 * change items through get_application, and commit writes each item back into its element before
 * replacing the file. Attributes are matched by their lower-cased name, and only attributes an
 * element already has are rewritten; none are added. Elements with the same key collapse into one
 * entry, the last in document order, and commit writes that entry into each of them.
 */
#include "registry/updater_registry.h"

#include <Poco/DOM/Attr.h>
#include <Poco/DOM/Element.h>
#include <Poco/Exception.h>
#include <Poco/Format.h>
#include <Poco/NumberFormatter.h>
#include <Poco/NumberParser.h>

#include "registry/atomic_file_replace.h"
#include "registry/registry_document.h"

namespace qnsdk::installer {

namespace {

constexpr const char kDataSourceElement[] = "data_source";
constexpr const char kKeyFormat[] = "%s,%s,%s";
constexpr const char kPriority[] = "priority";
constexpr const char kUrl[] = "url";
// Thousands separator accepted in priorities ("1,000").
constexpr char kThousandsSeparator = ',';

// For appid "a", installer_key "k" and env "prod" the key is "a,k,prod". Fields are joined
// unescaped, so ("a,b","c","d") and ("a","b,c","d") give the same key.
std::string make_key(const std::string& appid, const std::string& installer_key,
                     const std::string& env) {
    return Poco::format(kKeyFormat, appid, installer_key, env);
}

// The text fields of an item by their attribute name; url is left out because it is never
// written back.
std::string* text_field(RegistryUpItem& item, const std::string& name) {
    // Returns a pointer into the item, so one lookup serves reading, writing and key building. It
    // gives nullptr for priority, url and unknown names.
    if (name == "version")
        return &item.version;
    if (name == "appid")
        return &item.appid;
    if (name == "appname")
        return &item.appname;
    if (name == "installer_key")
        return &item.installer_key;
    if (name == "env")
        return &item.env;
    if (name == "status")
        return &item.status;
    return nullptr;
}

std::string first_child_value(const Poco::XML::Element& element) {
    const Poco::XML::Node* child = element.firstChild();
    // Only the first child is used. With no child the source is empty, and text split by a comment
    // keeps just its first piece.
    return child == nullptr ? std::string() : child->nodeValue();
}

void read_item(Poco::XML::Element& element, RegistryUpItem& item) {
    item.source = first_child_value(element);
    registry_document::for_each_attribute(element, [&](const std::string& name,
                                                       Poco::XML::Attr& attribute) {
        int priority = 0;
        if (name == kPriority) {
            // On a failed parse item.priority keeps its previous value, -1 for a fresh item.
            // "1,000" parses as 1000.
            if (Poco::NumberParser::tryParse(attribute.value(), priority, kThousandsSeparator)) {
                item.priority = priority;
            }
        } else if (name == kUrl) {
            item.url = attribute.value();
        } else if (std::string* field = text_field(item, name)) {
            *field = attribute.value();
        }
    });
}

// Builds the key from the element's own attributes the same way read_entries did, so commit finds
// the entry the element was read into. A missing attribute counts as empty.
std::string element_key(Poco::XML::Element& element) {
    RegistryUpItem key_fields;
    registry_document::for_each_attribute(
        element, [&](const std::string& name, Poco::XML::Attr& attribute) {
            if (name == "appid" || name == "installer_key" || name == "env") {
                *text_field(key_fields, name) = attribute.value();
            }
        });
    return key_fields.get_uuid();
}

// The priority is written as a plain number, so "1,000" comes back as "1000". url and attributes
// the element lacks are left alone.
void write_item(RegistryUpItem& item, Poco::XML::Element& element) {
    registry_document::for_each_attribute(
        element, [&](const std::string& name, Poco::XML::Attr& attribute) {
            if (name == kPriority) {
                attribute.setValue(Poco::NumberFormatter::format(item.priority));
            } else if (const std::string* field = text_field(item, name)) {
                attribute.setValue(*field);
            }
        });
    // The text is replaced only when the element already has a first child. A source given to an
    // element that had no text is not written.
    if (Poco::XML::Node* text = element.firstChild()) {
        text->setNodeValue(item.source);
    }
}

}  // namespace

// Assigning a default item empties every string and puts the priority back to -1.
void RegistryUpItem::reset() {
    *this = RegistryUpItem();
}

std::string RegistryUpItem::get_uuid() const {
    return make_key(appid, installer_key, env);
}

bool UpdaterRegistry::open(const std::string& path) {
    path_ = path;
    if (path.empty() || !registry_document::exists(path)) {
        return false;
    }
    try {
        document_ = registry_document::parse(path);
    } catch (const Poco::Exception&) {
        return false;
    }
    // New entries are added to what entries_ already holds; entries_ is not cleared first.
    read_entries();
    return true;
}

void UpdaterRegistry::read_entries() {
    registry_document::for_each_element(*document_, [&](Poco::XML::Element& element) {
        if (element.nodeName() == kDataSourceElement) {
            RegistryUpItem item;
            read_item(element, item);
            // A later element with the same key replaces the earlier entry.
            entries_[item.get_uuid()] = std::make_shared<RegistryUpItem>(item);
        }
        return true;
    });
}

bool UpdaterRegistry::get_application(const std::string& appid, const std::string& installer_key,
                                      const std::string& env,
                                      std::shared_ptr<RegistryUpItem>& item) const {
    // An unknown triple leaves item unchanged.
    const auto entry = entries_.find(make_key(appid, installer_key, env));
    if (entry == entries_.end()) {
        return false;
    }
    item = entry->second;
    return true;
}

bool UpdaterRegistry::commit() {
    if (document_.isNull()) {
        return false;
    }
    try {
        // The document is changed in memory before the file is replaced. If the replacement fails,
        // the document keeps these changes while the file does not.
        write_entries();
        return replace_file_atomically(path_, registry_document::serialize(*document_));
    } catch (const Poco::Exception&) {
        return false;
    }
}

void UpdaterRegistry::write_entries() {
    registry_document::for_each_element(*document_, [&](Poco::XML::Element& element) {
        if (element.nodeName() == kDataSourceElement) {
            // An element whose key has no entry stays as it is.
            const auto entry = entries_.find(element_key(element));
            if (entry != entries_.end()) {
                write_item(*entry->second, element);
            }
        }
        return true;
    });
}

}  // namespace qnsdk::installer
