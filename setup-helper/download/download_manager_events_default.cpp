/*
 * The default sink turns start, progress and completion reports into one progress event line that
 * carries the missing and downloaded counts. Error reports become log lines chosen by their code:
 * a download error gives one line with the message, and no internet gives two lines, the second
 * carrying the connection message. Errors with any other code produce no output at all.
 */
#include "download/download_manager_events_default.h"

#include <Poco/Format.h>

#include <string>

#include "util/event_lines.h"

namespace qnsdk::installer::pimpl {
namespace {

// Second line of a no-internet report; it carries the worker's message text.
constexpr const char kConnectionProblem[] =
    "Download failed due to connection problem with message: %s";

// A null message becomes empty, because building a std::string from a null pointer is undefined.
std::string text_of(const char* message) {
    return message ? message : "";
}

void report_error(int32_t code, const char* message) {
    if (code == util::kErrorDownload) {
        util::log_info(Poco::format(util::event_text::kDownload, code, text_of(message)));
    } else if (code == util::kErrorNoInternet) {
        util::log_info(Poco::format(util::event_text::kNoInternet, code));
        util::log_info(Poco::format(kConnectionProblem, text_of(message)));
    }
}

}  // namespace

// DownloadManager uses this object whenever it is constructed with a null sink.
DownloadManagerEventsDefault DEFAULT_EVENTS_CONSUMER;

void DownloadManagerEventsDefault::on_download_status(Events event, uint64_t& missing,
                                                      uint64_t& downloaded, int32_t code,
                                                      const char* message) {
    switch (event) {
        case DOWNLOAD_STARTED:
        case DOWNLOAD_PROGRESS:
        case DOWNLOAD_COMPLETE:
            // Poco::format wants exactly unsigned long for %lu, whatever uint64_t is here.
            util::print_event_line(Poco::format(util::event_text::kProgress,
                                                static_cast<unsigned long>(missing),
                                                static_cast<unsigned long>(downloaded)));
            break;
        case DOWNLOAD_ERROR:
            report_error(code, message);
            break;
    }
}

}  // namespace qnsdk::installer::pimpl
