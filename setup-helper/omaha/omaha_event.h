// The record of one event report to the update server and the numbers it carries.
#pragma once

#include <cstdint>
#include <string>

namespace qnsdk::installer {

// What happened; written into the report as a decimal number.
enum OmahaEventType : int32_t {
    kEventDownloadFinished = 1,        // the package download ended (result tells how)
    kEventInstallComplete = 2,         // a fresh deployment ended
    kEventUpdateComplete = 3,          // a deployment from an unpacked package folder ended
    kEventDownloadStarted = 5,         // the package download starts
    kEventInstallStarted = 6,          // installing a fresh package begins
    kEventUpdateCheck = 8,             // the update check ended (result tells how)
    kEventUpdateInstallStarted = 13,   // installing from an unpacked package folder begins
    kEventInstallAbandoned = 20,       // the installation was given up
    kEventUnpackStarted = 110,         // unzipping the package begins
    kEventUnpackFailed = 111,          // unzipping the package failed
    kEventUnpackFinished = 112,        // unzipping the package finished
    kEventRegistryRead = 113,          // the existing plugin.cfg was read
    kEventCopyFilesFailed = 114,       // copying the files failed; extra code holds the error
    kEventFilesCopied = 115,           // the files were copied
    kEventDeviceInstallStarted = 116,  // install on device begins
    kEventServicesStopped = 117,       // the launchd services were stopped
    kEventLinkStepDone = 118,          // the soft-link step ended well (sent after 123)
    kEventServicesStartFailed = 119,   // the launchd services could not be started
    kEventServicesStarted = 120,       // the launchd services were started
    kEventCopyStepDone = 121,          // the copy step ended well (sent after 115)
    kEventLinksFailed = 122,           // the soft links could not be made
    kEventLinksCreated = 123,          // the soft links were made
};

// How it ended.
enum OmahaEventResult : int32_t {
    kEventResultError = 0,      // the step failed
    kEventResultSuccess = 1,    // the step succeeded
    kEventResultCancelled = 8,  // sent with kEventInstallAbandoned
};

// Every field becomes an attribute of the report's "event" element, also when 0 or empty.
struct OmahaEvent {
    OmahaEventType event_type = static_cast<OmahaEventType>(0);
    OmahaEventResult event_result = kEventResultError;
    int32_t error_code = 0;
    int32_t extra_code = 0;
    uint64_t download_time_ms = 0;
    uint64_t bytes_downloaded = 0;
    uint64_t total_bytes = 0;
    uint64_t update_check_time_ms = 0;
    uint64_t install_time_ms = 0;
    int32_t source_url_index = 0;
    int32_t state_canceled = 0;
    uint64_t time_since_update_available_ms = 0;
    uint64_t time_since_download_start_ms = 0;
    std::string next_version;
    std::string previous_version;
};

}  // namespace qnsdk::installer
