/*
 * Tests UpdaterRegistry against upgrade.manifest.xml files. open reads each data_source element
 * into a RegistryUpItem keyed by appid, installer_key and env, get_application finds one by that
 * exact triple, and commit writes changed values back into the attributes and text the elements
 * already have. The fixture wraps its data_source elements in a config element, and application
 * returns null when the lookup fails.
 */
#include <gtest/gtest.h>

#include <string>

#include "registry/updater_registry.h"
#include "support/temp_dir.h"

namespace {

using qn::test::read_file;
using qn::test::TempDir;
using qn::test::write_file;
using qnsdk::installer::RegistryUpItem;
using qnsdk::installer::UpdaterRegistry;

class UpdaterRegistryFile : public ::testing::Test {
protected:
    bool open(const std::string& data_sources) {
        write_file(path, "<config>" + data_sources + "</config>");
        return registry.open(path);
    }
    std::shared_ptr<RegistryUpItem> application(const std::string& appid, const std::string& key,
                                                const std::string& env) {
        std::shared_ptr<RegistryUpItem> found;
        registry.get_application(appid, key, env, found);
        return found;
    }

    TempDir dir;
    std::string path = dir.file("upgrade.manifest.xml");
    UpdaterRegistry registry;
};

// get_uuid joins the three key fields with commas. reset empties them and puts priority back to
// -1, the value an item has when no numeric priority is read.
TEST(RegistryUpItem, KeyAndReset) {
    RegistryUpItem item;
    item.appid = "42";
    item.installer_key = "K";
    item.env = "prod";
    item.priority = 3;
    EXPECT_EQ(item.get_uuid(), "42,K,prod");
    item.reset();
    EXPECT_EQ(item.get_uuid(), ",,");
    EXPECT_EQ(item.priority, -1);
}

TEST_F(UpdaterRegistryFile, ReadsEveryField) {
    // PRIORITY and AppId show that attribute names match without case. "1,000" reads as 1000, the
    // element text becomes source, and the unknown attribute "other" is ignored.
    ASSERT_TRUE(
        open("<data_source version=\"1.2\" PRIORITY=\"1,000\" appname=\"Sentrel\" "
             "AppId=\"42\" url=\"https://u.test/p.zip\" installer_key=\"K\" env=\"prod\" "
             "status=\"ok\" other=\"x\">/opt/data</data_source>"));
    const auto item = application("42", "K", "prod");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->version, "1.2");
    EXPECT_EQ(item->priority, 1000);
    EXPECT_EQ(item->appname, "Sentrel");
    EXPECT_EQ(item->url, "https://u.test/p.zip");
    EXPECT_EQ(item->status, "ok");
    EXPECT_EQ(item->source, "/opt/data");
}

TEST_F(UpdaterRegistryFile, KeyMatchingIsExact) {
    ASSERT_TRUE(
        open("<data_source appid=\"App\" installer_key=\"K\" env=\"prod\"/>"
             "<data_source appid=\"Other\" installer_key=\"K\" priority=\"high\"/>"));
    // Key values compare with case. A missing env attribute counts as an empty env, so only an
    // empty env finds the second element.
    EXPECT_FALSE(application("app", "K", "prod"));
    EXPECT_FALSE(application("App", "K", ""));
    const auto other = application("Other", "K", "");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->priority, -1);  // not a number: ignored
    EXPECT_EQ(other->source, "");
}

TEST_F(UpdaterRegistryFile, OpenFailures) {
    EXPECT_FALSE(registry.open(""));
    EXPECT_FALSE(registry.open(dir.file("missing.xml")));
    // The unclosed element fails to parse, so no document is kept and commit fails as well.
    write_file(path, "<config><data_source>");
    EXPECT_FALSE(registry.open(path));
    EXPECT_FALSE(registry.commit());
}

// Commit rewrites only attributes the element already has, plus its text. priority and version
// take the new values, url keeps the file's value, and the second element is untouched.
TEST_F(UpdaterRegistryFile, CommitRewritesKnownAttributesOnly) {
    ASSERT_TRUE(
        open("<data_source appid=\"42\" installer_key=\"K\" env=\"prod\" "
             "url=\"https://keep.test\" PRIORITY=\"1\" version=\"1.0\">src</data_source>"
             "<data_source appid=\"7\" installer_key=\"K\" env=\"prod\" status=\"old\"/>"));
    const auto item = application("42", "K", "prod");
    ASSERT_TRUE(item);
    item->status = "deployed";  // the element has no status attribute: none is added
    item->url = "https://changed.test";
    item->priority = 5;
    item->version = "2.0";
    item->source = "new source";
    ASSERT_TRUE(registry.commit());
    EXPECT_EQ(read_file(path),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<config>\n"
              // The writer puts attributes in byte order of their names.
              "\t<data_source PRIORITY=\"5\" appid=\"42\" env=\"prod\" installer_key=\"K\" "
              "url=\"https://keep.test\" version=\"2.0\">new source</data_source>\n"
              "\t<data_source appid=\"7\" env=\"prod\" installer_key=\"K\" status=\"old\"/>\n"
              "</config>\n");
}

// The later element's values win in memory, and commit writes them into both elements, which end
// up identical and adjacent.
TEST_F(UpdaterRegistryFile, DuplicatesGetTheLaterValuesInBothElements) {
    ASSERT_TRUE(
        open("<data_source appid=\"1\" installer_key=\"K\" env=\"e\" status=\"a\"/>"
             "<data_source appid=\"1\" installer_key=\"K\" env=\"e\" status=\"b\"/>"));
    ASSERT_EQ(application("1", "K", "e")->status, "b");
    ASSERT_TRUE(registry.commit());
    const std::string written = read_file(path);
    EXPECT_EQ(written.find("status=\"a\""), std::string::npos);
    const std::string element =
        "<data_source appid=\"1\" env=\"e\" installer_key=\"K\" status=\"b\"/>";
    EXPECT_NE(written.find(element + "\n\t" + element), std::string::npos) << written;
}

}  // namespace
