// The front of the parallel downloader: one call downloads one file.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "download/download_manager_events.h"

namespace qnsdk::installer {

class DownloadManager {
public:
    // A null sink means the process-wide default sink, which prints event lines.
    explicit DownloadManager(IDownloadManagerEvents* events = nullptr);

    // Fetches size bytes of url in parallel ranges, trusting the PEM certificates (the system's
    // default set when empty), and writes them to output. Answers true when the whole file was
    // written.
    bool download(const std::string& url, const std::string& certificates, std::ostream& output,
                  uint64_t& size);

private:
    IDownloadManagerEvents* events_;
};

}  // namespace qnsdk::installer
