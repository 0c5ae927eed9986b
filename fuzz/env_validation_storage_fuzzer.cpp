// The certificate entries of deployer.xml decide which CAs the client trusts. Input: the
// configuration document, the separator, then a server URL to look up.
#include <Poco/AutoPtr.h>
#include <Poco/Exception.h>
#include <Poco/Util/XMLConfiguration.h>

#include <sstream>

#include "fuzz_support.h"
#include "util/env_validation_storage.h"
#include "util/storage_keys.h"

namespace {

using qnsdk::installer::EnvValidationStorage;

// Priorities wrap at 8 bits, so these cover the first entries, the wrap and a negative one.
constexpr int kPriorities[] = {0, 1, 2, 255, 256, -1};

void look_up(const EnvValidationStorage& storage, const std::string& url) {
    for (const int priority : kPriorities) {
        const EnvValidationStorage::Result result = storage.getData(url, priority);
        qn::fuzz::require(result.found || (result.data.empty() && result.priority == -1),
                          "an entry not found carries no data");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto [document, url] = qn::fuzz::split_input(qn::fuzz::input_text(data, size));
    std::istringstream in(document);
    Poco::AutoPtr<Poco::Util::AbstractConfiguration> config;
    try {
        config = new Poco::Util::XMLConfiguration(in);
    } catch (const Poco::Exception&) {
        return 0;
    }
    EnvValidationStorage storage;
    storage.load(config, qnsdk::installer::GetStorageKey(), qnsdk::installer::GetStorageIv());
    look_up(storage, url);
    look_up(storage, "https://127.0.0.1:8443/service/update2");
    return 0;
}
