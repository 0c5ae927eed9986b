// One download worker: fetches one byte range straight into its slice of the file buffer.
#pragma once

#include <Poco/Runnable.h>
#include <Poco/URI.h>

#include <cstdint>
#include <istream>
#include <string>

#include "download/download_thread_consumer.h"

namespace qnsdk::installer {

class DownloadManagerThread : public Poco::Runnable {
public:
    // first and last are inclusive offsets; destination is where byte first of the file goes
    // and has room for the whole range. Neither consumer nor destination is owned.
    DownloadManagerThread(IDownloadThreadConsumer* consumer, const std::string& url,
                          const std::string& certificates, uint32_t first, uint32_t last,
                          char* destination);
    virtual ~DownloadManagerThread();

    void run() override;

private:
    // Counts the bytes received into received, so that a failure can report them.
    void receive_range(uint64_t& received);
    // Answers the consumer's stop flag.
    bool report(IDownloadManagerEvents::Events event, uint64_t bytes, int32_t code,
                const std::string& message);
    void report_error(uint64_t bytes, int32_t code, const std::string& message);
    uint64_t range_length() const;

    Poco::URI uri_;
    std::string certificates_;
    uint32_t first_;
    uint32_t last_;
    IDownloadThreadConsumer* consumer_;
    char* destination_;
};

}  // namespace qnsdk::installer
