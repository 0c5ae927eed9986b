// The helper's log file lives in the fixed log folder; these runs see a private, empty /var/cache
// (a tmpfs in their own mount namespace), so the host's folder is never touched.
#include <unistd.h>

#include <regex>
#include <sstream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace {

using ::testing::HasSubstr;

// What the script prints when there is no log file.
constexpr const char kNoLogFile[] = "NO_LOG_FILE";

// $1 helper, $2 configuration, $3 "yes" to create the switch file. Prints the log file.
constexpr const char kScript[] = R"(set -e
mount -t tmpfs tmpfs /var/cache
mkdir -p /var/cache/Quillon/Logs
if [ "$3" = yes ]; then : > /var/cache/Quillon/Logs/quillon-deployer.properties; fi
"$1" --appid=a --userid=u --appver=1 "--config=$2" > /dev/null 2>&1 || true
cat /var/cache/Quillon/Logs/quillon-snt-service-setup.log 2> /dev/null || echo NO_LOG_FILE
)";

class LogFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0) {
            GTEST_SKIP() << "needs root for a private mount namespace";
        }
        qn::test::write_file(config_,
                             "<deployer><primary_ip_route>127.0.0.1</primary_ip_route>"
                             "<install_path>/nonexistent</install_path></deployer>");
    }

    std::string run_with_switch(bool switch_file) {
        auto result = qn::test::run_process(
            "unshare", {"-m", "--propagation", "private", "sh", "-c", kScript, "sh",
                        qn::test::helper_binary(), config_, switch_file ? "yes" : "no"});
        EXPECT_EQ(result.exit_status, 0) << result.err;
        return result.out;
    }

    qn::test::TempDir dir_;
    std::string config_ = dir_.file("deployer.xml");
};

TEST_F(LogFileTest, SwitchFileTurnsTheLogFileOnWithThePattern) {
    const std::string log = run_with_switch(true);
    EXPECT_THAT(log, HasSubstr("Installer: Started loading configuration from file: " + config_));
    EXPECT_THAT(log, HasSubstr("Installer: event.status[1]:stopped.\n"));
    const std::regex line_pattern(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d Installer: .*)");
    std::istringstream lines(log);
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
        EXPECT_TRUE(std::regex_match(line, line_pattern)) << line;
    }
    EXPECT_GT(count, 2);
}

TEST_F(LogFileTest, NoSwitchFileNoLogFile) {
    EXPECT_EQ(run_with_switch(false), std::string(kNoLogFile) + "\n");
}

}  // namespace
