// A minimal XML tree and its writer for the request documents sent to the update server. The
// output is fixed byte for byte: declaration line, one element per line, tab indentation,
// self-closing empty elements, attributes in byte order of their names, "\n" line ends.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qnsdk::installer {

struct XmlElement {
    std::string name;
    // A byte-ordered map, so the written order of attributes never depends on the order of set-up.
    std::map<std::string, std::string> attributes;
    std::vector<XmlElement> children;

    explicit XmlElement(std::string element_name) : name(std::move(element_name)) {}

    XmlElement& set(const std::string& attribute, const std::string& value);
    // Appends a child and returns it, so it can be filled in place.
    XmlElement& append(XmlElement child);
};

// The whole document, declaration included, ending with a line feed.
std::string write_xml_document(const XmlElement& root);

// Attribute value text with every character escaped that could end or change the value; control
// characters that XML 1.0 cannot carry are left out.
std::string escape_xml_attribute(const std::string& value);

}  // namespace qnsdk::installer
