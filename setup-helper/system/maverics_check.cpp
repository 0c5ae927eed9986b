#include <cstdlib>

#include "system/platform_info.h"
#include "system/version_compare.h"

namespace qnsdk::installer::pimpl {
namespace {

// Kernel major not looked up yet.
constexpr int kKernelMajorUnknown = -1;
// The last kernel major before the first generation the newer code paths apply to.
constexpr int kLastKernelMajorBefore = 12;

// Written once from the deployment thread on first use.
int cached_kernel_major = kKernelMajorUnknown;

}  // namespace

bool is_maverics_or_higher() {
    if (cached_kernel_major == kKernelMajorUnknown) {
        std::string key;
        get_os_friendly_name_impl(key);
        cached_kernel_major = std::atoi(key.c_str());
    }
    return cached_kernel_major > kLastKernelMajorBefore;
}

}  // namespace qnsdk::installer::pimpl
