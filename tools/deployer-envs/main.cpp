// deployer-envs: the operators' tool for the certificate entries of deployer.xml.
//   deployer-envs seal --host <host> --priority <n> --ca <pem file>
//   deployer-envs list <deployer.xml>
#include <exception>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

#include <Poco/AutoPtr.h>
#include <Poco/Exception.h>
#include <Poco/NumberParser.h>
#include <Poco/Util/XMLConfiguration.h>

#include "env_entries.h"

namespace {

// Exit statuses: done, a file or entry could not be read or sealed, wrong command line.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
// The storage keeps the low 8 bits of a priority; larger numbers would silently alias.
constexpr int kHighestPriority = 255;

// Printed to stderr by `usage()`, which returns exit status 2.
constexpr const char kUsage[] =
    "usage: deployer-envs seal --host <host> --priority <n> --ca <pem file>\n"
    "       deployer-envs list <deployer.xml>\n";

int usage() {
    std::cerr << kUsage;
    return kExitUsage;
}

// Success is judged from the input stream's state. An unopenable file fails, but an empty file
// still counts as read, which is why `seal_command` also rejects empty content.
bool read_whole_file(const std::string& path, std::string& content) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    content = buffer.str();
    return in.good() || in.eof();
}

// "--name value" pairs; false on anything else.
bool parse_flags(int argc, char** argv, std::map<std::string, std::string>& flags) {
    // Flags start after the command word and come in pairs. A name without "--", a name with no
    // value, or a repeated name (e.g. "--host a --host b") makes parsing fail.
    for (int i = 2; i < argc; i += 2) {
        const std::string name = argv[i];
        if (name.rfind("--", 0) != 0 || i + 1 >= argc || flags.count(name.substr(2))) {
            return false;
        }
        flags[name.substr(2)] = argv[i + 1];
    }
    return true;
}

int seal_command(int argc, char** argv) {
    std::map<std::string, std::string> flags;
    int priority = 0;
    // The size check comes before the `flags[...]` lookups, which insert missing keys. Exactly
    // three distinct flags are needed, with non-empty host and ca and a priority from 0 to 255;
    // "--priority 300" gives the usage text.
    if (!parse_flags(argc, argv, flags) || flags.size() != 3 || flags["host"].empty() ||
        flags["ca"].empty() || !Poco::NumberParser::tryParse(flags["priority"], priority) ||
        priority < 0 || priority > kHighestPriority) {
        return usage();
    }
    std::string certificate;
    if (!read_whole_file(flags["ca"], certificate) || certificate.empty()) {
        std::cerr << "deployer-envs: cannot read " << flags["ca"] << "\n";
        return kExitFailure;
    }
    std::string element;
    // The element goes to stdout only when sealing succeeded, so the output can be pasted straight
    // into deployer.xml.
    if (!qnsdk::installer::seal_env_entry(flags["host"], priority, certificate, element)) {
        std::cerr << "deployer-envs: sealing failed\n";
        return kExitFailure;
    }
    std::cout << element << "\n";
    return kExitOk;
}

// Takes exactly one file argument. Parse errors and unreadable entries are reported with the file
// name and exit status 1.
int list_command(int argc, char** argv) {
    if (argc != 3) {
        return usage();
    }
    try {
        Poco::AutoPtr<Poco::Util::XMLConfiguration> config =
            new Poco::Util::XMLConfiguration(argv[2]);
        for (const auto& entry : qnsdk::installer::list_env_entries(*config)) {
            // An entry whose id gave an empty host is shown as "(unreadable id)".
            std::cout << (entry.host.empty() ? "(unreadable id)" : entry.host) << " "
                      << entry.priority << "\n";
        }
    } catch (const Poco::Exception& error) {
        std::cerr << "deployer-envs: " << argv[2] << ": " << error.displayText() << "\n";
        return kExitFailure;
    } catch (const std::exception& error) {
        std::cerr << "deployer-envs: " << argv[2] << ": " << error.what() << "\n";
        return kExitFailure;
    }
    return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
    // With no command word, the command is empty and the usage text is printed.
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "seal") {
        return seal_command(argc, argv);
    }
    if (command == "list") {
        return list_command(argc, argv);
    }
    return usage();
}
