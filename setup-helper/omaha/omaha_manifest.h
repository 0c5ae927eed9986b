// The packages of an update check answer, keyed by their decoded names in byte order.
#pragma once

#include <map>
#include <string>

#include "omaha/omaha_package_info.h"

namespace qnsdk::installer {

class OmahaManifest {
public:
    using Packages = std::map<std::string, OmahaPackageInfo>;

    const Packages& packages() const { return packages_; }
    // The package stored under name; an empty one is inserted when there is none.
    OmahaPackageInfo& package(const std::string& name) { return packages_[name]; }

private:
    Packages packages_;
};

}  // namespace qnsdk::installer
