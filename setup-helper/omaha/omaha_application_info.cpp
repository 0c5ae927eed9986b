/*
 * Hands out the code base URLs collected from an update check answer.
 */
#include "omaha/omaha_application_info.h"

namespace qnsdk::installer {

bool OmahaApplicationInfo::getCodeBaseUrls(std::list<std::string>& urls) const {
    urls = code_base_urls_;
    return !urls.empty();
}

}  // namespace qnsdk::installer
