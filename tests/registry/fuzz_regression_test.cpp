// Inputs the fuzz targets found faults with, kept so that the faults stay fixed.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "registry/installer_registry.h"
#include "registry/updater_registry.h"
#include "support/temp_dir.h"

namespace {

using qn::test::read_file;
using qn::test::TempDir;
using qn::test::write_file;
using qnsdk::installer::InstallerRegistry;
using qnsdk::installer::RegistryItem;
using qnsdk::installer::UpdaterRegistry;

struct CounterCase {
    const char* name;
    std::string counter_content;  // everything between <installcounter> and </installcounter>
    int32_t counter;              // what every open reads
};

class InstallerRegistryRoundTrip : public ::testing::TestWithParam<CounterCase> {
protected:
    // Opens the file, reports the counter of version 1.0 and commits.
    int32_t open_and_commit() {
        InstallerRegistry registry;
        EXPECT_TRUE(registry.open(path));
        std::shared_ptr<RegistryItem> found;
        const int32_t counter = registry.get_version("1.0", found) ? found->install_counter : -100;
        EXPECT_TRUE(registry.commit());
        return counter;
    }

    TempDir dir;
    std::string path = dir.file("plugin.cfg");
};

// Pretty printing puts white space before a comment in a counter; writing the counter into that
// white space turned "6" into "66" at the next open, and grew it at every commit after. It also
// puts white space after an element a counter holds, which made the committed file unreadable.
TEST_P(InstallerRegistryRoundTrip, CommitsNeverChangeTheCounterTheNextOpenReads) {
    const CounterCase& c = GetParam();
    write_file(path,
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plugin><versions>"
               "<version id=\"1.0\"><installcounter>" +
                   c.counter_content + "</installcounter></version></versions></plugin>");
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(read_file(path));
        EXPECT_EQ(open_and_commit(), c.counter);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, InstallerRegistryRoundTrip,
                         ::testing::Values(CounterCase{"CommentFirst", "<!--c-->6", 6},
                                           CounterCase{"CommentBetweenDigits", "1<!--c-->2", 12},
                                           CounterCase{"TextAroundAnElement", "5<sub/>3", 53},
                                           CounterCase{"TextBeforeAnElement", "1<i/>", 1},
                                           CounterCase{"PlainText", "4", 4}),
                         [](const ::testing::TestParamInfo<CounterCase>& test) {
                             return test.param.name;
                         });

std::string nested(const std::string& root, int depth) {
    std::string open;
    std::string close;
    for (int level = 0; level < depth; ++level) {
        open += "<a>";
        close += "</a>";
    }
    return "<" + root + ">" + open + close + "</" + root + ">";
}

// Releasing a registry document nested a million levels deep overflowed the stack: such a file
// now fails to open like any other malformed one.
TEST(RegistryDepth, FilesNestedTooDeeplyDoNotOpen) {
    constexpr int kDepth = 1000000;
    TempDir dir;
    const std::string plugin_cfg = dir.file("plugin.cfg");
    write_file(plugin_cfg, nested("plugin", kDepth));
    InstallerRegistry installer;
    EXPECT_FALSE(installer.open(plugin_cfg));
    EXPECT_FALSE(installer.commit());

    const std::string manifest = dir.file("upgrade.manifest.xml");
    write_file(manifest, nested("config", kDepth));
    UpdaterRegistry updater;
    EXPECT_FALSE(updater.open(manifest));
    EXPECT_FALSE(updater.commit());
}

}  // namespace
