/*
 * Checks parse_omaha_response against a table of XML responses. Each row lists the code-base URLs
 * and the packages it expects, and one loop parses each response, reads the URLs through
 * getCodeBaseUrls and walks the manifest's package map beside the expected list. The map is keyed
 * by package name, so the two sequences are compared pairwise by position. A second test expects
 * malformed XML to surface as a Poco::Exception thrown by the parser, not as an empty result.
 */
#include "omaha/omaha_response_handler.h"

#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include <vector>

namespace qnsdk::installer {
namespace {

struct ExpectedPackage {
    std::string name;
    std::string hash;
    uint64_t size;
};

struct ResponseCase {
    const char* title;
    std::string response;
    std::vector<std::string> urls;
    // The loop below advances one map iterator in step with this list, so a row listed out of
    // sorted order fails even when every package is present.
    std::vector<ExpectedPackage> packages;  // in key order
};

// An empty list means nothing of that kind is expected. Taken together, the rows show that element
// and attribute names match without case and without namespace prefix, and that only the codebase
// attribute of url elements counts. They also show that a package hash is stored as given, never
// Base64-decoded.
const ResponseCase kResponseCases[] = {
    {"two urls in document order",
     "<response><app><updatecheck><urls><url codebase=\"https://b.test/x\"/>"
     "<url codebase=\"https://a.test/y/\"/></urls></updatecheck></app></response>",
     {"https://b.test/x", "https://a.test/y/"},
     {}},
    {"capitals in element and attribute names",
     "<Response><URL CodeBase=\"https://c.test\"/><PACKAGE NAME=\"p.zip\" Hash=\"h\" SIZE=\"5\"/>"
     "</Response>",
     {"https://c.test"},
     {{"p.zip", "h", 5}}},
    {"Base64 package name is decoded",
     "<response><package name=\"cGFja2FnZS56aXA=\" hash=\"aGFzaA==\" size=\"42\"/></response>",
     {},
     {{"package.zip", "aGFzaA==", 42}}},
    {"raw package name is kept when it is not Base64",
     "<response><package name=\"package.zip\" hash=\"h\" size=\"7\"/></response>",
     {},
     {{"package.zip", "h", 7}}},
    {"missing size gives 0",
     "<response><package name=\"a.zip\" hash=\"h\"/></response>",
     {},
     {{"a.zip", "h", 0}}},
    {"size keeps its leading digits only",
     "<response><package name=\"a.zip\" size=\"12ab\"/><package name=\"b.zip\" size=\"x1\"/>"
     "</response>",
     {},
     {{"a.zip", "", 12}, {"b.zip", "", 0}}},
    {"duplicate names: the later package wins",
     "<response><package name=\"d.zip\" hash=\"first\" size=\"1\"/>"
     "<package name=\"ZC56aXA=\" hash=\"second\"/></response>",
     {},
     {{"d.zip", "second", 0}}},
    {"text and other elements are ignored",
     "<response><url>https://text.test</url><daystart elapsed_seconds=\"1\"/>"
     "<urls codebase=\"https://wrong.test\"/><package name=\"e.zip\">text</package></response>",
     {},
     {{"e.zip", "", 0}}},
    {"namespace prefixes play no part",
     "<o:response xmlns:o=\"urn:x\"><o:url o:codebase=\"https://ns.test\"/></o:response>",
     {"https://ns.test"},
     {}},
};

TEST(OmahaResponseHandler, TakesUrlsAndPackages) {
    for (const ResponseCase& c : kResponseCases) {
        SCOPED_TRACE(c.title);
        const auto info = parse_omaha_response(c.response);
        ASSERT_TRUE(info);
        // Seeded with a stale entry to show that getCodeBaseUrls replaces the list rather than
        // appending to it, even in rows where it finds no URL and returns false.
        std::list<std::string> urls{"stale"};
        EXPECT_EQ(!c.urls.empty(), info->getCodeBaseUrls(urls));
        EXPECT_EQ(std::vector<std::string>(urls.begin(), urls.end()), c.urls);

        const auto& packages = info->getManifestInfo().packages();
        // ASSERT rather than EXPECT, so the paired walk below never steps past the map's end.
        ASSERT_EQ(c.packages.size(), packages.size());
        auto actual = packages.begin();
        for (const ExpectedPackage& expected : c.packages) {
            EXPECT_EQ(expected.name, actual->first);
            EXPECT_EQ(expected.name, actual->second.name());
            EXPECT_EQ(expected.hash, actual->second.hash());
            EXPECT_EQ(expected.size, actual->second.size());
            ++actual;
        }
    }
}

TEST(OmahaResponseHandler, MalformedXmlThrowsFromTheParser) {
    EXPECT_THROW(parse_omaha_response("<response><url codebase=\"x\"></response>"),
                 Poco::Exception);
    EXPECT_THROW(parse_omaha_response("not xml at all"), Poco::Exception);
}

}  // namespace
}  // namespace qnsdk::installer
