// The information a bundle carries about itself.
#pragma once

#include <string>

namespace qnsdk::installer {

struct BundleInfo {
    bool has_info_plist = false;      // the item carries a bundle information list
    bool has_bundle_version = false;  // that list has "CFBundleVersion"
    std::string bundle_version;       // its value as UTF-8 text
};

// Reads what the item at path says about itself. False when there is no item or its
// information cannot be read.
bool read_bundle_info(const std::string& path, BundleInfo& info);

}  // namespace qnsdk::installer
