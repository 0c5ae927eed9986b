// Reading XML from outside into a DOM document. The library frees a document's nodes
// recursively, so a document nested deeply enough would overflow the stack when it is released;
// such documents are refused while they are read.
#pragma once

#include <Poco/AutoPtr.h>
#include <Poco/DOM/Document.h>
#include <Poco/SAX/InputSource.h>
#include <Poco/SAX/SAXParser.h>
#include <Poco/Util/XMLConfiguration.h>

#include <string>

namespace qnsdk::util {

// Deepest element nesting accepted; the documents the program reads nest fewer than ten levels.
constexpr int kMaxXmlDepth = 256;

// Parses source as Poco::XML::DOMParser does (namespaces on), with the encodings and features
// the caller set on parser. Malformed XML raises the parser's exception, a document nested
// deeper than kMaxXmlDepth Poco::DataFormatException.
Poco::AutoPtr<Poco::XML::Document> parse_dom(Poco::XML::SAXParser& parser,
                                             Poco::XML::InputSource& source);

// parse_dom of the text with a parser in its default settings.
Poco::AutoPtr<Poco::XML::Document> parse_dom_string(const std::string& text);

// An XML configuration of the file at path, read as Poco::Util::XMLConfiguration reads a file
// (white-space text dropped) but refusing documents nested deeper than kMaxXmlDepth. A missing
// file raises Poco::FileNotFoundException, malformed XML the parser's exception.
Poco::AutoPtr<Poco::Util::XMLConfiguration> load_xml_configuration(const std::string& path);

}  // namespace qnsdk::util
