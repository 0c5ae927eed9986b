// The update check answer comes from the network: whatever it holds, parsing either yields an
// answer the client can read or raises the parser's exception.
#include <Poco/Exception.h>

#include <list>

#include "fuzz_support.h"
#include "omaha/omaha_response_handler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::shared_ptr<qnsdk::installer::OmahaApplicationInfo> info;
    try {
        info = qnsdk::installer::parse_omaha_response(qn::fuzz::input_text(data, size));
    } catch (const Poco::Exception&) {
        return 0;
    }
    qn::fuzz::require(info != nullptr, "a parsed answer has application info");
    std::list<std::string> urls;
    info->getCodeBaseUrls(urls);
    for (const auto& [name, package] : info->getManifestInfo().packages()) {
        qn::fuzz::require(name == package.name(), "packages are keyed by their names");
    }
    return 0;
}
