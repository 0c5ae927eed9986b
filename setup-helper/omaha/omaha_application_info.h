// What the client takes from an update check answer: the code base URLs and the packages.
#pragma once

#include <list>
#include <string>

#include "omaha/omaha_manifest.h"

namespace qnsdk::installer {

class OmahaApplicationInfo {
public:
    // Replaces the caller's list with the code base URLs in document order; false when none.
    bool getCodeBaseUrls(std::list<std::string>& urls) const;
    const OmahaManifest& getManifestInfo() const { return manifest_; }

    void add_code_base_url(const std::string& url) { code_base_urls_.push_back(url); }
    OmahaManifest& manifest() { return manifest_; }

private:
    std::list<std::string> code_base_urls_;
    OmahaManifest manifest_;
};

}  // namespace qnsdk::installer
