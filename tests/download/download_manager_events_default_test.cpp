/*
 * Feeds each download status to the default events consumer with 7 missing bytes, 3 downloaded
 * bytes and the detail "boom", and captures the event lines it writes. Started, progress and
 * complete all write the same progress line. That line carries the missing count in brackets and
 * the downloaded count as the size. For errors the output depends on the code: 8 writes a download
 * error line with the details, 9 writes a no-connection line plus a message line, and codes 7 and
 * 0 write nothing.
 */
#include "download/download_manager_events_default.h"

#include <gtest/gtest.h>

#include "download_test_support.h"

namespace qn::test {
namespace {

using qnsdk::installer::IDownloadManagerEvents;
using qnsdk::installer::pimpl::DEFAULT_EVENTS_CONSUMER;

// code matters here only for DOWNLOAD_ERROR; lines is the whole expected output, in order.
struct SinkCase {
    const char* name;
    IDownloadManagerEvents::Events event;
    int32_t code;
    std::vector<std::string> lines;
};

class DefaultSinkTest : public ::testing::TestWithParam<SinkCase> {};

TEST_P(DefaultSinkTest, WritesTheLinesOfTheReport) {
    EventCapture events;
    // Using the distinct values 7 and 3 shows which argument lands where in the line, as in
    // progress[7] and size={3}.
    uint64_t missing = 7;
    uint64_t downloaded = 3;
    DEFAULT_EVENTS_CONSUMER.on_download_status(GetParam().event, missing, downloaded,
                                               GetParam().code, "boom");
    EXPECT_EQ(events.lines(), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(
    Reports, DefaultSinkTest,
    ::testing::Values(
        SinkCase{"Started",
                 IDownloadManagerEvents::DOWNLOAD_STARTED,
                 0,
                 {"event.progress[7]:downloaded - size={3} bytes."}},
        SinkCase{"Progress",
                 IDownloadManagerEvents::DOWNLOAD_PROGRESS,
                 0,
                 {"event.progress[7]:downloaded - size={3} bytes."}},
        SinkCase{"Complete",
                 IDownloadManagerEvents::DOWNLOAD_COMPLETE,
                 0,
                 {"event.progress[7]:downloaded - size={3} bytes."}},
        SinkCase{"DownloadError",
                 IDownloadManagerEvents::DOWNLOAD_ERROR,
                 8,
                 {"event.error[8]:could not download an overall installer data. Details: [boom]"}},
        SinkCase{"ConnectionError",
                 IDownloadManagerEvents::DOWNLOAD_ERROR,
                 9,
                 {"event.error[9]:no internet connection.",
                  "Download failed due to connection problem with message: boom"}},
        SinkCase{"OtherCode", IDownloadManagerEvents::DOWNLOAD_ERROR, 7, {}},
        SinkCase{"ErrorWithoutCode", IDownloadManagerEvents::DOWNLOAD_ERROR, 0, {}}),
    case_name<SinkCase>);

}  // namespace
}  // namespace qn::test
