// Inputs the fuzz targets found faults with, kept so that the faults stay fixed.
#include <Poco/DOM/Element.h>
#include <Poco/DOM/NodeList.h>
#include <Poco/Exception.h>
#include <Poco/SAX/SAXException.h>
#include <gtest/gtest.h>

#include <string>

#include "util/xml_dom.h"

namespace {

// Builds depth opening tags followed by as many closing ones; depth 2 gives "<a><a></a></a>", and
// the million case is 7,000,000 characters.
std::string nested(int depth) {
    std::string open;
    std::string close;
    for (int level = 0; level < depth; ++level) {
        open += "<a>";
        close += "</a>";
    }
    return open + close;
}

// name becomes the test name through the lambda at the end of the instantiation; accepted tells
// whether parsing must succeed.
struct DepthCase {
    const char* name;
    int depth;
    bool accepted;
};

class XmlDomDepth : public ::testing::TestWithParam<DepthCase> {};

// Releasing a document nested a million levels deep overflowed the stack; such documents are
// now refused while they are read.
TEST_P(XmlDomDepth, RefusesDocumentsNestedTooDeeply) {
    // An accepted document must keep every level as an element, so the count of "a" elements
    // equals the depth. Exactly kMaxXmlDepth passes, one level more throws DataFormatException.
    const DepthCase& c = GetParam();
    if (c.accepted) {
        Poco::AutoPtr<Poco::XML::Document> document =
            qnsdk::util::parse_dom_string(nested(c.depth));
        Poco::AutoPtr<Poco::XML::NodeList> elements = document->getElementsByTagName("a");
        EXPECT_EQ(elements->length(), static_cast<unsigned long>(c.depth));
    } else {
        EXPECT_THROW(qnsdk::util::parse_dom_string(nested(c.depth)), Poco::DataFormatException);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, XmlDomDepth,
    ::testing::Values(DepthCase{"One", 1, true},
                      DepthCase{"Limit", qnsdk::util::kMaxXmlDepth, true},
                      DepthCase{"BeyondLimit", qnsdk::util::kMaxXmlDepth + 1, false},
                      DepthCase{"Million", 1000000, false}),
    [](const ::testing::TestParamInfo<DepthCase>& test) { return test.param.name; });

// The prefix stays in nodeName, and the local name and namespace URI are resolved; the comment
// stays as the first child. Unbalanced tags throw SAXParseException, not the depth error's
// DataFormatException, so the two failures stay distinguishable.
TEST(XmlDom, KeepsNamespacesCommentsAndMalformedXmlErrors) {
    Poco::AutoPtr<Poco::XML::Document> document = qnsdk::util::parse_dom_string(
        "<o:r xmlns:o=\"urn:x\"><!--c--><o:e o:k=\"v\">t</o:e></o:r>");
    const Poco::XML::Element* root = document->documentElement();
    EXPECT_EQ(root->nodeName(), "o:r");
    EXPECT_EQ(root->localName(), "r");
    EXPECT_EQ(root->namespaceURI(), "urn:x");
    EXPECT_EQ(root->firstChild()->nodeType(), Poco::XML::Node::COMMENT_NODE);
    EXPECT_THROW(qnsdk::util::parse_dom_string("<r><e></r>"), Poco::XML::SAXParseException);
}

}  // namespace
