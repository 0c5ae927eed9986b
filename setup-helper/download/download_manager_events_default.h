// The default download sink: turns reports into progress and error event lines.
#pragma once

#include "download/download_manager_events.h"

namespace qnsdk::installer::pimpl {

class DownloadManagerEventsDefault : public IDownloadManagerEvents {
public:
    virtual ~DownloadManagerEventsDefault() = default;

    void on_download_status(Events event, uint64_t& missing, uint64_t& downloaded, int32_t code,
                            const char* message) override;
};

// The process-wide sink of downloads started without one.
extern DownloadManagerEventsDefault DEFAULT_EVENTS_CONSUMER;

}  // namespace qnsdk::installer::pimpl
