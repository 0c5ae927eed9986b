// The helper killed while it merges the machine's plugin.cfg: whatever moment the kill hits,
// the registry on disk is the old one or the merged one, whole and readable. The moment
// between writing the merged file and renaming it cannot be hit from outside on purpose, so
// the helper is killed a bounded number of times at random points of a reinstall, half of them
// shortly after the last service start, right before the merge.
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fault_matrix_fixture.h"
#include "support/temp_dir.h"

namespace qn::e2e {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kKills = 12;
// How often the killer looks for the helper and for the stand-ins' record.
constexpr auto kPollInterval = std::chrono::microseconds(200);
// The merge follows the last service start within milliseconds; the kills spread over it.
constexpr int kMaxDelayAfterStartMicros = 20000;

std::string read_link(const std::string& path) {
    char buffer[PATH_MAX] = {};
    const ssize_t length = readlink(path.c_str(), buffer, sizeof buffer - 1);
    return length > 0 ? std::string(buffer, size_t(length)) : "";
}

// What /proc shows as the helper's executable: the build path with every link resolved.
const std::string& helper_executable() {
    static const std::string path = std::filesystem::canonical(qn::test::helper_binary()).string();
    return path;
}

// The helper process started with this configuration; 0 when there is none (yet).
pid_t find_helper(const std::string& config_option) {
    DIR* proc = opendir("/proc");
    pid_t found = 0;
    for (dirent* entry = proc ? readdir(proc) : nullptr; entry && !found; entry = readdir(proc)) {
        const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
        const std::string folder = std::string("/proc/") + entry->d_name;
        if (pid <= 0 || read_link(folder + "/exe") != helper_executable()) {
            continue;
        }
        const std::string command_line = qn::test::read_file(folder + "/cmdline");
        if (command_line.find(config_option) != std::string::npos) {
            found = pid;
        }
    }
    if (proc) {
        closedir(proc);
    }
    return found;
}

class RegistryCommitKillTest : public FaultMatrixTest {
protected:
    std::string zip_;
    std::string config_;

    void prepare_reinstall() {
        zip_ = make_package_zip(package_options(kMatrixVersion), "package");
        config_ = write_matrix_config(zip_);
    }

    // Runs the helper and kills it when `moment` returns; answers whether it was killed.
    bool run_and_kill(const std::function<void(pid_t)>& moment) {
        qn::test::write_file(sandbox_.record_file(), "");
        std::thread helper([&] { run_matrix_helper(config_); });
        const std::string option = "--config=" + config_;
        pid_t pid = 0;
        const auto started = Clock::now();
        while (!(pid = find_helper(option)) && Clock::now() - started < std::chrono::seconds(30)) {
            std::this_thread::sleep_for(kPollInterval);
        }
        if (pid) {
            moment(pid);
            // Only while the id still names the helper: it may have ended meanwhile.
            if (read_link("/proc/" + std::to_string(pid) + "/exe") == helper_executable()) {
                kill(pid, SIGKILL);
            }
        }
        helper.join();
        return pid != 0;
    }

    // Waits until the stand-ins recorded the agent's start (the last step before the merge),
    // or the helper is gone.
    void wait_for_agent_start(pid_t pid) const {
        while (kill(pid, 0) == 0 && !agent_started()) {
            std::this_thread::sleep_for(kPollInterval);
        }
    }
    bool agent_started() const {
        for (const auto& call : sandbox_.standin_calls()) {
            if (call.name == "sudo" &&
                std::find(call.args.begin(), call.args.end(), "load") != call.args.end()) {
                return true;
            }
        }
        return false;
    }
};

TEST_F(RegistryCommitKillTest, RegistryIsAlwaysTheOldOrTheMergedOne) {
    prepare_reinstall();
    const auto reference_start = Clock::now();
    auto reference = run_matrix_helper(config_);
    const auto reference_time = Clock::now() - reference_start;
    ASSERT_THAT(reference.event_lines(), ::testing::Contains(kInstalled)) << reference.out;
    const std::string merged = qn::test::read_file(plugin_cfg());
    ASSERT_NE(merged, machine_registry());
    EXPECT_EQ(registered_versions(plugin_cfg()),
              (std::map<std::string, int>{{"0.9.0", 2}, {"1.0.0", 5}}));

    std::mt19937 random(std::random_device{}());
    const auto whole_run = std::chrono::duration_cast<std::chrono::microseconds>(reference_time);
    std::uniform_int_distribution<long> anywhere(0, whole_run.count());
    std::uniform_int_distribution<int> after_start(0, kMaxDelayAfterStartMicros);
    int left_merged = 0;
    for (int kill_number = 0; kill_number < kKills; ++kill_number) {
        qn::test::write_file(plugin_cfg(), machine_registry());
        const bool near_merge = kill_number % 2 == 1;
        ASSERT_TRUE(run_and_kill([&](pid_t pid) {
            if (near_merge) {
                wait_for_agent_start(pid);
                std::this_thread::sleep_for(std::chrono::microseconds(after_start(random)));
            } else {
                std::this_thread::sleep_for(std::chrono::microseconds(anywhere(random)));
            }
        }));
        const std::string after = qn::test::read_file(plugin_cfg());
        EXPECT_TRUE(after == machine_registry() || after == merged)
            << "kill " << kill_number << " left:\n"
            << after;
        EXPECT_NO_THROW(registered_versions(plugin_cfg())) << "kill " << kill_number;
        left_merged += after == merged ? 1 : 0;
    }
    // Where the kills fell, for whoever wonders whether they reach the merge at all.
    RecordProperty("kills_after_the_merge", left_merged);
}

}  // namespace
}  // namespace qn::e2e
