// Inputs the fuzz targets found faults with, kept so that the faults stay fixed.
#include <Poco/File.h>
#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.h"
#include "system/commands_interpreter.h"

namespace {

using qn::test::TempDir;
using qn::test::write_file;
using qnsdk::installer::CommandsInterpreter;

const char kConfig[] = "<root><config><data_source appid=\"A\">a</data_source></config></root>";

std::string deeply_nested() {
    constexpr int kDepth = 1000000;
    std::string open;
    std::string close;
    for (int level = 0; level < kDepth; ++level) {
        open += "<a>";
        close += "</a>";
    }
    return "<root><config/>" + open + close + "</root>";
}

struct MergeCase {
    const char* name;
    std::string package;
    std::string installed;
};

class MergeDepth : public ::testing::TestWithParam<MergeCase> {};

// Releasing a document nested a million levels deep overflowed the stack: either file now fails
// the merge like any other malformed one, and no merged file is written.
TEST_P(MergeDepth, FilesNestedTooDeeplyFailTheMerge) {
    const MergeCase& c = GetParam();
    TempDir dir;
    write_file(dir.file("package.xml"), c.package);
    write_file(dir.file("installed.xml"), c.installed);
    const Poco::File output(dir.file("merged.xml"));
    EXPECT_FALSE(CommandsInterpreter::get_merged_file(
        Poco::File(dir.file("package.xml")), Poco::File(dir.file("installed.xml")), output));
    EXPECT_FALSE(output.exists());
}

INSTANTIATE_TEST_SUITE_P(Table, MergeDepth,
                         ::testing::Values(MergeCase{"Package", deeply_nested(), kConfig},
                                           MergeCase{"Installed", kConfig, deeply_nested()}),
                         [](const ::testing::TestParamInfo<MergeCase>& test) {
                             return test.param.name;
                         });

}  // namespace
