// Reading, walking and writing the XML documents of the registries.
#pragma once

#include <Poco/AutoPtr.h>
#include <Poco/DOM/Document.h>
#include <Poco/DOM/Element.h>

#include <functional>
#include <string>

namespace qnsdk::installer::registry_document {

// True when a file exists at path; errors while checking count as no file.
bool exists(const std::string& path);

// The parsed document of the file; raises the parser's exception on malformed XML.
Poco::AutoPtr<Poco::XML::Document> parse(const std::string& path);

// Calls visit for every element of the document, in document order. visit returns false to stop.
void for_each_element(Poco::XML::Document& document,
                      const std::function<bool(Poco::XML::Element&)>& visit);

// Calls visit with each attribute's lower-cased name and the attribute itself, in the element's
// order.
void for_each_attribute(Poco::XML::Element& element,
                        const std::function<void(const std::string&, Poco::XML::Attr&)>& visit);

// The document as the registries write it: XML declaration, one tab per level, "\n" line ends.
std::string serialize(Poco::XML::Document& document);

}  // namespace qnsdk::installer::registry_document
