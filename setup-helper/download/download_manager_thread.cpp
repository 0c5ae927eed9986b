/*
 * A download worker fetches one inclusive byte range, first to last, of a URL straight into memory
 * that the caller owns, and reports to its consumer as it goes. run classifies what receive_range
 * throws: network errors report the no-internet code, other Poco errors report the download error
 * code, and redirections and other exceptions are only logged. receive_range reads blocks of at
 * most 64 KiB and reports each one as progress. The consumer may answer any report by asking the
 * worker to stop. Only a range filled exactly, with nothing after it, is handed to
 * on_partial_download_complete; a short or overlong body ends in an error report instead.
 */
#include "download/download_manager_thread.h"

#include <Poco/Format.h>
#include <Poco/Net/NetException.h>

#include <algorithm>
#include <memory>

#include "download/http_partial_stream_factory.h"
#include "util/event_lines.h"
#include "util/installer_logger.h"

namespace qnsdk::installer {
namespace {

// Largest block read from the stream at a time.
constexpr uint64_t kBlockSize = 65536;

constexpr const char kShortBody[] = "Server data transmition error";
constexpr const char kOverrun[] = "Server data transmition error. Buffer overrun.";

uint64_t read_block(std::istream& stream, char* target, uint64_t size) {
    stream.read(target, static_cast<std::streamsize>(size));
    return static_cast<uint64_t>(stream.gcount());
}

// Looks past the end of a complete range: any byte there means the server sent more than asked.
uint64_t count_bytes_past_range(std::istream& stream) {
    char scratch = 0;
    return read_block(stream, &scratch, sizeof scratch);
}

}  // namespace

// destination must have room for range_length() bytes, and both range ends are inclusive.
DownloadManagerThread::DownloadManagerThread(IDownloadThreadConsumer* consumer,
                                             const std::string& url,
                                             const std::string& certificates, uint32_t first,
                                             uint32_t last, char* destination)
    : uri_(url),
      certificates_(certificates),
      first_(first),
      last_(last),
      consumer_(consumer),
      destination_(destination) {}

DownloadManagerThread::~DownloadManagerThread() = default;

// NetException derives from Poco::Exception, so it must be caught first or network failures would
// be reported as plain download errors.
void DownloadManagerThread::run() {
    uint64_t received = 0;
    try {
        receive_range(received);
    } catch (const Poco::Net::NetException& error) {
        report_error(received, util::kErrorNoInternet, error.message());
    } catch (const Poco::Exception& error) {
        report_error(received, util::kErrorDownload, error.displayText());
    } catch (const Poco::URIRedirection&) {
        // Not followed; the downloader fails the download for the range that never arrived.
        util::installer_logger().information(Poco::format(
            "Range %u-%u was redirected; redirections are not followed.", first_, last_));
    } catch (const std::exception& error) {
        util::installer_logger().information(
            Poco::format("Range %u-%u failed: %s", first_, last_, std::string(error.what())));
    } catch (...) {
        util::installer_logger().information(
            Poco::format("Range %u-%u failed for an unknown reason.", first_, last_));
    }
}

void DownloadManagerThread::receive_range(uint64_t& received) {
    // For example, first 0 and last 99 give 100 bytes.
    const uint64_t length = range_length();
    // The range ends are narrowed to int32_t for the stream factory.
    poco::extension::HTTPPartialStreamFactory factory(static_cast<int32_t>(first_),
                                                      static_cast<int32_t>(last_), certificates_);
    std::unique_ptr<std::istream> stream(factory.open(uri_));
    // Let read failures raise the library's own exception, so time-outs and resets are told apart.
    stream->exceptions(std::ios::badbit);
    report(IDownloadManagerEvents::DOWNLOAD_STARTED, 0, 0, std::string());

    // Blocks are read straight into destination_ through this buffer, so no copy is made before
    // the hand-off.
    Poco::Buffer<char> part(destination_, length);
    while (received < length) {
        const uint64_t block =
            read_block(*stream, part.begin() + received, std::min(kBlockSize, length - received));
        // No bytes at all means the stream ended before the range was full, which leads to the
        // short-body error below.
        if (block == 0) {
            break;
        }
        // Only when a block exactly fills the range does the worker try to read one more byte. Any
        // such byte pushes received past length and triggers the overrun error.
        const uint64_t extra = received + block == length ? count_bytes_past_range(*stream) : 0;
        // A stop request ends the worker silently, with neither a completion nor an error report.
        if (report(IDownloadManagerEvents::DOWNLOAD_PROGRESS, block + extra, 0, std::string())) {
            return;
        }
        received += block + extra;
        if (received > length) {
            report_error(received, util::kErrorDownload, kOverrun);
            return;
        }
        // Only badbit throws, so a read that ends at end of stream just sets fail. The loop then
        // ends and the count is checked below.
        if (stream->fail()) {
            break;
        }
    }
    // A range counts as complete only when exactly length bytes arrived.
    if (received == length) {
        consumer_->on_partial_download_complete(part, first_, length);
    } else {
        report_error(received, util::kErrorDownload, kShortBody);
    }
}

bool DownloadManagerThread::report(IDownloadManagerEvents::Events event, uint64_t bytes,
                                   int32_t code, const std::string& message) {
    // The consumer sets this flag to true to ask the worker to stop.
    bool stop = false;
    consumer_->on_download_status(event, bytes, code, message, stop);
    return stop;
}

void DownloadManagerThread::report_error(uint64_t bytes, int32_t code, const std::string& message) {
    report(IDownloadManagerEvents::DOWNLOAD_ERROR, bytes, code, message);
}

uint64_t DownloadManagerThread::range_length() const {
    // The + 1 accounts for the inclusive end, and the 64-bit arithmetic means a range from 0 to
    // UINT32_MAX cannot wrap.
    return static_cast<uint64_t>(last_) - first_ + 1;
}

}  // namespace qnsdk::installer
