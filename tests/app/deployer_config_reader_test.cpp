/*
 * Tests DeployerConfigReader against small XML configurations parsed in memory. For the files
 * section it checks how root, source and destination combine into key and destination, how each
 * attribute and executable child is read, and where an incomplete entry ends the list. For the
 * simple sections it checks ordering, duplicates and where reading stops, and that absent sections
 * empty the output. install_path is checked both present and missing.
 */
#include "deploy/deployer_config_reader.h"

#include <sstream>

#include <Poco/AutoPtr.h>
#include <Poco/Exception.h>
#include <Poco/Util/XMLConfiguration.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace qnsdk::installer {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;

// Parses with XMLConfiguration directly from the string, with no file and no depth filter
// involved.
Poco::AutoPtr<Poco::Util::XMLConfiguration> parse(const std::string& xml) {
    std::istringstream in(xml);
    return new Poco::Util::XMLConfiguration(in);
}

// Wraps the file entries in deployer, distribution and files, with the given root attribute; root
// may be empty to test that case.
std::string files_document(const std::string& root, const std::string& files) {
    return "<deployer><distribution><files root=\"" + root + "\">" + files +
           "</files></distribution></deployer>";
}

struct PathCase {
    std::string root;
    std::string source;
    std::string key;
    std::string destination_attribute;
    std::string destination;
};

class FilePathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(FilePathTest, KeyAndDestinationAreJoinedWithTheRoot) {
    const PathCase& c = GetParam();
    auto config =
        parse(files_document(c.root, "<file source=\"" + c.source + "\" destination=\"" +
                                         c.destination_attribute + "\" executable=\"\"/>"));
    FilesMap files;
    ASSERT_TRUE(DeployerConfigReader(*config).get_map_of_file_to_be_copied(files));
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files.begin()->first, c.key);
    EXPECT_EQ(files.begin()->second.destination, c.destination);
}

// The key is root plus source, with a slash added only when neither side brings one, so "pkg/" and
// "/a" give "pkg//a". A destination is prefixed with root only when root ends or the destination
// starts with a slash; "pkg" with "Library/x" stays "Library/x", while "/" with "Library/x" gives
// "/Library/x".
INSTANTIATE_TEST_SUITE_P(
    Table, FilePathTest,
    ::testing::Values(PathCase{"pkg", "a/b", "pkg/a/b", "Library/x", "Library/x"},
                      PathCase{"pkg/", "a", "pkg/a", "Library/x", "pkg/Library/x"},
                      PathCase{"pkg", "/a", "pkg/a", "/Library/x", "pkg/Library/x"},
                      PathCase{"pkg/", "/a", "pkg//a", "/Library/x", "pkg//Library/x"},
                      PathCase{"/", "a", "/a", "Library/x", "/Library/x"}));

// merge="Yes" and executable="x" both read as true, and "${HOME}" is kept as written. Executable
// children are collected only up to the first one without a path, so "never" is not read.
TEST(FilesReaderTest, ReadsEveryAttributeAndTheExecutableChildren) {
    auto config = parse(files_document(
        "/r",
        "<file source=\"s\" destination=\"/d\" upgrade_version=\"2\" version=\"1.5\" "
        "merge=\"Yes\" executable=\"x\"><executable path=\"bin/a\"/>"
        "<executable path=\"${HOME}/b\"/><executable/><executable path=\"never\"/></file>"));
    FilesMap files;
    ASSERT_TRUE(DeployerConfigReader(*config).get_map_of_file_to_be_copied(files));
    const DestinationFileInfo& info = files.at("/r/s");
    EXPECT_EQ(info.destination, "/r/d");
    EXPECT_EQ(info.upgrade_version, "2");
    EXPECT_EQ(info.version, "1.5");
    EXPECT_TRUE(info.merge);
    EXPECT_TRUE(info.executable);
    EXPECT_THAT(info.executables, ElementsAre("bin/a", "${HOME}/b"));
}

TEST(FilesReaderTest, ExecutableIsFalseOnlyWhenEmptyOrExactlyFalse) {
    // Only an empty value and the exact lower-case "false" give false; "False", "no" and "0" all
    // count as true.
    const std::pair<std::string, bool> cases[] = {{"", false},  {"false", false}, {"False", true},
                                                  {"no", true}, {"0", true},      {"1", true}};
    for (const auto& [value, expected] : cases) {
        auto config = parse(files_document(
            "r", "<file source=\"s\" destination=\"d\" executable=\"" + value + "\"/>"));
        FilesMap files;
        ASSERT_TRUE(DeployerConfigReader(*config).get_map_of_file_to_be_copied(files));
        EXPECT_EQ(files.at("r/s").executable, expected) << "executable=\"" << value << "\"";
    }
}

// "maybe" cannot be read as a boolean; the entry is still stored, with merge left false.
TEST(FilesReaderTest, MergeThatIsNoBooleanLeavesTheFieldFalse) {
    auto config = parse(files_document(
        "r", "<file source=\"s\" destination=\"d\" merge=\"maybe\" executable=\"\"/>"));
    FilesMap files;
    ASSERT_TRUE(DeployerConfigReader(*config).get_map_of_file_to_be_copied(files));
    EXPECT_FALSE(files.at("r/s").merge);
}

// The first entry lacks executable: it is stored with its destination and version, the list ends
// there so b is never read, and the call still returns true.
TEST(FilesReaderTest, MissingExecutableEndsTheListAfterStoringTheEntry) {
    auto config = parse(files_document("r",
                                       "<file source=\"a\" destination=\"da\" version=\"3\"/>"
                                       "<file source=\"b\" destination=\"db\" executable=\"\"/>"));
    FilesMap files;
    ASSERT_TRUE(DeployerConfigReader(*config).get_map_of_file_to_be_copied(files));
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files.at("r/a").destination, "da");
    EXPECT_EQ(files.at("r/a").version, "3");
}

// An entry without destination is stored with an empty destination that is not joined with the
// root, and reading stops at it.
TEST(FilesReaderTest, MissingDestinationEndsTheListWithAnEmptyDestination) {
    auto config = parse(files_document(
        "r", "<file source=\"a\"/><file source=\"b\" destination=\"db\" executable=\"\"/>"));
    FilesMap files;
    ASSERT_TRUE(DeployerConfigReader(*config).get_map_of_file_to_be_copied(files));
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files.at("r/a").destination, "");
}

// A second file with the same source updates the one entry: the later destination wins, the
// version set only by the first stays, and the executables accumulate in order.
TEST(FilesReaderTest, SameSourceSharesOneEntry) {
    auto config = parse(files_document(
        "r",
        "<file source=\"a\" destination=\"d1\" version=\"1\" executable=\"\">"
        "<executable path=\"p1\"/></file>"
        "<file source=\"a\" destination=\"d2\" executable=\"\"><executable path=\"p2\"/></file>"));
    FilesMap files;
    ASSERT_TRUE(DeployerConfigReader(*config).get_map_of_file_to_be_copied(files));
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files.at("r/a").destination, "d2");
    EXPECT_EQ(files.at("r/a").version, "1");
    EXPECT_THAT(files.at("r/a").executables, ElementsAre("p1", "p2"));
}

// A missing section and an empty root both give false.
TEST(FilesReaderTest, MissingOrEmptyRootGivesNoFiles) {
    for (const std::string& xml :
         {std::string("<deployer/>"), files_document("",
                                                     "<file source=\"a\" destination=\"d\" "
                                                     "executable=\"\"/>")}) {
        // The stale entry shows that the map is cleared rather than left as it was.
        FilesMap files{{"stale", {}}};
        EXPECT_FALSE(DeployerConfigReader(*parse(xml)).get_map_of_file_to_be_copied(files)) << xml;
        EXPECT_TRUE(files.empty());
    }
}

// The repeated source replaces the earlier destination, and the softlink without a source ends the
// list, so s3 is not read; the result is still true.
TEST(SimpleListReaderTest, SoftlinksStopAtTheFirstIncompleteElement) {
    auto config = parse(
        "<d><softlinks><softlink source=\"s1\" destination=\"d1\"/>"
        "<softlink source=\"s1\" destination=\"d1b\"/><softlink destination=\"d2\"/>"
        "<softlink source=\"s3\" destination=\"d3\"/></softlinks></d>");
    SoftLinkMap links;
    EXPECT_TRUE(DeployerConfigReader(*config).get_softlink_pairs(links));
    EXPECT_THAT(links, ElementsAre(Pair("s1", "d1b")));
}

// Daemons form a list that keeps order and repeats; agents are keyed by name, so the later path
// replaces the earlier one.
TEST(SimpleListReaderTest, DaemonsKeepOrderAndDuplicatesAgentsReplace) {
    auto config = parse(
        "<d><launch_daemons><launch_daemon name=\"b\" path=\"/p1\"/>"
        "<launch_daemon name=\"a\" path=\"/p2\"/><launch_daemon name=\"b\" path=\"/p1\"/>"
        "</launch_daemons><launch_agents><launch_agent name=\"x\" path=\"/1\"/>"
        "<launch_agent name=\"x\" path=\"/2\"/></launch_agents>"
        "<executables><executable filename=\"e1\"/><executable filename=\"e2\"/></executables>"
        "</d>");
    DeployerConfigReader reader(*config);
    DaemonList daemons;
    AgentMap agents;
    ExecutableList executables;
    EXPECT_TRUE(reader.get_daemons_to_launch(daemons));
    EXPECT_TRUE(reader.get_agents_to_launch(agents));
    EXPECT_TRUE(reader.get_executable_file_names(executables));
    EXPECT_THAT(daemons, ElementsAre(Pair("b", "/p1"), Pair("a", "/p2"), Pair("b", "/p1")));
    EXPECT_THAT(agents, ElementsAre(Pair("x", "/2")));
    EXPECT_THAT(executables, ElementsAre("e1", "e2"));
}

// Each reader returns false for a missing section and clears whatever its output held;
// install_path comes from its own element.
TEST(SimpleListReaderTest, AbsentSectionsEmptyWhatWasThere) {
    auto config = parse("<d><install_path>/opt/x</install_path></d>");
    DeployerConfigReader reader(*config);
    SoftLinkMap links{{"a", "b"}};
    AgentMap agents{{"a", "b"}};
    DaemonList daemons{{"a", "b"}};
    ExecutableList executables{"a"};
    EXPECT_FALSE(reader.get_softlink_pairs(links));
    EXPECT_FALSE(reader.get_agents_to_launch(agents));
    EXPECT_FALSE(reader.get_daemons_to_launch(daemons));
    EXPECT_FALSE(reader.get_executable_file_names(executables));
    EXPECT_TRUE(links.empty() && agents.empty() && daemons.empty() && executables.empty());
    EXPECT_EQ(reader._get_install_path(), "/opt/x");
}

// A missing install_path raises NotFoundException instead of giving an empty path.
TEST(SimpleListReaderTest, MissingInstallPathThrows) {
    EXPECT_THROW(DeployerConfigReader(*parse("<d/>"))._get_install_path(), Poco::NotFoundException);
}

}  // namespace
}  // namespace qnsdk::installer
