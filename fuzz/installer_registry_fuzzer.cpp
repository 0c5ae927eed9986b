// plugin.cfg lies on the machine and is shared by every installation: opening and committing
// it must never crash, and a commit must leave a file the next run reads the same way.
#include <memory>

#include "fuzz_support.h"
#include "registry/installer_registry.h"
#include "registry_round_trip.h"

namespace {

using qnsdk::installer::InstallerRegistry;
using qnsdk::installer::RegistryItem;

constexpr char kAddedId[] = "fuzz-added";
constexpr int32_t kAddedCounter = 7;

std::shared_ptr<RegistryItem> new_item() {
    auto item = std::make_shared<RegistryItem>();
    item->id = kAddedId;
    item->src = "fuzz-src";
    item->install_counter = kAddedCounter;
    return item;
}

// True when the item was new to the registry and its element went into the document.
bool add_new_version(InstallerRegistry& registry) {
    std::shared_ptr<RegistryItem> existing;
    const bool is_new = !registry.get_version(kAddedId, existing);
    return registry.add_version(new_item()) && is_new;
}

// A version added to a registry that had none of that id comes back with its counter.
void require_added_version(const std::string& path) {
    InstallerRegistry reread;
    reread.open(path);
    std::shared_ptr<RegistryItem> item;
    qn::fuzz::require(reread.get_version(kAddedId, item), "an added version is read back");
    qn::fuzz::require(item->install_counter == kAddedCounter, "an added counter is read back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    bool added = false;
    qn::fuzz::fuzz_registry_file<InstallerRegistry>(
        qn::fuzz::input_text(data, size), "plugin.cfg",
        [&added](InstallerRegistry& registry) { added = add_new_version(registry); },
        [&added](const std::string& path) {
            if (added) {
                require_added_version(path);
            }
        });
    return 0;
}
