// The kernel-major key behind the Mavericks-or-higher test.
#include <mutex>

#include "system/platform_info.h"
#include "system/platform_info_native.h"

namespace qnsdk::installer {

namespace {

// The kernel majors of Mac OS X 10.5 to macOS 10.12.
constexpr const char* kKernelMajorKeys[] = {"9", "10", "11", "12", "13", "14", "15", "16"};
// Characters of the release compared with a key; a release needs one more to be compared.
constexpr size_t kComparedLength = 2;

std::mutex source_mutex;
std::function<std::string()> release_source;

std::string current_kernel_release() {
    std::lock_guard<std::mutex> lock(source_mutex);
    return release_source ? release_source() : native::kernel_release();
}

}  // namespace

void set_kernel_release_source(std::function<std::string()> source) {
    std::lock_guard<std::mutex> lock(source_mutex);
    release_source = std::move(source);
}

void get_os_friendly_name_impl(std::string& kernel_major_key) {
    const std::string release = current_kernel_release();
    if (release.size() < kComparedLength) {
        return;
    }
    // The one-character key "9" never equals two characters; kept as the lookup has always been.
    const std::string prefix = release.substr(0, kComparedLength);
    for (const char* key : kKernelMajorKeys) {
        if (prefix == key) {
            kernel_major_key = key;
            return;
        }
    }
}

}  // namespace qnsdk::installer
