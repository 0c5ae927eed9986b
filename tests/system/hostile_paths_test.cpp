#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "hostile_names.h"
#include "interpreter_fixture.h"
#include "private_root.h"
#include "stand_ins.h"
#include "system/commands_interpreter.h"
#include "system/console_user.h"

namespace {

namespace fs = std::filesystem;
using qn::test::hostile_names;
using qn::test::read_file;
using qn::test::write_file;
using qnsdk::installer::CommandsInterpreter;

constexpr const char kConfig[] =
    "<root><config><data_source appid=\"P\" priority=\"0\">p</data_source></config></root>";
constexpr const char kInstalledConfig[] =
    "<root><config><data_source appid=\"I\" priority=\"4\">i</data_source></config></root>";
constexpr const char kMergedEntry[] = "<data_source appid=\"I\" priority=\"1\">i</data_source>";

class HostilePathsTest : public qn::test::InterpreterTest {
protected:
    void SetUp() override {
        InterpreterTest::SetUp();
        // Set before any call, since an injected command touches whatever file $QN_CANARY names.
        setenv("QN_CANARY", canary_.c_str(), 1);
        write_file(session_, "ACTIVE_UID=0\n");
        qnsdk::installer::set_console_session_record(session_);
    }
    void TearDown() override {
        EXPECT_FALSE(fs::exists(canary_)) << "an injected command ran";
        unsetenv("QN_CANARY");
        qnsdk::installer::set_console_session_record("");
        InterpreterTest::TearDown();
    }

    // One folder per hostile name, holding a property list of the same name.
    qnsdk::installer::DaemonList daemons() {
        qnsdk::installer::DaemonList list;
        for (const auto& name : hostile_names()) {
            // Each name serves as both folder and file name, so every path carries it twice.
            write_file(dir_.file("services/" + name + "/" + name + ".plist"), "<plist/>");
            // A DaemonList entry pairs the property list's file name with its folder; the tests
            // later join them as folder + "/" + name.
            list.emplace_back(name + ".plist", dir_.file("services/" + name));
        }
        return list;
    }

    qn::test::StandIns stand_ins_;
    std::string canary_ = dir_.file("canary");
    std::string session_ = dir_.file("seat0");
};

TEST_F(HostilePathsTest, FilesAreCopiedMergedAndMadeExecutable) {
    const std::string package = dir_.file("package");
    const std::string install = dir_.file("install");
    qnsdk::installer::FilesMap files;
    for (const auto& name : hostile_names()) {
        write_file(package + "/" + name + "/" + name + ".xml", kConfig);
        write_file(install + "/" + name + "/" + name + ".xml", kInstalledConfig);
        write_file(package + "/" + name + "/" + name + ".tool", "#!/bin/sh\n");
        // Keys are source paths relative to package. With merge set, the result must hold the
        // installed entry renumbered to priority 1, after the package's priority 0 entry, which is
        // kMergedEntry.
        auto& config = files[name + "/" + name + ".xml"];
        config.destination = name + "/" + name + ".xml";
        config.merge = true;
        auto& tool = files[name + "/" + name + ".tool"];
        tool.destination = name + "/" + name + ".tool";
        // executables holds absolute installed paths, each of which must end up with mode 0755.
        tool.executables = {install + "/" + name + "/" + name + ".tool"};
    }
    ASSERT_TRUE(CommandsInterpreter::copy_files(files, package, install, nullptr));
    for (const auto& name : hostile_names()) {
        const std::string merged = read_file(install + "/" + name + "/" + name + ".xml");
        EXPECT_NE(merged.find(kMergedEntry), std::string::npos) << name;
        struct stat info;
        ASSERT_EQ(stat((install + "/" + name + "/" + name + ".tool").c_str(), &info), 0) << name;
        EXPECT_EQ(info.st_mode & 0777, 0755u) << name;
    }
    // No error event may be written for any of the names.
    EXPECT_TRUE(events().empty());
}

TEST_F(HostilePathsTest, LinksCarryTheirTextsLiterally) {
    qnsdk::installer::SoftLinkMap links;
    for (const auto& name : hostile_names()) {
        // The map key is the link text and the value is the link's own path. The text names
        // nothing that exists, so read_symlink must return it byte for byte.
        links[name + " text"] = dir_.file(name);
    }
    ASSERT_TRUE(CommandsInterpreter::create_soft_links(links));
    for (const auto& [text, path] : links) {
        EXPECT_EQ(fs::read_symlink(path).string(), text);
    }
}

TEST_F(HostilePathsTest, ServicesGetExactlyOneLiteralPathArgument) {
    const auto list = daemons();
    ASSERT_TRUE(CommandsInterpreter::launchd_for_daemons_map(list, true));
    // AgentMap orders its entries by key, so expected_agents is built from the map rather than the
    // list to match the call order.
    qnsdk::installer::AgentMap agents(list.begin(), list.end());
    ASSERT_TRUE(CommandsInterpreter::launchd_for_agents_map(agents, true));

    std::vector<std::string> daemon_paths;
    std::vector<std::string> agent_paths;
    for (const auto& call : stand_ins_.calls()) {
        auto& paths = call.tool == "osascript" ? daemon_paths : agent_paths;
        ASSERT_TRUE(call.tool == "osascript" || call.tool == "sudo") << call.tool;
        // A daemon reaches osascript as /bin/launchctl, verb, option and path (4 arguments). An
        // agent reaches sudo with 7 arguments ending in the path. A name split into several
        // arguments would change the count.
        ASSERT_EQ(call.arguments.size(), call.tool == "osascript" ? 4u : 7u);
        paths.push_back(call.arguments.back());
    }
    std::vector<std::string> expected_daemons;
    for (const auto& [name, folder] : list) {
        expected_daemons.push_back(folder + "/" + name);
    }
    std::vector<std::string> expected_agents;
    for (const auto& [name, folder] : agents) {
        expected_agents.push_back(folder + "/" + name);
    }
    EXPECT_EQ(daemon_paths, expected_daemons);
    EXPECT_EQ(agent_paths, expected_agents);
}

TEST_F(HostilePathsTest, LoadedDaemonsAreChownedLiterally) {
    if (!qn::test::private_root_available()) {
        GTEST_SKIP() << "needs root for a private mount namespace";
    }
    EXPECT_EQ(qn::test::run_in_private_root([this] {
                  fs::create_directories("/Library/Application Support/Quillon");
                  fs::copy_file(qn::test::StandIns::folder() + "/chown", "/usr/sbin/chown");
                  const auto list = daemons();
                  if (!CommandsInterpreter::launchd_for_daemons_map(list, true)) {
                      return std::string("load failed");
                  }
                  auto expected = list.begin();
                  // Walks the chown calls in order, pairing each with the next daemon of the list
                  // and skipping other tools. The lambda returns an empty string on success and a
                  // message otherwise.
                  for (const auto& call : stand_ins_.calls()) {
                      if (call.tool != "chown") {
                          continue;
                      }
                      const std::vector<std::string> arguments{
                          "root:wheel", expected->second + "/" + expected->first};
                      if (call.arguments != arguments) {
                          return "unexpected chown arguments for " + expected->first;
                      }
                      ++expected;
                  }
                  return expected == list.end() ? std::string() : std::string("chown missing");
              }),
              "");
}

}  // namespace
