/*
 * Tests of the installer download path. A file is fetched from nginx over TLS in parallel byte
 * ranges, and the parts are written to the output stream only once all of them have arrived. Each
 * outcome is checked through the written bytes, the event lines and the ranges nginx logged. The
 * failures covered are a server that ignores ranges, short or redirected ranges, a closed port, an
 * untrusted certificate, a malformed URL and sizes that are refused before any request.
 * AssemblyTest drives a Downloader with no workers and feeds it parts by hand, so the assembly
 * step is tested alone.
 */
#include "download/downloader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "download/download_manager.h"
#include "download_test_support.h"

namespace qn::test {
namespace {

using qnsdk::installer::Downloader;

// Whole event lines, compared exactly; the number in brackets is the error code, 8 for download
// errors and 9 for the no-internet case.
constexpr const char kOverrunLine[] =
    "event.error[8]:could not download an overall installer data. Details: [Server data "
    "transmition error. Buffer overrun.]";
constexpr const char kShortLine[] =
    "event.error[8]:could not download an overall installer data. Details: [Server data "
    "transmition error]";
constexpr const char kMissingRangeLine[] =
    "event.error[8]:could not download an overall installer data. Details: [Server data "
    "transmition error. A range was not received.]";
constexpr const char kNoInternetLine[] = "event.error[9]:no internet connection.";
constexpr const char kDownloadErrorPrefix[] = "event.error[8]:";
constexpr const char kConnectionProblemPrefix[] =
    "Download failed due to connection problem with message: ";

class DownloaderTest : public NginxFixture {
protected:
    DownloadResult download(const std::string& path, uint64_t size,
                            const std::string& certificates = TestCa::instance().ca().cert_pem) {
        // Goes to the fixture's server, whose URL carries its port, and trusts the test CA text by
        // default.
        return run_download(nginx_->url(path), size, certificates);
    }

    std::vector<std::string> ranges_requested() const {
        std::vector<std::string> ranges;
        for (const auto& request : requests_so_far()) {
            ranges.push_back(request.range);
        }
        std::sort(ranges.begin(), ranges.end(), [](const std::string& a, const std::string& b) {
            // Skips the six characters of "bytes=" and sorts by start offset as a number; a string
            // sort would put "bytes=131072-..." before "bytes=65537-...".
            return std::atoll(a.c_str() + 6) < std::atoll(b.c_str() + 6);
        });
        return ranges;
    }
};

struct SplitCase {
    const char* name;
    uint64_t size;
    std::vector<std::string> ranges;
};

class SplitTest : public DownloaderTest, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(SplitTest, FetchesEveryRangeAndWritesTheFile) {
    const std::string content = file_content(GetParam().size);
    serve_file("package.bin", content);

    const auto result = download("/files/package.bin", GetParam().size);

    EXPECT_TRUE(result.ok);
    // Compared with EXPECT_TRUE so that a mismatch prints only the length, not up to 524,288 bytes
    // of binary data.
    EXPECT_TRUE(result.written == content) << "written " << result.written.size() << " bytes";
    EXPECT_EQ(ranges_requested(), GetParam().ranges);
    EXPECT_EQ(count_prefixed(result.lines, "event.error["), 0u);
}

// Ranges are size / 4 with the remainder on the last one: 10 bytes gives 2, 2, 2 and 4 bytes
// (6-9), and 262148 bytes gives four of 65537. With 3 bytes there are three one-byte ranges, and 0
// bytes sends no request.
INSTANTIATE_TEST_SUITE_P(
    Sizes, SplitTest,
    ::testing::Values(
        SplitCase{"TenBytes", 10, {"bytes=0-1", "bytes=2-3", "bytes=4-5", "bytes=6-9"}},
        // Ranges of 65,537 bytes: one byte past a whole block.
        SplitCase{
            "RangesOneBytePastABlock",
            4 * 65537,
            {"bytes=0-65536", "bytes=65537-131073", "bytes=131074-196610", "bytes=196611-262147"}},
        // Ranges of exactly two blocks of 65,536 bytes.
        SplitCase{"RangesOfWholeBlocks",
                  4 * 131072,
                  {"bytes=0-131071", "bytes=131072-262143", "bytes=262144-393215",
                   "bytes=393216-524287"}},
        SplitCase{"FewerBytesThanWorkers", 3, {"bytes=0-0", "bytes=1-1", "bytes=2-2"}},
        SplitCase{"OneByte", 1, {"bytes=0-0"}}, SplitCase{"Empty", 0, {}}),
    case_name<SplitCase>);

TEST_F(DownloaderTest, ProgressLinesStartWithTheFullSizeAndEndComplete) {
    constexpr uint64_t kSize = 4 * 65537;
    serve_file("package.bin", file_content(kSize));
    const auto result = download("/files/package.bin", kSize);
    ASSERT_TRUE(result.ok);

    // Four starts, two blocks per range (65,536 and 1 bytes), and the completion.
    ASSERT_EQ(result.lines.size(), 13u);
    // Before any block, all 262,148 bytes are missing; lines[11], after the last block, leaves 0
    // missing.
    EXPECT_EQ(result.lines.front(), "event.progress[262148]:downloaded - size={0} bytes.");
    EXPECT_EQ(result.lines[11], "event.progress[0]:downloaded - size={262148} bytes.");
    EXPECT_EQ(result.lines.back(), "event.progress[262148]:downloaded - size={262148} bytes.");
    unsigned long previous = 0;
    // Stops before the completion line, whose 262148 + 262148 would break the missing + downloaded
    // == kSize check.
    for (size_t i = 0; i + 1 < result.lines.size(); ++i) {
        unsigned long missing = 0;
        unsigned long downloaded = 0;
        ASSERT_EQ(std::sscanf(result.lines[i].c_str(),
                              "event.progress[%lu]:downloaded - size={%lu} bytes.", &missing,
                              &downloaded),
                  2)
            << result.lines[i];
        EXPECT_EQ(missing + downloaded, kSize) << result.lines[i];
        EXPECT_GE(downloaded, previous) << result.lines[i];
        previous = downloaded;
    }
}

TEST_F(DownloaderTest, LastErrorIsEmptyAfterSuccess) {
    // Built directly rather than through DownloadManager, so last_error_code and
    // last_error_message can be read after wait_for_complete.
    Downloader downloader(nullptr, nginx_->url("/files/ten.bin"), TestCa::instance().ca().cert_pem,
                          10);
    EventCapture events;
    std::ostringstream output;
    downloader.start(4);
    ASSERT_TRUE(downloader.wait_for_complete(output));
    EXPECT_EQ(downloader.last_error_code(), 0);
    EXPECT_EQ(downloader.last_error_message(), "");
}

TEST_F(DownloaderTest, ServerIgnoringTheRangeIsAnOverrun) {
    // /whole/ answers every 2- or 4-byte range with all 10 bytes, more than the range holds.
    const auto result = download("/whole/ten.bin", 10);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.written, "");
    // At least two: one or more workers plus the final line; the test does not pin how many
    // workers report.
    EXPECT_GE(std::count(result.lines.begin(), result.lines.end(), kOverrunLine), 2);
}

TEST_F(DownloaderTest, ShortRangeFailsTheDownload) {
    // The file is two bytes shorter than announced, so the last range comes back short.
    serve_file("short.bin", file_content(8));
    // The ranges are 0-1, 2-3, 4-5 and 6-9, and nginx returns only bytes 6-7 for the last one, two
    // fewer than asked.
    const auto result = download("/files/short.bin", 10);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.written, "");
    // The failing worker's line and the final one.
    EXPECT_EQ(std::count(result.lines.begin(), result.lines.end(), kShortLine), 2);
}

TEST_F(DownloaderTest, RefusedConnectionReportsEachWorkerAndTheEnd) {
    // The fixture's server goes away, leaving its port closed.
    const std::string url = nginx_->url("/files/ten.bin");
    // The URL is taken before the reset, because nginx_ is null afterwards.
    nginx_.reset();
    const auto result = run_download(url, 10);

    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.written, "");
    // Ten lines: five pairs, one for each of four workers and one for the end, each a no-internet
    // line followed by the connection message.
    ASSERT_EQ(result.lines.size(), 10u);
    for (size_t i = 0; i < result.lines.size(); i += 2) {
        EXPECT_EQ(result.lines[i], kNoInternetLine);
        EXPECT_EQ(result.lines[i + 1].rfind(kConnectionProblemPrefix, 0), 0u)
            << result.lines[i + 1];
    }
}

TEST_F(DownloaderTest, UntrustedServerIsAConnectionProblem) {
    const auto result = download("/files/ten.bin", 10, TestCa::instance().untrusted_ca().cert_pem);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.written, "");
    // Certificate rejection is reported like a refused connection: four workers plus the end gives
    // five lines.
    EXPECT_EQ(std::count(result.lines.begin(), result.lines.end(), kNoInternetLine), 5);
}

TEST(DownloaderUrlTest, MalformedUrlIsADownloadError) {
    // The IPv6 bracket is never closed, so exactly one error line comes out, and no server is
    // needed.
    const auto result = run_download("https://[::1/package.bin", 10);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.written, "");
    ASSERT_EQ(result.lines.size(), 1u);
    EXPECT_EQ(result.lines[0].rfind(kDownloadErrorPrefix, 0), 0u) << result.lines[0];
}

struct RefusedSizeCase {
    const char* name;
    uint64_t size;
};

class RefusedSizeTest : public DownloaderTest,
                        public ::testing::WithParamInterface<RefusedSizeCase> {};

TEST_P(RefusedSizeTest, IsRefusedBeforeAnyRequest) {
    const auto result = download("/files/ten.bin", GetParam().size);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.written, "");
    ASSERT_EQ(result.lines.size(), 1u);
    EXPECT_EQ(result.lines[0].rfind(kDownloadErrorPrefix, 0), 0u) << result.lines[0];
    // The line must name the refused size in decimal.
    EXPECT_NE(result.lines[0].find(std::to_string(GetParam().size)), std::string::npos)
        << result.lines[0];
    // Nothing reached nginx before the marker, so the size is refused before any connection.
    EXPECT_TRUE(requests_so_far().empty());
}

// Both sizes are at least 2^31 = 2147483648 bytes.
INSTANTIATE_TEST_SUITE_P(Sizes, RefusedSizeTest,
                         ::testing::Values(RefusedSizeCase{"TwoGiB", uint64_t{1} << 31},
                                           // Its low 32 bits alone would read as 10 bytes.
                                           RefusedSizeCase{"FourGiBAndTen",
                                                           (uint64_t{1} << 32) + 10}),
                         case_name<RefusedSizeCase>);

TEST_F(DownloaderTest, RedirectedRangesFailTheDownload) {
    // /moved redirects every range and /partly-moved/ only one; either way a single error line,
    // the missing-range one, ends the output.
    for (const char* path : {"/moved", "/partly-moved/ten.bin"}) {
        SCOPED_TRACE(path);
        const auto result = download(path, 10);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.written, "");
        EXPECT_EQ(result.lines.back(), kMissingRangeLine);
        EXPECT_EQ(count_prefixed(result.lines, "event.error["), 1u);
    }
}

// Parts handed to a downloader without workers, as (offset, length) pairs.
struct AssemblyCase {
    const char* name;
    std::vector<std::pair<uint64_t, uint64_t>> parts;
    bool complete;
};

class AssemblyTest : public ::testing::TestWithParam<AssemblyCase> {};

TEST_P(AssemblyTest, WritesTheFileOnlyWhenEveryByteArrived) {
    const std::string content = file_content(10);
    EventCapture events;
    // The URL is never contacted: start(0) launches no workers, and the test hands in the parts
    // itself.
    Downloader downloader(nullptr, "https://127.0.0.1:1/unused", "", content.size());
    downloader.start(0);
    for (const auto& [offset, length] : GetParam().parts) {
        // substr clips at the end of content, so the part {10, 6} gives zero bytes while still
        // passing length 6.
        std::string bytes = content.substr(offset, length);
        Poco::Buffer<char> part(bytes.data(), bytes.size());
        // Offset and length travel apart from the buffer, so a part can claim more bytes than it
        // carries.
        downloader.on_partial_download_complete(part, offset, length);
    }
    std::ostringstream output;

    EXPECT_EQ(downloader.wait_for_complete(output), GetParam().complete);
    EXPECT_EQ(output.str(), GetParam().complete ? content : "");
    EXPECT_EQ(events.lines(), GetParam().complete ? std::vector<std::string>{}
                                                  : std::vector<std::string>{kMissingRangeLine});
}

// OutsideTheFile leaves bytes 4-9 missing, so it fails just as SecondMissing does.
INSTANTIATE_TEST_SUITE_P(Parts, AssemblyTest,
                         ::testing::Values(AssemblyCase{"All", {{0, 4}, {4, 6}}, true},
                                           AssemblyCase{"SecondMissing", {{0, 4}}, false},
                                           AssemblyCase{"None", {}, false},
                                           // Nothing of a part outside the file is taken.
                                           AssemblyCase{
                                               "OutsideTheFile", {{0, 4}, {10, 6}}, false}),
                         case_name<AssemblyCase>);

}  // namespace
}  // namespace qn::test
