// deployer.xml and the package manifest come with the package: every list reader must take any
// well-formed document, and a malformed one must end in the parser's exception.
#include <Poco/AutoPtr.h>
#include <Poco/Exception.h>
#include <Poco/Util/XMLConfiguration.h>

#include <sstream>

#include "deploy/deployer_config_reader.h"
#include "fuzz_support.h"

namespace {

using qnsdk::installer::DeployerConfigReader;

void read_every_list(const DeployerConfigReader& reader) {
    qnsdk::installer::SoftLinkMap links;
    qnsdk::installer::DaemonList daemons;
    qnsdk::installer::AgentMap agents;
    qnsdk::installer::ExecutableList executables;
    qnsdk::installer::FilesMap files;
    reader.get_softlink_pairs(links);
    reader.get_daemons_to_launch(daemons);
    reader.get_agents_to_launch(agents);
    reader.get_executable_file_names(executables);
    qn::fuzz::require(reader.get_map_of_file_to_be_copied(files) == !files.empty(),
                      "the files reader answers whether it found files");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream in(qn::fuzz::input_text(data, size));
    Poco::AutoPtr<Poco::Util::XMLConfiguration> config;
    try {
        config = new Poco::Util::XMLConfiguration(in);
    } catch (const Poco::Exception&) {
        return 0;
    }
    const DeployerConfigReader reader(*config);
    try {
        reader._get_install_path();
    } catch (const Poco::NotFoundException&) {
    }
    read_every_list(reader);
    return 0;
}
