/*
 * Checks `load_xml_configuration` on files in a temporary directory. It reads plain keys, indexed
 * list elements and attributes with the same key syntax as Poco's XMLConfiguration. A missing file
 * throws FileNotFoundException, a truncated document throws some Poco::Exception, and a document
 * nested 100000 levels deep is refused with DataFormatException.
 */
#include <gtest/gtest.h>

#include <Poco/Exception.h>

#include "support/temp_dir.h"
#include "util/xml_dom.h"

namespace {

using qn::test::TempDir;
using qn::test::write_file;
using qnsdk::util::load_xml_configuration;

TEST(XmlConfiguration, ReadsKeysAttributesAndListsLikeTheLibrary) {
    TempDir dir;
    write_file(dir.file("deployer.xml"),
               "<?xml version=\"1.0\"?>\n<deployer>\n  <install_path>/opt/x</install_path>\n"
               "  <softlinks>\n    <softlink source=\"a\" destination=\"b\"/>\n"
               "    <softlink source=\"c\" destination=\"d\"/>\n  </softlinks>\n</deployer>\n");
    auto config = load_xml_configuration(dir.file("deployer.xml"));
    EXPECT_EQ(config->getString("install_path"), "/opt/x");
    // Indexes start at 0, so `softlink[1]` is the second softlink and `softlink[2]` does not
    // exist.
    EXPECT_EQ(config->getString("softlinks.softlink[1][@destination]"), "d");
    EXPECT_FALSE(config->has("softlinks.softlink[2][@source]"));
}

TEST(XmlConfiguration, RefusesMissingMalformedAndTooDeeplyNestedFiles) {
    TempDir dir;
    EXPECT_THROW(load_xml_configuration(dir.file("missing.xml")), Poco::FileNotFoundException);
    write_file(dir.file("cut.xml"), "<deployer><install_path>/opt");
    EXPECT_THROW(load_xml_configuration(dir.file("cut.xml")), Poco::Exception);
    std::string deep;
    // 100000 nested `<a>` openings: loading must refuse this depth with DataFormatException
    // instead of parsing it.
    for (int i = 0; i < 100000; ++i) {
        deep += "<a>";
    }
    write_file(dir.file("deep.xml"), deep);
    EXPECT_THROW(load_xml_configuration(dir.file("deep.xml")), Poco::DataFormatException);
}

}  // namespace
