/*
 * Makes a fresh private folder by filling a mkdtemp pattern under the system temporary folder; the
 * path stays empty when creation fails, and the destructor removes the folder tree.
 */
#include "system/private_temp_dir.h"

#include <Poco/Path.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace qnsdk::installer {
namespace {

constexpr const char kFolderPattern[] = "quillon-XXXXXX";

}  // namespace

PrivateTempDir::PrivateTempDir() {
    std::string pattern = Poco::Path::temp() + kFolderPattern;
    // mkdtemp needs a writable, zero-terminated buffer and replaces the six X characters in place.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data())) {
        path_ = buffer.data();
    }
}

PrivateTempDir::~PrivateTempDir() {
    if (valid()) {
        std::error_code ignored;
        // The error code overload keeps removal failures from throwing out of the destructor.
        std::filesystem::remove_all(path_, ignored);
    }
}

std::string PrivateTempDir::file(const std::string& name) const {
    return valid() ? path_ + "/" + name : std::string();
}

}  // namespace qnsdk::installer
