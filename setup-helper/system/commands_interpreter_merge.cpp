/*
 * Merges two XML configurations of data_source entries: the package's file and the installed one.
 * get_merged_file parses both with parse_document. merge_installed_entries then appends to the
 * package document each installed entry whose appid the package lacks. write_document writes the
 * result to the output path. Carried entries get priorities numbered after the package's own entry
 * count, so the package's entries keep their places. The installed file is only read, and a Poco
 * exception while parsing or merging returns false before anything is written.
 */
#include <Poco/AutoPtr.h>
#include <Poco/DOM/Attr.h>
#include <Poco/DOM/DOMWriter.h>
#include <Poco/DOM/Document.h>
#include <Poco/DOM/Element.h>
#include <Poco/DOM/NamedNodeMap.h>
#include <Poco/DOM/NodeFilter.h>
#include <Poco/DOM/NodeIterator.h>
#include <Poco/DOM/NodeList.h>
#include <Poco/DOM/Text.h>
#include <Poco/Exception.h>
#include <Poco/Format.h>
#include <Poco/SAX/InputSource.h>
#include <Poco/String.h>
#include <Poco/UTF8Encoding.h>
#include <Poco/XML/XMLWriter.h>

#include <fstream>

#include "system/commands_interpreter.h"
#include "util/xml_dom.h"

namespace qnsdk::installer {
namespace {

using Poco::AutoPtr;
using Poco::XML::Document;
using Poco::XML::Element;
using Poco::XML::Node;

constexpr const char kEncodingName[] = "UTF-8";
constexpr const char kEntryName[] = "data_source";
constexpr const char kIdAttribute[] = "appid";
constexpr const char kPriorityAttribute[] = "priority";
// Filled in by Poco::format: with appid mail it finds any data_source whose appid is mail below a
// config element.
constexpr const char kEntryByIdPath[] = "//config//data_source[@appid='%s']";
constexpr const char kConfigPath[] = "//config";
// Layout of the written document: four-space indent, each line followed by an empty line.
constexpr const char kIndent[] = "    ";
constexpr const char kLineEnd[] = "\n\n";

// Reads through a stream of our own: handed a path, the parser would take it for a URI and
// misread names holding characters such as a backslash.
AutoPtr<Document> parse_document(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw Poco::OpenFileException(path);
    }
    Poco::XML::InputSource source(in);
    Poco::UTF8Encoding utf8;
    Poco::XML::SAXParser parser;
    // The parser keeps a pointer to utf8, which lives only in this function, so parse_dom must be
    // done with the parser before it returns.
    parser.addEncoding(kEncodingName, &utf8);
    parser.setEncoding(kEncodingName);
    return qnsdk::util::parse_dom(parser, source);
}

// The value of the element's first attribute named appid in any case; false when it has none.
bool find_app_id(const Element& entry, std::string& app_id) {
    AutoPtr<Poco::XML::NamedNodeMap> attributes = entry.attributes();
    for (unsigned long i = 0; i < attributes->length(); ++i) {
        const Node* attribute = attributes->item(i);
        // Only the name is compared in lower case, so AppId and APPID both match; the value is
        // taken unchanged.
        if (Poco::toLower(attribute->nodeName()) == kIdAttribute) {
            app_id = attribute->nodeValue();
            return true;
        }
    }
    return false;
}

// A copy of an installed entry for the package document: its first child's text and its
// attributes under lower-case names, priorities renumbered after the package's own entries.
AutoPtr<Element> carried_over_entry(Document& package, const Element& installed,
                                    unsigned long& next_priority) {
    AutoPtr<Element> entry = package.createElement(kEntryName);
    // Only the first child's value is copied. Further text pieces or child elements are dropped,
    // and an entry with no child gets empty text.
    const Node* first_child = installed.firstChild();
    AutoPtr<Poco::XML::Text> text =
        package.createTextNode(first_child ? first_child->nodeValue() : std::string());
    entry->appendChild(text);
    AutoPtr<Poco::XML::NamedNodeMap> attributes = installed.attributes();
    for (unsigned long i = 0; i < attributes->length(); ++i) {
        const Node* attribute = attributes->item(i);
        const std::string name = Poco::toLower(attribute->nodeName());
        std::string value = attribute->nodeValue();
        // Each priority attribute gets the next number, whatever it held. With three package
        // entries, the first carried priority is 3 and the next is 4; entries without a priority
        // use no number.
        if (name == kPriorityAttribute) {
            value = std::to_string(next_priority++);
        }
        entry->setAttribute(name, value);
    }
    return entry;
}

void carry_over_entry(Document& package, const Element& installed, unsigned long& next_priority) {
    std::string app_id;
    // Entries without an appid, or whose appid the package already has, are skipped. An appid
    // repeated in the installed file is therefore carried only once, since the first copy is
    // already in the package.
    if (!find_app_id(installed, app_id) ||
        package.getNodeByPath(Poco::format(kEntryByIdPath, app_id))) {
        return;
    }
    // Carried entries go under the config element this path finds; a package without one takes
    // none.
    Node* config = package.getNodeByPath(kConfigPath);
    if (!config) {
        return;
    }
    config->appendChild(carried_over_entry(package, installed, next_priority));
}

void merge_installed_entries(Document& package, Document& installed) {
    AutoPtr<Poco::XML::NodeList> own_entries = package.getElementsByTagName(kEntryName);
    // Counted before anything is appended, and every data_source in the package counts, nested
    // ones included.
    unsigned long next_priority = own_entries->length();
    Poco::XML::NodeIterator walker(&installed, Poco::XML::NodeFilter::SHOW_ELEMENT |
                                                   Poco::XML::NodeFilter::SHOW_ATTRIBUTE |
                                                   Poco::XML::NodeFilter::SHOW_TEXT);
    for (Node* node = walker.nextNode(); node; node = walker.nextNode()) {
        // The tag name is compared exactly, so only lower-case data_source elements of the
        // installed file are carried over.
        if (node->nodeType() == Node::ELEMENT_NODE && node->nodeName() == kEntryName) {
            carry_over_entry(package, *static_cast<Element*>(node), next_priority);
        }
    }
}

bool write_document(const Document& document, const std::string& path) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        return false;
    }
    try {
        Poco::XML::DOMWriter writer;
        writer.setOptions(Poco::XML::XMLWriter::WRITE_XML_DECLARATION |
                          Poco::XML::XMLWriter::PRETTY_PRINT);
        writer.setIndent(kIndent);
        writer.setNewLine(kLineEnd);
        writer.writeNode(out, &document);
    } catch (const Poco::Exception&) {
        return false;
    }
    // Closing flushes the stream, so a write error that shows only on flush still makes the result
    // false.
    out.close();
    return !out.fail();
}

}  // namespace

bool CommandsInterpreter::get_merged_file(const Poco::File& package_file,
                                          const Poco::File& installed_file,
                                          const Poco::File& output_file) {
    AutoPtr<Document> package;
    AutoPtr<Document> installed;
    try {
        package = parse_document(package_file.path());
        installed = parse_document(installed_file.path());
        merge_installed_entries(*package, *installed);
    } catch (const Poco::Exception&) {
        return false;
    }
    // Reached only when both files parsed and merged. The output is truncated on opening, so a
    // failed write can leave a partial file.
    return write_document(*package, output_file.path());
}

}  // namespace qnsdk::installer
