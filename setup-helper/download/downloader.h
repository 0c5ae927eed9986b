// Downloads one file as parallel byte ranges received straight into one file buffer.
#pragma once

#include <Poco/Buffer.h>
#include <Poco/Mutex.h>
#include <Poco/ThreadPool.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "download/download_manager_events.h"
#include "download/download_manager_thread.h"
#include "download/download_thread_consumer.h"
#include "download/file_buffer.h"

namespace qnsdk::installer {

class Downloader : public IDownloadThreadConsumer {
public:
    // A null sink means the process-wide default sink.
    Downloader(IDownloadManagerEvents* events, const std::string& url,
               const std::string& certificates, uint64_t size);
    virtual ~Downloader();

    void on_partial_download_complete(Poco::Buffer<char>& part, uint64_t offset,
                                      uint64_t length) override;
    void on_download_status(IDownloadManagerEvents::Events event, uint64_t& bytes, int32_t code,
                            std::string message, bool& stop) override;

    // Splits the file into at most workers ranges (never an empty one) and starts one worker per
    // range.
    void start(int workers);
    // Waits for the workers, then writes the whole file in one go or reports the failure.
    bool wait_for_complete(std::ostream& output);

    int32_t last_error_code() const;
    std::string last_error_message() const;

private:
    // All of these expect the lock to be held.
    void reset_state();
    bool prepare_file_buffer();
    void start_workers(uint32_t count);
    void fail(int32_t code, const std::string& message);
    void notify(IDownloadManagerEvents::Events event, int32_t code, const std::string& message);
    bool write_file(std::ostream& output);

    std::string url_;
    std::string certificates_;
    uint64_t size_;
    uint64_t downloaded_ = 0;
    bool failed_ = false;
    mutable Poco::FastMutex lock_;
    FileBuffer file_buffer_;
    // Bytes of the file buffer that workers have handed over.
    uint64_t assembled_ = 0;
    Poco::ThreadPool pool_;
    std::vector<std::shared_ptr<DownloadManagerThread>> workers_;
    IDownloadManagerEvents* events_;
    int32_t last_error_code_ = 0;
    std::string last_error_message_;
};

}  // namespace qnsdk::installer
