#include <sys/stat.h>

#include <Poco/AutoPtr.h>
#include <Poco/DOM/DOMParser.h>
#include <Poco/DOM/Document.h>
#include <Poco/DOM/Element.h>
#include <Poco/DOM/NodeList.h>
#include <Poco/Exception.h>
#include <Poco/SAX/InputSource.h>

#include <fstream>

#include "system/bundle_info.h"

namespace qnsdk::installer {
namespace {

// Where a bundle keeps its information list, relative to the bundle folder.
constexpr const char kInfoPlistPath[] = "/Contents/Info.plist";
constexpr const char kBundleVersionKey[] = "CFBundleVersion";

const Poco::XML::Element* next_element(const Poco::XML::Node* node) {
    for (node = node->nextSibling(); node; node = node->nextSibling()) {
        if (node->nodeType() == Poco::XML::Node::ELEMENT_NODE) {
            return static_cast<const Poco::XML::Element*>(node);
        }
    }
    return nullptr;
}

// Looks for the key among the entries of the list's top dictionary.
void find_bundle_version(const Poco::XML::Document& plist, BundleInfo& info) {
    const Poco::XML::Node* dict = plist.getNodeByPath("/plist/dict");
    if (!dict) {
        return;
    }
    for (auto* node = dict->firstChild(); node; node = node->nextSibling()) {
        if (node->nodeName() != "key" || node->innerText() != kBundleVersionKey) {
            continue;
        }
        const Poco::XML::Element* value = next_element(node);
        if (value && value->nodeName() == "string") {
            info.has_bundle_version = true;
            info.bundle_version = value->innerText();
        }
        return;
    }
}

}  // namespace

bool read_bundle_info(const std::string& path, BundleInfo& info) {
    info = BundleInfo();
    struct stat item;
    if (stat(path.c_str(), &item) != 0) {
        return false;
    }
    const std::string plist_path = path + kInfoPlistPath;
    struct stat plist_item;
    if (!S_ISDIR(item.st_mode) || stat(plist_path.c_str(), &plist_item) != 0) {
        return true;
    }
    try {
        // A stream of our own, so that the parser does not take the path for a URI.
        std::ifstream in(plist_path, std::ios::binary);
        Poco::XML::InputSource source(in);
        Poco::XML::DOMParser parser;
        Poco::AutoPtr<Poco::XML::Document> plist = parser.parse(&source);
        info.has_info_plist = true;
        find_bundle_version(*plist, info);
        return true;
    } catch (const Poco::Exception&) {
        return false;
    }
}

}  // namespace qnsdk::installer
