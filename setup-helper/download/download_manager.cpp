/*
 * Passes one download to a Downloader, which runs a fixed pool of four parallel workers, and
 * returns its answer once wait_for_complete has written the file to the output stream. A Poco
 * exception thrown while the Downloader is set up, started or waited on becomes one DOWNLOAD_ERROR
 * report to the sink, with the download error code, every byte counted as missing and none as
 * downloaded. The call then answers false.
 */
#include "download/download_manager.h"

#include <Poco/Exception.h>

#include "download/download_manager_events_default.h"
#include "download/downloader.h"
#include "util/event_lines.h"

namespace qnsdk::installer {
namespace {

// Parallel connections per download.
constexpr int kWorkerCount = 4;

}  // namespace

// A null sink falls back to the shared default consumer, so events_ is never null when download
// reports through it.
DownloadManager::DownloadManager(IDownloadManagerEvents* events)
    : events_(events ? events : &pimpl::DEFAULT_EVENTS_CONSUMER) {}

bool DownloadManager::download(const std::string& url, const std::string& certificates,
                               std::ostream& output, uint64_t& size) {
    try {
        Downloader downloader(events_, url, certificates, size);
        downloader.start(kWorkerCount);
        return downloader.wait_for_complete(output);
    } catch (const Poco::Exception& error) {
        // The pool could not even be set up.
        uint64_t missing = size;
        uint64_t downloaded = 0;
        events_->on_download_status(IDownloadManagerEvents::DOWNLOAD_ERROR, missing, downloaded,
                                    util::kErrorDownload, error.displayText().c_str());
        return false;
    }
}

}  // namespace qnsdk::installer
