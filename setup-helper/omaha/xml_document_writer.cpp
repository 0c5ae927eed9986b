/*
 * Writes XmlElement trees as text. write_xml_document puts the declaration line first, then
 * write_element walks the tree depth first, indenting each level by one tab. Elements carry
 * attributes and children but no text. Only attribute values pass through escape_xml_attribute;
 * element and attribute names are written as given.
 */
#include "omaha/xml_document_writer.h"

#include <sstream>
#include <utility>

namespace qnsdk::installer {
namespace {

constexpr const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
// One level of nesting below the root.
constexpr char kIndent = '\t';
// Characters below this one, apart from tab and line ends, cannot appear in an XML 1.0 document.
constexpr unsigned char kFirstPrintable = 0x20;

void write_start_tag(const XmlElement& element, std::ostream& out) {
    out << '<' << element.name;
    for (const auto& [name, value] : element.attributes) {
        out << ' ' << name << "=\"" << escape_xml_attribute(value) << '"';
    }
}

// At depth 2, an empty element becomes two tabs, the start tag and "/>" with a line feed. An
// element with children closes on its own line at the same indent.
void write_element(const XmlElement& element, std::size_t depth, std::ostream& out) {
    const std::string indent(depth, kIndent);
    out << indent;
    write_start_tag(element, out);
    if (element.children.empty()) {
        out << "/>\n";
        return;
    }
    out << ">\n";
    for (const XmlElement& child : element.children) {
        write_element(child, depth + 1, out);
    }
    out << indent << "</" << element.name << ">\n";
}

}  // namespace

// Setting an existing attribute again overwrites it, so the last value wins.
XmlElement& XmlElement::set(const std::string& attribute, const std::string& value) {
    attributes[attribute] = value;
    return *this;
}

// The reference points into children, so a later append to the same element may move the vector
// and invalidate it.
XmlElement& XmlElement::append(XmlElement child) {
    children.push_back(std::move(child));
    return children.back();
}

std::string write_xml_document(const XmlElement& root) {
    std::ostringstream out;
    out << kDeclaration << '\n';
    write_element(root, 0, out);
    return out.str();
}

// Example: a"b<c becomes a&quot;b&lt;c, and a\x01b becomes ab because the control byte is dropped.
std::string escape_xml_attribute(const std::string& value) {
    std::string escaped;
    escaped.reserve(value.size());
    for (const char c : value) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            case '\'':
                escaped += "&apos;";
                break;
            // A parser would fold raw white space in a value into blanks.
            case '\t':
                escaped += "&#9;";
                break;
            case '\n':
                escaped += "&#10;";
                break;
            case '\r':
                escaped += "&#13;";
                break;
            default:
                // The cast keeps bytes of 0x80 and above, such as those of UTF-8 sequences. As a
                // signed char they would compare below the limit and be dropped.
                if (static_cast<unsigned char>(c) >= kFirstPrintable) {
                    escaped += c;
                }
        }
    }
    return escaped;
}

}  // namespace qnsdk::installer
