/*
 * Tests get_merged_file, which writes the package config, merged with entries from the installed
 * config, to an output file named here with quotes and a blank. It returns false when either input
 * cannot be parsed or the output cannot be written.
 */
#include <gtest/gtest.h>

#include "interpreter_fixture.h"
#include "system/commands_interpreter.h"

namespace {

using qn::test::read_file;
using qn::test::write_file;
using qnsdk::installer::CommandsInterpreter;

class MergeTest : public qn::test::InterpreterTest {
protected:
    bool merge(const std::string& package, const std::string& installed) {
        write_file(dir_.file("package.xml"), package);
        write_file(dir_.file("installed.xml"), installed);
        return CommandsInterpreter::get_merged_file(Poco::File(dir_.file("package.xml")),
                                                    Poco::File(dir_.file("installed.xml")),
                                                    Poco::File(dir_.file("out \"merged\".xml")));
    }
    std::string merged() const { return read_file(dir_.file("out \"merged\".xml")); }
};

// Package entries stay as written. An installed entry is appended only if it has an appid (AppId
// and Priority count too) that the package lacks, so A and the id-less entry are dropped. Appended
// entries are numbered after the package's entries (B gets 2, C gets 3). They lose child elements
// but keep their text and other attributes. Output uses four-space indents and a blank line after
// every line.
TEST_F(MergeTest, CarriesOverOnlyInstalledEntriesWithPrioritiesAfterThePackages) {
    ASSERT_TRUE(merge(
        "<root><config>"
        "<data_source appid=\"A\" priority=\"0\">pa</data_source>"
        "<data_source appid=\"Z\" priority=\"1\">pz</data_source>"
        "</config></root>",
        "<root><config>"
        "<data_source appid=\"A\" priority=\"7\">ia</data_source>"
        "<data_source appid=\"B\" priority=\"8\" kind=\"x\">ib<sub>dropped</sub></data_source>"
        "<data_source AppId=\"C\" Priority=\"9\">ic</data_source>"
        "<data_source name=\"no id\">in</data_source>"
        "</config></root>"));
    EXPECT_EQ(merged(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n"
              "<root>\n\n"
              "    <config>\n\n"
              "        <data_source appid=\"A\" priority=\"0\">pa</data_source>\n\n"
              "        <data_source appid=\"Z\" priority=\"1\">pz</data_source>\n\n"
              "        <data_source appid=\"B\" kind=\"x\" priority=\"2\">ib</data_source>\n\n"
              "        <data_source appid=\"C\" priority=\"3\">ic</data_source>\n\n"
              "    </config>\n\n"
              "</root>\n\n");
}

TEST_F(MergeTest, PackageWithoutConfigReceivesNothing) {
    // Without a config element in the package there is nowhere to place installed entries, so none
    // appear.
    ASSERT_TRUE(merge("<root><other/></root>",
                      "<root><config><data_source appid=\"B\">ib</data_source></config></root>"));
    EXPECT_EQ(merged().find("data_source"), std::string::npos) << merged();
}

TEST_F(MergeTest, FailsOnUnreadableDocuments) {
    // An unfinished package document, or an installed file that is not XML, makes the merge fail.
    EXPECT_FALSE(merge("<root><config>", "<root/>"));
    EXPECT_FALSE(merge("<root/>", "not xml"));
    EXPECT_FALSE(CommandsInterpreter::get_merged_file(Poco::File(dir_.file("package.xml")),
                                                      Poco::File(dir_.file("installed.xml")),
                                                      Poco::File(dir_.file("no/such/dir/out"))));
}

}  // namespace
