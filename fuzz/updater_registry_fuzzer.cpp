// upgrade.manifest.xml comes with the package and records the deployment status for the
// outside updater: opening and committing it must never crash, and a commit must leave a file
// the updater reads the same way.
#include <memory>

#include "fuzz_support.h"
#include "registry/updater_registry.h"
#include "registry_round_trip.h"

namespace {

using qnsdk::installer::RegistryUpItem;
using qnsdk::installer::UpdaterRegistry;

// Elements without appid, installer_key and env share the empty key.
void mark_unnamed_entry(UpdaterRegistry& registry) {
    std::shared_ptr<RegistryUpItem> item;
    if (registry.get_application("", "", "", item)) {
        item->status = "fuzz-status";
        item->priority = 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qn::fuzz::fuzz_registry_file<UpdaterRegistry>(qn::fuzz::input_text(data, size),
                                                  "upgrade.manifest.xml", mark_unnamed_entry,
                                                  [](const std::string&) {});
    return 0;
}
