// Runs the real helper in restart or uninstall mode inside a private copy of the root, on a
// machine that carries an installed product: one daemon, one agent, a link, the three privileged
// helpers, the application bundle, the preference pane and the user's support folder, next to
// things of other products that must survive. The helper's remote log goes to the development
// server, so tests can read what the helper logged.
#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

#include <Poco/JSON/Object.h>
#include <gtest/gtest.h>

#include "support/helper_sandbox.h"
#include "support/update_server.h"

namespace qn::test {

constexpr const char kDaemonPlist[] = "/Library/LaunchDaemons/com.quillon.snt.daemon.plist";
constexpr const char kAgentPlist[] = "/Library/LaunchAgents/com.quillon.snt.agent.plist";
constexpr const char kStartingLine[] = "event.status[0]:starting...";
constexpr const char kStoppedLine[] = "event.status[1]:stopped.";

// The product's paths outside its install path, every one removed with the product.
std::vector<std::string> product_machine_paths();
// Where the helper finds the user's support folder when HOME is set.
std::string user_support_folder();
// Paths of other products beside the product's own; nothing may remove them.
std::vector<std::string> bystander_paths();

// Stand-in calls as "name arguments...", the form the expectations are written in.
std::string daemon_command(const std::string& verb, const std::string& plist = kDaemonPlist);
std::string agent_command(const std::string& verb);

// Names parameterized tests after their case's name.
template <class Case>
std::string case_name(const ::testing::TestParamInfo<Case>& param_info) {
    return param_info.param.name;
}

// (version id, install counter) pairs of plugin.cfg.
using RegistryVersions = std::vector<std::pair<std::string, int>>;

class RestartUninstallFixture : public ::testing::Test {
protected:
    RestartUninstallFixture();
    void SetUp() override;

    std::string install_path() const { return sandbox_.file("product"); }
    std::string registry_path() const;
    std::string version_folder(const std::string& id) const;

    // Writes plugin.cfg and a folder for each version into the install path.
    void install_versions(const RegistryVersions& versions);
    // What plugin.cfg registers now: version id to the text of its install counter.
    std::map<std::string, std::string> registered_versions() const;

    // Runs the helper with --config, --appid, --userid and --appver=app_version before
    // mode_args. The product is laid down first; options add to that (prepare, inspect, env).
    ProcessResult run_helper(const std::vector<std::string>& mode_args, SandboxOptions options = {},
                             const std::string& app_version = "1.0");

    // Paths present after the run, among the product's and the bystanders'.
    static std::set<std::string> present_paths(const ProcessResult& result);
    // Lines the inspect commands printed after the run.
    static std::vector<std::string> inspect_lines(const ProcessResult& result);
    std::vector<std::string> standin_commands() const;

    // The one remote log the run posted; null (and a test failure) when there is not exactly one.
    Poco::JSON::Object::Ptr posted_log() const;
    // True when a line of the posted log ends with the text.
    bool logged(const std::string& text) const;

    HelperSandbox sandbox_;
    UpdateServer server_;
};

}  // namespace qn::test
