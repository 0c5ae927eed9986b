/*
 * Parses the environment query answer as XML and walks its elements in document order, returning
 * the url of the first matching env element.
 */
#include "omaha/environment_answer.h"

#include <Poco/DOM/AutoPtr.h>
#include <Poco/DOM/Document.h>
#include <Poco/DOM/Element.h>
#include <Poco/DOM/NodeFilter.h>
#include <Poco/DOM/NodeIterator.h>
#include <Poco/Exception.h>
#include <Poco/String.h>

#include "util/xml_dom.h"

namespace qnsdk::installer {
namespace {

std::string find_in_document(Poco::XML::Document& document, const std::string& environment) {
    Poco::XML::NodeIterator nodes(&document, Poco::XML::NodeFilter::SHOW_ELEMENT);
    for (Poco::XML::Node* node = nodes.nextNode(); node != nullptr; node = nodes.nextNode()) {
        const auto* element = static_cast<const Poco::XML::Element*>(node);
        // Only env_id is lower-cased, so environment must already be lower case to match.
        if (Poco::toLower(element->nodeName()) == "env" && element->hasAttribute("env_id") &&
            Poco::toLower(element->getAttribute("env_id")) == environment &&
            !element->getAttribute("url").empty()) {
            return element->getAttribute("url");
        }
    }
    return {};
}

}  // namespace

std::string find_environment_url(const std::string& answer, const std::string& environment) {
    try {
        Poco::AutoPtr<Poco::XML::Document> document = qnsdk::util::parse_dom_string(answer);
        return find_in_document(*document, environment);
    } catch (const Poco::Exception&) {
        // Parse errors from the library come out as an empty result, the same as no match.
        return {};
    }
}

}  // namespace qnsdk::installer
