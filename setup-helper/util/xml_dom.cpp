/*
 * Builds DOM documents from XML while refusing deep nesting. Each entry point places a
 * DepthLimitFilter between the SAX parser and the DOMBuilder; configuration files also pass
 * through a whitespace filter first. The builder therefore only sees an element after its depth
 * has been checked, and a document that is too deep throws while it is still being read.
 */
#include "util/xml_dom.h"

#include <Poco/DOM/DOMBuilder.h>
#include <Poco/Exception.h>
#include <Poco/SAX/WhitespaceFilter.h>
#include <Poco/SAX/XMLFilterImpl.h>
#include <Poco/SAX/XMLReader.h>

#include <fstream>
#include <sstream>

namespace qnsdk::util {
namespace {

// Passes every event on and counts the open elements.
class DepthLimitFilter : public Poco::XML::XMLFilterImpl {
public:
    explicit DepthLimitFilter(Poco::XML::XMLReader* parent) : XMLFilterImpl(parent) {}

    void startElement(const Poco::XML::XMLString& uri, const Poco::XML::XMLString& localName,
                      const Poco::XML::XMLString& qname,
                      const Poco::XML::Attributes& attributes) override {
        // The root counts as 1, so 256 levels pass and the 257th nested start element throws.
        if (++depth_ > kMaxXmlDepth) {
            throw Poco::DataFormatException("XML elements nested too deeply");
        }
        XMLFilterImpl::startElement(uri, localName, qname, attributes);
    }

    void endElement(const Poco::XML::XMLString& uri, const Poco::XML::XMLString& localName,
                    const Poco::XML::XMLString& qname) override {
        // Every end matches an earlier start, so depth_ is back at 0 once the root closes.
        --depth_;
        XMLFilterImpl::endElement(uri, localName, qname);
    }

private:
    int depth_ = 0;
};

}  // namespace

Poco::AutoPtr<Poco::XML::Document> parse_dom(Poco::XML::SAXParser& parser,
                                             Poco::XML::InputSource& source) {
    // Namespace processing is on, as in DOMParser; the other features and encodings the caller set
    // on parser are left alone.
    parser.setFeature(Poco::XML::XMLReader::FEATURE_NAMESPACES, true);
    parser.setFeature(Poco::XML::XMLReader::FEATURE_NAMESPACE_PREFIXES, true);
    DepthLimitFilter filter(&parser);
    Poco::XML::DOMBuilder builder(filter);
    return builder.parse(&source);
}

Poco::AutoPtr<Poco::Util::XMLConfiguration> load_xml_configuration(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw Poco::FileNotFoundException(path);
    }
    Poco::XML::InputSource source(in);
    Poco::XML::SAXParser parser;
    // Namespaces are off and white-space text is filtered out, matching how XMLConfiguration reads
    // a file on its own.
    parser.setFeature(Poco::XML::XMLReader::FEATURE_NAMESPACES, false);
    Poco::XML::WhitespaceFilter whitespace(&parser);
    DepthLimitFilter depth(&whitespace);
    Poco::XML::DOMBuilder builder(depth);
    Poco::AutoPtr<Poco::XML::Document> document = builder.parse(&source);
    Poco::AutoPtr<Poco::Util::XMLConfiguration> configuration = new Poco::Util::XMLConfiguration;
    configuration->load(document);
    return configuration;
}

Poco::AutoPtr<Poco::XML::Document> parse_dom_string(const std::string& text) {
    std::istringstream in(text);
    Poco::XML::InputSource source(in);
    Poco::XML::SAXParser parser;
    return parse_dom(parser, source);
}

}  // namespace qnsdk::util
