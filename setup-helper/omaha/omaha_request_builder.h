// The three request documents posted to the update server: environment query, update check and
// event report. The caller supplies every value, the request id included, so a document depends
// only on its arguments.
#pragma once

#include <string>

#include "omaha/omaha_event.h"

namespace qnsdk::installer {

// The client's values that every request carries.
struct OmahaRequestValues {
    std::string session_id;
    std::string user_id;
    std::string machine_id;
    std::string os_version;
    std::string arch;
    std::string service_pack;   // OS version and architecture joined by "_"
    std::string installer_key;  // the brand; empty means the general brand
};

std::string build_environment_query(const OmahaRequestValues& values,
                                    const std::string& request_id);

std::string build_update_check(const OmahaRequestValues& values, const std::string& request_id,
                               const std::string& appid, const std::string& version);

std::string build_event_report(const OmahaRequestValues& values, const std::string& request_id,
                               const std::string& appid, const std::string& version,
                               const OmahaEvent& event);

}  // namespace qnsdk::installer
