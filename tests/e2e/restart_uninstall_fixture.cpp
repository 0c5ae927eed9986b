#include "restart_uninstall_fixture.h"

#include <unistd.h>

#include <algorithm>
#include <sstream>

#include <Poco/AutoPtr.h>
#include <Poco/DOM/DOMParser.h>
#include <Poco/DOM/Document.h>
#include <Poco/DOM/Element.h>
#include <Poco/DOM/NodeList.h>
#include <Poco/JSON/Parser.h>

#include "support/deployer_xml.h"

namespace qn::test {
namespace {

// Every run gets this as HOME unless its options unset HOME; the user support folder and one
// bystander folder sit under it.
constexpr const char kUserHome[] = "/Users/console";
constexpr const char kLinkPath[] = "/usr/local/bin/sentrel";
// The link's target inside the install path; the link is only removed while its target exists.
constexpr const char kLinkTarget[] = "Sentrel/bin/sentrel";
// report_present prints this prefix and present_paths strips it, so the two must stay the same
// text.
constexpr const char kPresentPrefix[] = "present ";
// present_paths only reads stderr after the last occurrence of this text.
constexpr const char kInspectMarker[] = "--- inspect ---";

// Each label adds two product paths: a LaunchDaemons plist and a PrivilegedHelperTools file.
const std::vector<std::string> kHelperLabels = {
    "com.quillon.vm-detector-microservice",
    "com.quillon.process-scanner-microservice",
    "com.quillon.internal-updater-microservice",
};

UpdateServerConfig plain_http() {
    UpdateServerConfig config;
    config.https = false;
    return config;
}

// Single quotes keep paths with spaces, such as "Application Support", as one shell word and stop
// the shell from expanding them.
std::string quoted(const std::string& path) {
    return "'" + path + "'";
}

enum class PathKind { kFile, kFolder, kLink };

struct MachinePath {
    std::string path;
    PathKind kind;
};

// Twelve entries: the link, the two plists, two paths for each of the three helper labels, then
// three folders.
std::vector<MachinePath> product_layout() {
    std::vector<MachinePath> layout = {{kLinkPath, PathKind::kLink},
                                       {kDaemonPlist, PathKind::kFile},
                                       {kAgentPlist, PathKind::kFile}};
    for (const std::string& label : kHelperLabels) {
        layout.push_back({"/Library/LaunchDaemons/" + label + ".plist", PathKind::kFile});
        layout.push_back({"/Library/PrivilegedHelperTools/" + label, PathKind::kFile});
    }
    layout.insert(layout.end(), {{user_support_folder(), PathKind::kFolder},
                                 {"/Applications/Sentrel.app", PathKind::kFolder},
                                 {"/Library/PreferencePanes/Sentrel.prefPane", PathKind::kFolder}});
    return layout;
}

// Another product's paths in the same folders; they are created and reported like the product's
// own, so a test can see whether a run touched them.
std::vector<MachinePath> bystander_layout() {
    return {{"/Library/LaunchDaemons/com.example.other.plist", PathKind::kFile},
            {"/Library/LaunchAgents/com.example.other.plist", PathKind::kFile},
            {"/Library/PrivilegedHelperTools/com.example.other", PathKind::kFile},
            {"/Applications/Other.app", PathKind::kFolder},
            {"/Library/PreferencePanes/Other.prefPane", PathKind::kFolder},
            {std::string(kUserHome) + "/Library/Application Support/Other", PathKind::kFolder}};
}

// The product's entries come first, then the bystanders; this is the order of both creation and
// reporting.
std::vector<MachinePath> machine_layout() {
    std::vector<MachinePath> layout = product_layout();
    const std::vector<MachinePath> bystanders = bystander_layout();
    layout.insert(layout.end(), bystanders.begin(), bystanders.end());
    return layout;
}

std::vector<std::string> paths_of(const std::vector<MachinePath>& layout) {
    std::vector<std::string> paths;
    for (const MachinePath& entry : layout) {
        paths.push_back(entry.path);
    }
    return paths;
}

// A folder gets a Contents child, so it is never empty. A link or a file first creates its parent.
// For example, with install path /opt/x the link becomes: mkdir -p "$(dirname
// '/usr/local/bin/sentrel')"; ln -s '/opt/x/Sentrel/bin/sentrel' '/usr/local/bin/sentrel'.
std::string create_command(const MachinePath& entry, const std::string& install_path) {
    const std::string parent = "mkdir -p \"$(dirname " + quoted(entry.path) + ")\"; ";
    switch (entry.kind) {
        case PathKind::kFolder:
            return "mkdir -p " + quoted(entry.path + "/Contents");
        case PathKind::kLink:
            return parent + "ln -s " + quoted(install_path + "/" + kLinkTarget) + " " +
                   quoted(entry.path);
        case PathKind::kFile:
            break;
    }
    return parent + "touch " + quoted(entry.path);
}

// Shell commands creating the machine's state; a failure ends the run before the helper starts.
std::string lay_down_machine(const std::string& install_path) {
    std::string script;
    for (const MachinePath& entry : machine_layout()) {
        script += create_command(entry, install_path) + " || exit 97\n";
    }
    return script;
}

// Shell commands printing "present <path>" for each watched path that is still there.
std::string report_present(const std::string& install_path) {
    std::string script;
    std::vector<std::string> paths = paths_of(machine_layout());
    // The install path is watched too, so its removal shows up as a missing "present" line.
    paths.push_back(install_path);
    for (const std::string& path : paths) {
        // -e follows a link, so -L is tested as well; otherwise a link whose target is gone would
        // not be reported.
        script += "{ [ -e " + quoted(path) + " ] || [ -L " + quoted(path) + " ]; } && echo " +
                  quoted(kPresentPrefix + path) + "\n";
    }
    return script;
}

// The softlink's source is the same target the laid-down link points to. The source is escaped
// because it contains the install path; the destination is a constant.
std::string deployer_lists(const std::string& install_path) {
    return "<launch_daemons><launch_daemon name=\"com.quillon.snt.daemon.plist\" "
           "path=\"/Library/LaunchDaemons\"/></launch_daemons>"
           "<launch_agents><launch_agent path=\"/Library/LaunchAgents/\" "
           "name=\"com.quillon.snt.agent.plist\"/></launch_agents>"
           "<softlinks><softlink source=\"" +
           xml_escape(install_path + "/" + kLinkTarget) + "\" destination=\"" + kLinkPath +
           "\"/></softlinks>";
}

}  // namespace

std::vector<std::string> product_machine_paths() {
    return paths_of(product_layout());
}

std::string user_support_folder() {
    return std::string(kUserHome) + "/Library/Application Support/Quillon";
}

std::vector<std::string> bystander_paths() {
    return paths_of(bystander_layout());
}

std::string daemon_command(const std::string& verb, const std::string& plist) {
    const std::string option = plist == kDaemonPlist ? "-wF" : "-F";
    return "osascript /bin/launchctl " + verb + " " + option + " " + plist;
}

std::string agent_command(const std::string& verb) {
    return "sudo launchctl asuser 501 /bin/launchctl " + verb + " -wF " + kAgentPlist;
}

RestartUninstallFixture::RestartUninstallFixture() : server_(plain_http()) {}

void RestartUninstallFixture::SetUp() {
    if (geteuid() != 0 || !HelperSandbox::namespaces_available()) {
        GTEST_SKIP() << "needs root and mount namespaces for a private copy of the root";
    }
    // The laid-down link points here, and the link is only removed while its target exists.
    write_file(install_path() + "/" + kLinkTarget, "#!/bin/sh\n");
}

std::string RestartUninstallFixture::registry_path() const {
    return install_path() + "/Sentrel/Plugin/plugin.cfg";
}

std::string RestartUninstallFixture::version_folder(const std::string& id) const {
    return install_path() + "/Sentrel/Plugin/" + id;
}

void RestartUninstallFixture::install_versions(const RegistryVersions& versions) {
    // Each version gets an install counter and a plugin.bundle file containing its id under
    // Plugin/<id>, the folder its src attribute names.
    std::string document = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plugin>\n\t<versions>\n";
    for (const auto& [id, counter] : versions) {
        document += "\t\t<version id=\"" + id + "\" src=\"Plugin/" + id +
                    "\">\n\t\t\t<installcounter>" + std::to_string(counter) +
                    "</installcounter>\n\t\t\t<features><feature>wsapi</feature></features>"
                    "\n\t\t</version>\n";
        write_file(version_folder(id) + "/plugin.bundle", id);
    }
    write_file(registry_path(), document + "\t</versions>\n</plugin>\n");
}

std::map<std::string, std::string> RestartUninstallFixture::registered_versions() const {
    Poco::XML::DOMParser parser;
    Poco::AutoPtr<Poco::XML::Document> document = parser.parseString(read_file(registry_path()));
    Poco::AutoPtr<Poco::XML::NodeList> versions = document->getElementsByTagName("version");
    // Maps each id to its counter text. A version without installcounter maps to "", and a
    // repeated id keeps its last entry.
    std::map<std::string, std::string> registered;
    for (unsigned long i = 0; i < versions->length(); ++i) {
        auto* version = static_cast<Poco::XML::Element*>(versions->item(i));
        Poco::XML::Element* counter = version->getChildElement("installcounter");
        registered[version->getAttribute("id")] = counter ? counter->innerText() : "";
    }
    return registered;
}

ProcessResult RestartUninstallFixture::run_helper(const std::vector<std::string>& mode_args,
                                                  SandboxOptions options,
                                                  const std::string& app_version) {
    // deployer.xml is rewritten on every run, so each run reads the current install path and log
    // URL.
    const std::string config = DeployerXml()
                                   .install_path(install_path())
                                   .logger(server_.log_url())
                                   .raw(deployer_lists(install_path()))
                                   .write(sandbox_.file("deployer.xml"));
    // The layout and the report are put before the caller's own steps. A caller's prepare can
    // therefore change the laid-down machine, and the "present" lines are printed before any of
    // the caller's inspect output.
    options.private_root = true;
    options.prepare = lay_down_machine(install_path()) + options.prepare;
    options.inspect = report_present(install_path()) + options.inspect;
    const auto& unset = options.env_unset;
    // A caller that unsets HOME keeps it unset; otherwise HOME points at the fake user home.
    if (std::find(unset.begin(), unset.end(), "HOME") == unset.end()) {
        options.env_set.emplace("HOME", kUserHome);
    }
    // Mode arguments go after the required options.
    std::vector<std::string> args = {"--config=" + config, "--appid=app", "--userid=user",
                                     "--appver=" + app_version};
    args.insert(args.end(), mode_args.begin(), mode_args.end());
    return sandbox_.run(args, options);
}

std::vector<std::string> RestartUninstallFixture::inspect_lines(const ProcessResult& result) {
    std::vector<std::string> lines;
    const size_t marker = result.err.rfind(kInspectMarker);
    if (marker == std::string::npos) {
        return lines;
    }
    // sizeof counts the terminating null, so this offset skips the marker plus one more character,
    // the one that follows it.
    std::istringstream text(result.err.substr(marker + sizeof(kInspectMarker)));
    for (std::string line; std::getline(text, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::set<std::string> RestartUninstallFixture::present_paths(const ProcessResult& result) {
    std::set<std::string> present;
    const std::string prefix = kPresentPrefix;
    for (const std::string& line : inspect_lines(result)) {
        // compare returns zero only for lines that start with the prefix; shorter lines compare
        // unequal and are skipped.
        if (line.compare(0, prefix.size(), prefix) == 0) {
            present.insert(line.substr(prefix.size()));
        }
    }
    return present;
}

std::vector<std::string> RestartUninstallFixture::standin_commands() const {
    std::vector<std::string> commands;
    for (const StandinCall& call : sandbox_.standin_calls()) {
        commands.push_back(call.name + " " + call.command_line());
    }
    return commands;
}

Poco::JSON::Object::Ptr RestartUninstallFixture::posted_log() const {
    // Requests are filtered by the path part of the log URL, that is, the log URL with the
    // server's base URL removed from its front.
    const auto posts = server_.requests(server_.log_url().substr(server_.base_url().size()));
    EXPECT_EQ(posts.size(), 1u) << "remote log posts";
    // Zero posts or several posts fail the test once here and return null, so logged then answers
    // false.
    if (posts.size() != 1) {
        return nullptr;
    }
    return Poco::JSON::Parser().parse(posts[0].body).extract<Poco::JSON::Object::Ptr>();
}

bool RestartUninstallFixture::logged(const std::string& text) const {
    const Poco::JSON::Object::Ptr log = posted_log();
    if (!log) {
        return false;
    }
    // Matches on the end of each entry, whatever text the entry carries in front; for example, an
    // entry ending in "Restart FAILED" matches that text.
    for (const auto& line : *log->getArray("log")) {
        const std::string entry = line.toString();
        if (entry.size() >= text.size() &&
            entry.compare(entry.size() - text.size(), text.size(), text) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace qn::test
