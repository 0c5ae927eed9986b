/*
 * Tests InstallerRegistry against plugin.cfg files written into a temporary folder. open parses
 * the versions element into items keyed by id, and get_version and get_single_version hand out
 * those items. add_version and del_version change both the map and the document, and commit writes
 * the document back. The fixture writes a file and opens it, and counter_of turns "not registered"
 * into -100 so table rows can state it as a number.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "registry/installer_registry.h"
#include "support/temp_dir.h"

namespace {

using qn::test::read_file;
using qn::test::TempDir;
using qn::test::write_file;
using qnsdk::installer::InstallerRegistry;
using qnsdk::installer::RegistryItem;

// The counter is inserted raw, so an empty string yields an empty installcounter and a word such
// as "many" yields one that does not parse.
std::string version(const std::string& attributes, const std::string& counter) {
    return "<version " + attributes + "><installcounter>" + counter +
           "</installcounter><features><feature>wsapi</feature></features></version>";
}

std::string plugin_cfg(const std::string& versions) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plugin><versions>" + versions +
           "</versions></plugin>";
}

// Delete cases pass an empty src and counter 0 and still remove the stored version, which is
// matched by its id.
std::shared_ptr<RegistryItem> item(const std::string& id, const std::string& src, int counter) {
    auto made = std::make_shared<RegistryItem>();
    made->id = id;
    made->src = src;
    made->install_counter = counter;
    return made;
}

class InstallerRegistryFile : public ::testing::Test {
protected:
    bool open(const std::string& content) {
        write_file(path, content);
        return registry.open(path);
    }
    // -100 stands for "no item", so a read case can list a missing version next to real counters.
    int counter_of(const std::string& id) {
        std::shared_ptr<RegistryItem> found;
        return registry.get_version(id, found) ? found->install_counter : -100;
    }

    TempDir dir;
    std::string path = dir.file("plugin.cfg");
    InstallerRegistry registry;
};

struct ReadCase {
    std::string name;
    std::string versions;
    bool opened;
    std::vector<std::pair<std::string, int>> counters;  // id and counter; -100: not registered
};

// Keeps test names short and stable.
void PrintTo(const ReadCase& value, std::ostream* out) {
    *out << value.name;
}

class InstallerRegistryRead : public InstallerRegistryFile,
                              public ::testing::WithParamInterface<ReadCase> {};

TEST_P(InstallerRegistryRead, RegistersVersionsWithCounters) {
    // opened is checked apart from the counters because a failed open still keeps the versions
    // read before the bad one, as CounterNotANumber shows.
    EXPECT_EQ(open(plugin_cfg(GetParam().versions)), GetParam().opened);
    for (const auto& [id, counter] : GetParam().counters) {
        EXPECT_EQ(counter_of(id), counter) << id;
    }
}

// "1,024" reads as 1024, and attribute names match without case. With a repeated id, the later
// element wins. An empty counter leaves its version out while the open still succeeds. A counter
// that is not a number fails the open but keeps 1.0 from the earlier element. A capitalised
// Version element does not register 1.0.
INSTANTIATE_TEST_SUITE_P(
    Files, InstallerRegistryRead,
    ::testing::Values(
        ReadCase{"Plain",
                 version("id=\"1.0\" src=\"a\"", "2") + version("id=\"2.0\"", "1"),
                 true,
                 {{"1.0", 2}, {"2.0", 1}}},
        ReadCase{"ThousandsSeparator", version("id=\"1.0\"", "1,024"), true, {{"1.0", 1024}}},
        ReadCase{"MixedCaseAttributes", version("ID=\"1.0\" Src=\"b\"", "3"), true, {{"1.0", 3}}},
        ReadCase{"DuplicateIdLaterWins",
                 version("id=\"1.0\"", "2") + version("id=\"1.0\"", "5"),
                 true,
                 {{"1.0", 5}}},
        ReadCase{"EmptyCounterNotRegistered",
                 version("id=\"1.0\"", "") + version("id=\"2.0\"", "4"),
                 true,
                 {{"1.0", -100}, {"2.0", 4}}},
        ReadCase{"CounterNotANumber",
                 version("id=\"1.0\"", "7") + version("id=\"2.0\"", "many"),
                 false,
                 {{"1.0", 7}, {"2.0", -100}}},
        ReadCase{"ElementNameCaseMatters",
                 "<Version id=\"1.0\"><installcounter>1</installcounter></Version>",
                 true,
                 {{"1.0", -100}, {"", 1}}}),
    [](const ::testing::TestParamInfo<ReadCase>& test) { return test.param.name; });

// None of these opens leaves a document behind, so commit has nothing to write and the registry
// stays empty.
TEST_F(InstallerRegistryFile, OpenFailures) {
    EXPECT_FALSE(registry.open(""));
    EXPECT_FALSE(registry.open(dir.file("missing.cfg")));
    EXPECT_FALSE(open("<plugin><versions>"));
    EXPECT_FALSE(registry.commit());  // no document was ever read
    EXPECT_TRUE(registry.empty());
}

TEST_F(InstallerRegistryFile, OnlyEmptyCounterLeavesRegistryEmpty) {
    ASSERT_TRUE(open(plugin_cfg(version("id=\"1.0\"", ""))));
    EXPECT_TRUE(registry.empty());
    std::shared_ptr<RegistryItem> found;
    EXPECT_FALSE(registry.get_single_version(found));
}

// With two versions get_single_version fails and leaves found null. Deleting 2.0 brings the count
// to one, so the same call then succeeds.
TEST_F(InstallerRegistryFile, SingleVersionOnlyWithExactlyOne) {
    ASSERT_TRUE(open(plugin_cfg(version("id=\"1.0\"", "1") + version("id=\"2.0\"", "1"))));
    std::shared_ptr<RegistryItem> found;
    EXPECT_FALSE(registry.get_single_version(found));
    EXPECT_FALSE(found);
    ASSERT_TRUE(registry.del_version(item("2.0", "", 0)));
    ASSERT_TRUE(registry.get_single_version(found));
    EXPECT_EQ(found->id, "1.0");
}

// Changing the counter through the handed-out pointer reaches the file at commit, so get_version
// returns the registry's own item rather than a copy.
TEST_F(InstallerRegistryFile, HandedOutItemsAreTheRegistrysOwn) {
    ASSERT_TRUE(open(plugin_cfg(version("id=\"1.0\" src=\"s\"", "1"))));
    std::shared_ptr<RegistryItem> found;
    ASSERT_TRUE(registry.get_version("1.0", found));
    found->install_counter = 9;
    ASSERT_TRUE(registry.commit());
    EXPECT_NE(read_file(path).find("<installcounter>9</installcounter>"), std::string::npos);
}

// Adding an existing id replaces the item in memory, so src reads "new". Commit, though, rewrites
// only the counter in the existing element: the file keeps src="old" and gets counter 2.
TEST_F(InstallerRegistryFile, AddExistingChangesMemoryOnlyAndCommitKeepsOldSrc) {
    ASSERT_TRUE(open(plugin_cfg(version("id=\"1.0\" src=\"old\"", "1"))));
    ASSERT_TRUE(registry.add_version(item("1.0", "new", 2)));
    std::shared_ptr<RegistryItem> found;
    ASSERT_TRUE(registry.get_version("1.0", found));
    EXPECT_EQ(found->src, "new");
    ASSERT_TRUE(registry.commit());
    const std::string written = read_file(path);
    EXPECT_NE(written.find("src=\"old\""), std::string::npos);
    EXPECT_NE(written.find("<installcounter>2</installcounter>"), std::string::npos);
}

// Without a versions element there is no place for a new element, so add_version reports false;
// the item is still registered in memory with counter 1.
TEST_F(InstallerRegistryFile, AddWithoutVersionsElementIsFalseButRegistered) {
    ASSERT_TRUE(open("<plugin/>"));
    EXPECT_FALSE(registry.add_version(item("3.0", "c", 1)));
    EXPECT_EQ(counter_of("3.0"), 1);
}

// With no document opened, add_version fails even for a real item, and both calls refuse null.
TEST_F(InstallerRegistryFile, AddAndDelOnEmptyRegistryNeedADocument) {
    EXPECT_FALSE(registry.add_version(nullptr));
    EXPECT_FALSE(registry.add_version(item("3.0", "c", 1)));
    EXPECT_FALSE(registry.del_version(nullptr));
}

TEST_F(InstallerRegistryFile, DelOfMissingElementIsFalseAndUnregisters) {
    ASSERT_TRUE(open(plugin_cfg(version("id=\"1.0\"", "1") + version("id=\"2.0\"", "3"))));
    EXPECT_FALSE(registry.del_version(item("9.9", "", 0)));  // never registered
    // A second open replaces the document but keeps the entries: 2.0 has no element any more.
    ASSERT_TRUE(open(plugin_cfg(version("id=\"1.0\"", "1"))));
    // 2.0 is still registered from the first open but has no element in the new document.
    // del_version therefore returns false, yet it still drops the entry while 1.0 stays.
    EXPECT_FALSE(registry.del_version(item("2.0", "", 0)));
    std::shared_ptr<RegistryItem> found;
    EXPECT_FALSE(registry.get_version("2.0", found));
    EXPECT_TRUE(registry.get_version("1.0", found));
}

// The element written with ID in capitals is matched to item 1.0 and removed from the document.
// Rereading the committed file shows that only 2.0 remains.
TEST_F(InstallerRegistryFile, DelRemovesTheElementMatchedWithoutCase) {
    ASSERT_TRUE(open(plugin_cfg(version("ID=\"1.0\"", "1") + version("id=\"2.0\"", "1"))));
    ASSERT_TRUE(registry.del_version(item("1.0", "", 0)));
    ASSERT_TRUE(registry.commit());
    InstallerRegistry reread;
    ASSERT_TRUE(reread.open(path));
    std::shared_ptr<RegistryItem> found;
    EXPECT_FALSE(reread.get_version("1.0", found));
    EXPECT_TRUE(reread.get_version("2.0", found));
}

// Both elements with id 1.0 share the one surviving item, whose counter 5 comes from the later
// element. Commit writes 5 into each element, so no 2 remains.
TEST_F(InstallerRegistryFile, DuplicateIdsGetTheSurvivingCounterInBothElements) {
    ASSERT_TRUE(open(plugin_cfg(version("id=\"1.0\"", "2") + version("id=\"1.0\"", "5"))));
    ASSERT_TRUE(registry.commit());
    const std::string written = read_file(path);
    const size_t first = written.find("<installcounter>5</installcounter>");
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(written.find("<installcounter>5</installcounter>", first + 1), std::string::npos);
    EXPECT_EQ(written.find("<installcounter>2</installcounter>"), std::string::npos);
}

TEST_F(InstallerRegistryFile, UnregisteredCountersAreLeftAsTheyAre) {
    // A version whose counter was empty, and a counter whose first child is not text.
    ASSERT_TRUE(open(plugin_cfg(version("id=\"1.0\"", "") + version("id=\"2.0\"", "4") +
                                "<version id=\"3.0\"><installcounter><!--c-->6</installcounter>"
                                "</version>")));
    // Reading skips the leading comment and takes the 6 after it.
    EXPECT_EQ(counter_of("3.0"), 6);
    std::shared_ptr<RegistryItem> found;
    ASSERT_TRUE(registry.get_version("3.0", found));
    // Commit does not write 8 into the counter that starts with a comment, so the reread still
    // finds 6. The empty counter of 1.0 stays empty and unregistered, and 2.0 keeps 4.
    found->install_counter = 8;
    ASSERT_TRUE(registry.commit());
    InstallerRegistry reread;
    ASSERT_TRUE(reread.open(path));
    EXPECT_EQ(reread.get_version("1.0", found), false);
    ASSERT_TRUE(reread.get_version("2.0", found));
    EXPECT_EQ(found->install_counter, 4);
    ASSERT_TRUE(reread.get_version("3.0", found));
    EXPECT_EQ(found->install_counter, 6);
}

// Commit adds the XML declaration the input lacked and indents with tabs and newlines. It writes
// the parsed 1024 without its separator, and it gives the added version its own features block.
TEST_F(InstallerRegistryFile, CommitOutputIsByteExact) {
    ASSERT_TRUE(open("<plugin><versions>" + version("id=\"1.0\" src=\"a\"", "1,024") +
                     "</versions></plugin>"));
    ASSERT_TRUE(registry.add_version(item("2.0", "b", 3)));
    ASSERT_TRUE(registry.commit());
    EXPECT_EQ(read_file(path),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<plugin>\n"
              "\t<versions>\n"
              "\t\t<version id=\"1.0\" src=\"a\">\n"
              "\t\t\t<installcounter>1024</installcounter>\n"
              "\t\t\t<features>\n"
              "\t\t\t\t<feature>wsapi</feature>\n"
              "\t\t\t</features>\n"
              "\t\t</version>\n"
              "\t\t<version id=\"2.0\" src=\"b\">\n"
              "\t\t\t<installcounter>3</installcounter>\n"
              "\t\t\t<features>\n"
              "\t\t\t\t<feature>wsapi</feature>\n"
              "\t\t\t</features>\n"
              "\t\t</version>\n"
              "\t</versions>\n"
              "</plugin>\n");
}

}  // namespace
