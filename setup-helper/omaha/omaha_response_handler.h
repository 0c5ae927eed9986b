// The SAX handler that takes the code base URLs and the packages out of an update check answer.
// It looks at element and attribute names only (case-insensitive), wherever they stand.
#pragma once

#include <Poco/SAX/ContentHandler.h>

#include <memory>
#include <string>

#include "omaha/omaha_application_info.h"

namespace qnsdk::installer {
namespace pimpl {

class OmahaResponseHandler : public Poco::XML::ContentHandler {
public:
    OmahaResponseHandler();

    void setDocumentLocator(const Poco::XML::Locator* locator) override;
    void startDocument() override {}
    void endDocument() override {}
    void startElement(const Poco::XML::XMLString& uri, const Poco::XML::XMLString& localName,
                      const Poco::XML::XMLString& qname,
                      const Poco::XML::Attributes& attributes) override;
    void endElement(const Poco::XML::XMLString&, const Poco::XML::XMLString&,
                    const Poco::XML::XMLString&) override {}
    void characters(const Poco::XML::XMLChar[], int, int) override {}
    void ignorableWhitespace(const Poco::XML::XMLChar[], int, int) override {}
    void processingInstruction(const Poco::XML::XMLString&, const Poco::XML::XMLString&) override {}
    void startPrefixMapping(const Poco::XML::XMLString&, const Poco::XML::XMLString&) override {}
    void endPrefixMapping(const Poco::XML::XMLString&) override {}
    void skippedEntity(const Poco::XML::XMLString&) override {}
    ~OmahaResponseHandler() override = default;

    const std::shared_ptr<OmahaApplicationInfo>& application_info() const {
        return application_info_;
    }

private:
    void add_code_base_urls(const Poco::XML::Attributes& attributes);
    void add_package(const Poco::XML::Attributes& attributes);

    const Poco::XML::Locator* locator_ = nullptr;
    std::shared_ptr<OmahaApplicationInfo> application_info_;
};

}  // namespace pimpl

// Parses an update check answer with the handler above. Malformed XML raises the parser's
// exception.
std::shared_ptr<OmahaApplicationInfo> parse_omaha_response(const std::string& response);

}  // namespace qnsdk::installer
