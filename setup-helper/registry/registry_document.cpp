/*
 * Helpers the registries share for their XML files. parse reads a file through its own stream with
 * external entities switched off. The two walkers visit the resulting DOM's elements and the
 * attributes of one element. serialize writes the document back in one fixed layout. A registry
 * parses once, walks the tree to read or change nodes, and then serializes that same document.
 */
#include "registry/registry_document.h"

#include <Poco/DOM/Attr.h>
#include <Poco/DOM/DOMWriter.h>
#include <Poco/DOM/NamedNodeMap.h>
#include <Poco/DOM/NodeFilter.h>
#include <Poco/DOM/NodeIterator.h>
#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/SAX/InputSource.h>
#include <Poco/SAX/SAXParser.h>
#include <Poco/SAX/XMLReader.h>
#include <Poco/String.h>
#include <Poco/XML/XMLWriter.h>

#include <fstream>
#include <sstream>

#include "util/xml_dom.h"

namespace qnsdk::installer::registry_document {

namespace {

// XML declaration plus pretty printing with the writer's default tab indent.
constexpr int kWriterOptions =
    Poco::XML::XMLWriter::WRITE_XML_DECLARATION | Poco::XML::XMLWriter::PRETTY_PRINT;
constexpr const char kNewLine[] = "\n";

}  // namespace

bool exists(const std::string& path) {
    try {
        return Poco::File(path).exists();
    } catch (const Poco::Exception&) {
        return false;
    }
}

Poco::AutoPtr<Poco::XML::Document> parse(const std::string& path) {
    // Read through a stream of our own: handed a path, the parser would take it for a URI.
    std::ifstream in(path, std::ios::binary);
    // Failing to open raises a Poco exception, as malformed XML does, so callers need to catch
    // only one exception family.
    if (!in) {
        throw Poco::OpenFileException(path);
    }
    Poco::XML::InputSource source(in);
    Poco::XML::SAXParser parser;
    // Registry files come with packages: never let them pull in other files.
    parser.setFeature(Poco::XML::XMLReader::FEATURE_EXTERNAL_GENERAL_ENTITIES, false);
    parser.setFeature(Poco::XML::XMLReader::FEATURE_EXTERNAL_PARAMETER_ENTITIES, false);
    return qnsdk::util::parse_dom(parser, source);
}

void for_each_element(Poco::XML::Document& document,
                      const std::function<bool(Poco::XML::Element&)>& visit) {
    // SHOW_ALL walks every node kind depth first in document order and the check below skips
    // non-elements, so a false from visit ends the whole walk, not just one subtree.
    Poco::XML::NodeIterator nodes(&document, Poco::XML::NodeFilter::SHOW_ALL);
    for (Poco::XML::Node* node = nodes.nextNode(); node != nullptr; node = nodes.nextNode()) {
        if (node->nodeType() == Poco::XML::Node::ELEMENT_NODE &&
            !visit(static_cast<Poco::XML::Element&>(*node))) {
            return;
        }
    }
}

void for_each_attribute(Poco::XML::Element& element,
                        const std::function<void(const std::string&, Poco::XML::Attr&)>& visit) {
    // AutoPtr takes over the reference that attributes() returns, so the map is released when the
    // loop ends.
    Poco::AutoPtr<Poco::XML::NamedNodeMap> attributes = element.attributes();
    for (unsigned long i = 0; i < attributes->length(); ++i) {
        auto* attribute = static_cast<Poco::XML::Attr*>(attributes->item(i));
        // Names are lower-cased so that callers can match "appID" and "appid" alike, while the
        // attribute keeps its written name.
        visit(Poco::toLower(attribute->nodeName()), *attribute);
    }
}

std::string serialize(Poco::XML::Document& document) {
    Poco::XML::DOMWriter writer;
    writer.setOptions(kWriterOptions);
    // A fixed "\n" replaces the writer's default line end, so files come out the same on every
    // platform.
    writer.setNewLine(kNewLine);
    std::ostringstream out;
    writer.writeNode(out, &document);
    return out.str();
}

}  // namespace qnsdk::installer::registry_document
