/*
 * Turns an update check answer into an OmahaApplicationInfo. parse_omaha_response feeds the text
 * to a Poco SAX parser with a fresh handler. Its startElement sends each url element to
 * add_code_base_urls and each package element to add_package; every other callback does nothing.
 * The handler holds the info through a shared pointer, so the returned copy stays valid after the
 * handler is gone.
 */
#include "omaha/omaha_response_handler.h"

#include <Poco/Base64Decoder.h>
#include <Poco/Exception.h>
#include <Poco/SAX/Attributes.h>
#include <Poco/SAX/InputSource.h>
#include <Poco/SAX/SAXParser.h>
#include <Poco/StreamCopier.h>
#include <Poco/String.h>

#include <limits>
#include <sstream>

namespace qnsdk::installer {
namespace {

// Base of the decimal package size.
constexpr uint64_t kDecimalBase = 10;

// Falls back to the qualified name when the local name is empty. Lowercasing lets "Package" and
// "PACKAGE" match.
std::string lower_local_name(const std::string& local_name, const std::string& qname) {
    return Poco::toLower(local_name.empty() ? qname : local_name);
}

std::string attribute_name(const Poco::XML::Attributes& attributes, int index) {
    return lower_local_name(attributes.getLocalName(index), attributes.getQName(index));
}

// The Base64 text decoded, or the text itself when it is not Base64.
std::string decode_package_name(const std::string& value) {
    // A Poco exception during decoding also returns the input unchanged, so a bad name never fails
    // the parse.
    try {
        std::istringstream encoded(value);
        Poco::Base64Decoder decoder(encoded);
        std::string decoded;
        Poco::StreamCopier::copyToString(decoder, decoded);
        // The stream turns a decoding error into its bad state.
        return decoder.bad() ? value : decoded;
    } catch (const Poco::Exception&) {
        return value;
    }
}

// The leading decimal digits of the text; 0 when there are none, the largest value on overflow.
uint64_t leading_decimal(const std::string& text) {
    // Trace: "123kB" gives 123, while "abc" and "" give 0. The check before each step keeps value
    // * 10 + digit in range: at value 1844674407370955161 a digit 5 still fits and gives exactly
    // the largest value, while a digit 6 returns the largest value at once.
    uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            break;
        }
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        if (value > (std::numeric_limits<uint64_t>::max() - digit) / kDecimalBase) {
            return std::numeric_limits<uint64_t>::max();
        }
        value = value * kDecimalBase + digit;
    }
    return value;
}

}  // namespace

namespace pimpl {

// Created up front, so an answer without url or package elements still yields a non-null, empty
// info.
OmahaResponseHandler::OmahaResponseHandler()
    : application_info_(std::make_shared<OmahaApplicationInfo>()) {}

void OmahaResponseHandler::setDocumentLocator(const Poco::XML::Locator* locator) {
    locator_ = locator;
}

void OmahaResponseHandler::startElement(const Poco::XML::XMLString&,
                                        const Poco::XML::XMLString& localName,
                                        const Poco::XML::XMLString& qname,
                                        const Poco::XML::Attributes& attributes) {
    const std::string element = lower_local_name(localName, qname);
    if (element == "url") {
        add_code_base_urls(attributes);
    } else if (element == "package") {
        add_package(attributes);
    }
}

// Each codebase attribute is added in document order; a url element without one adds nothing.
void OmahaResponseHandler::add_code_base_urls(const Poco::XML::Attributes& attributes) {
    for (int i = 0; i < attributes.getLength(); ++i) {
        if (attribute_name(attributes, i) == "codebase") {
            application_info_->add_code_base_url(attributes.getValue(i));
        }
    }
}

// A missing attribute stays empty, so its size becomes 0 and a nameless package is stored under
// the empty name. Two packages with the same decoded name share one entry, and the later one's
// values overwrite the earlier one's.
void OmahaResponseHandler::add_package(const Poco::XML::Attributes& attributes) {
    std::string name;
    std::string hash;
    std::string size;
    for (int i = 0; i < attributes.getLength(); ++i) {
        const std::string attribute = attribute_name(attributes, i);
        if (attribute == "name") {
            name = decode_package_name(attributes.getValue(i));
        } else if (attribute == "hash") {
            hash = attributes.getValue(i);
        } else if (attribute == "size") {
            size = attributes.getValue(i);
        }
    }
    OmahaPackageInfo& package = application_info_->manifest().package(name);
    package.set_name(name);
    package.set_hash(hash);
    package.set_size(leading_decimal(size));
}

}  // namespace pimpl

std::shared_ptr<OmahaApplicationInfo> parse_omaha_response(const std::string& response) {
    pimpl::OmahaResponseHandler handler;
    Poco::XML::SAXParser parser;
    parser.setContentHandler(&handler);
    // A malformed document throws out of this call, and nothing is returned.
    parser.parseString(response);
    return handler.application_info();
}

}  // namespace qnsdk::installer
