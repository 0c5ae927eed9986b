// The sink of download reports: progress, completion and errors of the parallel downloader.
#pragma once

#include <cstdint>

namespace qnsdk::installer {

class IDownloadManagerEvents {
public:
    enum Events : int {
        DOWNLOAD_STARTED = 0,   // a worker has opened its range
        DOWNLOAD_PROGRESS = 1,  // a worker received a block
        DOWNLOAD_COMPLETE = 2,  // the downloaded total reached the file size
        DOWNLOAD_ERROR = 3,     // a worker failed, and once more at the end of a failed download
    };

    // missing: bytes still missing; downloaded: bytes downloaded so far (both equal the size for
    // DOWNLOAD_COMPLETE).
    virtual void on_download_status(Events event, uint64_t& missing, uint64_t& downloaded,
                                    int32_t code, const char* message) = 0;

protected:
    // Sinks are never deleted through this interface.
    ~IDownloadManagerEvents() = default;
};

}  // namespace qnsdk::installer
