#include "registry/installer_registry.h"

#include <Poco/DOM/Attr.h>
#include <Poco/DOM/Element.h>
#include <Poco/DOM/NodeList.h>
#include <Poco/DOM/Text.h>
#include <Poco/Exception.h>
#include <Poco/NumberFormatter.h>
#include <Poco/NumberParser.h>
#include <Poco/String.h>

#include "registry/atomic_file_replace.h"
#include "registry/registry_document.h"

namespace qnsdk::installer {

namespace {

constexpr const char kVersionsElement[] = "versions";
constexpr const char kVersionElement[] = "version";
constexpr const char kCounterElement[] = "installcounter";
constexpr const char kFeaturesElement[] = "features";
constexpr const char kFeatureElement[] = "feature";
constexpr const char kIdAttribute[] = "id";
constexpr const char kSrcAttribute[] = "src";
// Counter of a version element the program adds, until commit writes the real one.
constexpr const char kInitialCounter[] = "1";
// The one feature of a version the program adds.
constexpr const char kDefaultFeature[] = "wsapi";
// Thousands separator accepted in counter texts ("1,024").
constexpr char kThousandsSeparator = ',';

// The id attribute of a "version" element (name compared without case); empty when missing.
bool read_version_id(Poco::XML::Element& version, std::string& id) {
    bool found = false;
    registry_document::for_each_attribute(version,
                                          [&](const std::string& name, Poco::XML::Attr& attribute) {
                                              if (name == kIdAttribute) {
                                                  id = attribute.value();
                                                  found = true;
                                              }
                                          });
    return found;
}

// The text of a counter element as a number is read from it. Pretty printing puts a line break
// and indentation after any element a counter holds, so white space at its end is no part of it.
std::string counter_text(const Poco::XML::Element& counter) {
    return Poco::trimRight(counter.innerText());
}

Poco::AutoPtr<Poco::XML::Element> text_element(Poco::XML::Document& document,
                                               const std::string& name, const std::string& text) {
    Poco::AutoPtr<Poco::XML::Element> element = document.createElement(name);
    Poco::AutoPtr<Poco::XML::Text> content = document.createTextNode(text);
    element->appendChild(content);
    return element;
}

}  // namespace

bool InstallerRegistry::open(const std::string& path) {
    path_ = path;
    if (path.empty() || !registry_document::exists(path)) {
        return false;
    }
    try {
        document_ = registry_document::parse(path);
        return read_entries();
    } catch (const Poco::Exception&) {
        return false;
    }
}

bool InstallerRegistry::read_entries() {
    RegistryItem pending;
    registry_document::for_each_element(*document_, [&](Poco::XML::Element& element) {
        if (element.nodeName() == kVersionElement) {
            registry_document::for_each_attribute(
                element, [&](const std::string& name, Poco::XML::Attr& attribute) {
                    if (name == kIdAttribute) {
                        pending.id = attribute.value();
                    } else if (name == kSrcAttribute) {
                        pending.src = attribute.value();
                    }
                });
        } else if (element.nodeName() == kCounterElement) {
            const std::string text = counter_text(element);
            if (!text.empty()) {
                pending.install_counter = Poco::NumberParser::parse(text, kThousandsSeparator);
                entries_[pending.id] = std::make_shared<RegistryItem>(pending);
                pending = RegistryItem();
            }
        }
        return true;
    });
    return true;
}

bool InstallerRegistry::commit() {
    if (document_.isNull()) {
        return false;
    }
    try {
        if (!write_counters()) {
            return false;
        }
        return replace_file_atomically(path_, registry_document::serialize(*document_));
    } catch (const Poco::Exception&) {
        return false;
    }
}

// Pairs each counter element with its version exactly as open does. A counter without a
// registered version, or without a text to replace, is left as it is. So is one whose first
// child holds only part of its text (white space the writer put before a comment): writing
// there would change what the next open reads.
bool InstallerRegistry::write_counters() {
    std::string pending_id;
    registry_document::for_each_element(*document_, [&](Poco::XML::Element& element) {
        if (element.nodeName() == kVersionElement) {
            read_version_id(element, pending_id);
        } else if (element.nodeName() == kCounterElement && !counter_text(element).empty()) {
            const auto entry = entries_.find(pending_id);
            Poco::XML::Node* text = element.firstChild();
            if (entry != entries_.end() && text != nullptr &&
                text->nodeType() == Poco::XML::Node::TEXT_NODE &&
                Poco::trimRight(text->nodeValue()) == counter_text(element)) {
                text->setNodeValue(Poco::NumberFormatter::format(entry->second->install_counter));
            }
            pending_id.clear();
        }
        return true;
    });
    return true;
}

bool InstallerRegistry::get_version(const std::string& id,
                                    std::shared_ptr<RegistryItem>& item) const {
    const auto entry = entries_.find(id);
    if (entry == entries_.end()) {
        return false;
    }
    item = entry->second;
    return true;
}

bool InstallerRegistry::get_single_version(std::shared_ptr<RegistryItem>& item) const {
    if (entries_.size() != 1) {
        return false;
    }
    item = entries_.begin()->second;
    return true;
}

bool InstallerRegistry::empty() const {
    return entries_.empty();
}

bool InstallerRegistry::add_version(const std::shared_ptr<RegistryItem>& item) {
    if (!item) {
        return false;
    }
    const auto entry = entries_.find(item->id);
    if (entry != entries_.end()) {
        entry->second->install_counter = item->install_counter;
        entry->second->src = item->src;
        return true;
    }
    entries_[item->id] = item;
    if (document_.isNull()) {
        return false;
    }
    try {
        Poco::AutoPtr<Poco::XML::NodeList> lists =
            document_->getElementsByTagName(kVersionsElement);
        if (lists->length() == 0) {
            return false;
        }
        append_version_element(static_cast<Poco::XML::Element&>(*lists->item(0)), *item);
        return true;
    } catch (const Poco::Exception&) {
        return false;
    }
}

void InstallerRegistry::append_version_element(Poco::XML::Element& versions,
                                               const RegistryItem& item) {
    Poco::AutoPtr<Poco::XML::Element> version = document_->createElement(kVersionElement);
    version->setAttribute(kIdAttribute, item.id);
    version->setAttribute(kSrcAttribute, item.src);
    version->appendChild(text_element(*document_, kCounterElement, kInitialCounter));
    Poco::AutoPtr<Poco::XML::Element> features = document_->createElement(kFeaturesElement);
    features->appendChild(text_element(*document_, kFeatureElement, kDefaultFeature));
    version->appendChild(features);
    versions.appendChild(version);
}

bool InstallerRegistry::del_version(const std::shared_ptr<RegistryItem>& item) {
    if (!item || entries_.erase(item->id) == 0) {
        return false;
    }
    if (document_.isNull()) {
        return false;
    }
    Poco::XML::Element* match = nullptr;
    try {
        registry_document::for_each_element(*document_, [&](Poco::XML::Element& element) {
            std::string id;
            if (element.nodeName() == kVersionElement && read_version_id(element, id) &&
                id == item->id) {
                match = &element;
            }
            return match == nullptr;
        });
        if (match == nullptr || match->parentNode() == nullptr) {
            return false;
        }
        // The document's release pool owns the removed node.
        match->parentNode()->removeChild(match);
        return true;
    } catch (const Poco::Exception&) {
        return false;
    }
}

}  // namespace qnsdk::installer
