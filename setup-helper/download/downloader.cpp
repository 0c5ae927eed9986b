#include "download/downloader.h"

#include <Poco/Exception.h>
#include <Poco/Format.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "download/download_manager_events_default.h"
#include "util/event_lines.h"

namespace qnsdk::installer {
namespace {

// Worker threads kept by the pool even when idle.
constexpr int kPoolMinThreads = 2;
// Most worker threads the pool runs at once.
constexpr int kPoolMaxThreads = 16;
// Seconds an idle pool thread above the minimum lives on.
constexpr int kPoolIdleSeconds = 60;
// Largest file: offsets and sizes travel as 32-bit signed numbers.
constexpr uint64_t kMaxFileSize = (uint64_t{1} << 31) - 1;

constexpr const char kTooLarge[] = "The file size of %Lu bytes exceeds the limit of %Lu bytes.";
constexpr const char kNoMemory[] = "Not enough memory for a file of %Lu bytes.";
constexpr const char kMissingRange[] = "Server data transmition error. A range was not received.";
constexpr const char kWriteFailed[] = "The downloaded data could not be written.";

IDownloadManagerEvents* sink_or_default(IDownloadManagerEvents* events) {
    return events ? events : &pimpl::DEFAULT_EVENTS_CONSUMER;
}

}  // namespace

Downloader::Downloader(IDownloadManagerEvents* events, const std::string& url,
                       const std::string& certificates, uint64_t size)
    : url_(url),
      certificates_(certificates),
      size_(size),
      pool_(kPoolMinThreads, kPoolMaxThreads, kPoolIdleSeconds),
      events_(sink_or_default(events)) {}

Downloader::~Downloader() {
    pool_.joinAll();
}

void Downloader::start(int workers) {
    // Workers of an earlier start still use the buffer that is about to be replaced.
    pool_.joinAll();
    Poco::FastMutex::ScopedLock guard(lock_);
    reset_state();
    if (!prepare_file_buffer() || workers <= 0) {
        return;
    }
    // A file smaller than the number of workers gets one byte per range.
    const auto count = static_cast<uint32_t>(std::min<uint64_t>(workers, size_));
    try {
        start_workers(count);
    } catch (const Poco::Exception& error) {
        fail(util::kErrorDownload, error.displayText());
    }
}

void Downloader::reset_state() {
    workers_.clear();
    last_error_message_.clear();
    failed_ = false;
    downloaded_ = 0;
    assembled_ = 0;
    last_error_code_ = 0;
}

bool Downloader::prepare_file_buffer() {
    if (size_ > kMaxFileSize) {
        fail(util::kErrorDownload, Poco::format(kTooLarge, static_cast<Poco::UInt64>(size_),
                                                static_cast<Poco::UInt64>(kMaxFileSize)));
        return false;
    }
    try {
        file_buffer_.resize(size_);
    } catch (const std::bad_alloc&) {
        fail(util::kErrorDownload, Poco::format(kNoMemory, static_cast<Poco::UInt64>(size_)));
        return false;
    }
    return true;
}

void Downloader::start_workers(uint32_t count) {
    if (count == 0) {
        return;
    }
    const auto size = static_cast<uint32_t>(size_);
    const uint32_t chunk = size / count;
    const uint32_t rest = size % count;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t first = i * chunk;
        const uint32_t last = (i + 1) * chunk - 1 + (i + 1 == count ? rest : 0);
        auto worker = std::make_shared<DownloadManagerThread>(this, url_, certificates_, first,
                                                              last, file_buffer_.begin() + first);
        workers_.push_back(worker);
        pool_.start(*worker);
    }
}

void Downloader::fail(int32_t code, const std::string& message) {
    failed_ = true;
    last_error_code_ = code;
    last_error_message_ = message;
}

bool Downloader::wait_for_complete(std::ostream& output) {
    pool_.joinAll();
    Poco::FastMutex::ScopedLock guard(lock_);
    if (!failed_ && assembled_ != size_) {
        // A worker ended without its part and without a report (a redirection, say).
        fail(util::kErrorDownload, kMissingRange);
    }
    if (failed_) {
        notify(IDownloadManagerEvents::DOWNLOAD_ERROR, last_error_code_, last_error_message_);
        return false;
    }
    return write_file(output);
}

bool Downloader::write_file(std::ostream& output) {
    output.write(file_buffer_.begin(), static_cast<std::streamsize>(size_));
    output.flush();
    if (!output) {
        fail(util::kErrorDownload, kWriteFailed);
        notify(IDownloadManagerEvents::DOWNLOAD_ERROR, last_error_code_, last_error_message_);
        return false;
    }
    return true;
}

void Downloader::on_partial_download_complete(Poco::Buffer<char>& part, uint64_t offset,
                                              uint64_t length) {
    Poco::FastMutex::ScopedLock guard(lock_);
    const uint64_t capacity = file_buffer_.capacity();
    if (offset >= capacity) {
        return;
    }
    const uint64_t count = std::min(length, capacity - offset);
    char* target = file_buffer_.begin() + offset;
    // Workers receive straight into their slice; only a foreign part needs copying.
    if (part.begin() != target) {
        std::memcpy(target, part.begin(), count);
    }
    assembled_ += count;
}

void Downloader::on_download_status(IDownloadManagerEvents::Events event, uint64_t& bytes,
                                    int32_t code, std::string message, bool& stop) {
    Poco::FastMutex::ScopedLock guard(lock_);
    const bool is_error = event == IDownloadManagerEvents::DOWNLOAD_ERROR;
    // Once failed, the progress of workers being stopped must not wipe out the error that the
    // final report repeats.
    if (is_error || !failed_) {
        last_error_code_ = code;
        last_error_message_ = message;
    }
    downloaded_ += bytes;
    failed_ = failed_ || is_error;
    stop = failed_;
    notify(event, code, message);
    if (downloaded_ == size_) {
        uint64_t total = downloaded_;
        uint64_t same_total = downloaded_;
        events_->on_download_status(IDownloadManagerEvents::DOWNLOAD_COMPLETE, total, same_total, 0,
                                    "");
    }
}

void Downloader::notify(IDownloadManagerEvents::Events event, int32_t code,
                        const std::string& message) {
    // Signed, as a byte count past the size (an overrun) makes the difference negative.
    uint64_t missing =
        static_cast<uint64_t>(static_cast<int64_t>(size_) - static_cast<int64_t>(downloaded_));
    uint64_t downloaded = downloaded_;
    events_->on_download_status(event, missing, downloaded, code, message.c_str());
}

int32_t Downloader::last_error_code() const {
    Poco::FastMutex::ScopedLock guard(lock_);
    return last_error_code_;
}

std::string Downloader::last_error_message() const {
    Poco::FastMutex::ScopedLock guard(lock_);
    return last_error_message_;
}

}  // namespace qnsdk::installer
