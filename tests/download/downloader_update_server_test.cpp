// The downloader against the development update server, which can misbehave per path.
#include <gtest/gtest.h>

#include <algorithm>

#include "download_test_support.h"
#include "support/update_server.h"

namespace qn::test {
namespace {

constexpr const char kPackagePath[] = "/packages/package.bin";
constexpr const char kNoInternetLine[] = "event.error[9]:no internet connection.";
constexpr const char kMissingRangeLine[] =
    "event.error[8]:could not download an overall installer data. Details: [Server data "
    "transmition error. A range was not received.]";

class UpdateServerDownloadTest : public ::testing::Test {
protected:
    // Must run before download or set_behaviour, since it creates server_; it writes a fresh file
    // of size bytes and maps kPackagePath to it.
    void serve(size_t size) {
        content_ = file_content(size);
        write_file(folder_.file("package.bin"), content_);
        UpdateServerConfig config;
        config.files[kPackagePath] = folder_.file("package.bin");
        server_ = std::make_unique<UpdateServer>(config);
    }

    DownloadResult download() { return run_download(server_->url(kPackagePath), content_.size()); }

    std::vector<std::string> ranges_requested() const {
        std::vector<std::string> ranges;
        for (const auto& request : server_->requests(kPackagePath)) {
            ranges.push_back(request.header("Range"));
        }
        // A plain string sort is enough here, because the ten-byte file's ranges all start with a
        // single digit.
        std::sort(ranges.begin(), ranges.end());
        return ranges;
    }

    TempDir folder_;
    std::string content_;
    std::unique_ptr<UpdateServer> server_;
};

TEST_F(UpdateServerDownloadTest, TenBytesComeAsFourRanges) {
    serve(10);
    const auto result = download();
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.written, content_);
    EXPECT_EQ(ranges_requested(),
              (std::vector<std::string>{"bytes=0-1", "bytes=2-3", "bytes=4-5", "bytes=6-9"}));
}

TEST_F(UpdateServerDownloadTest, ConnectionDroppedInsideARangeFailsTheDownload) {
    // Ranges are 65,537 bytes each, far past the 1000 given as short_body.
    serve(4 * 65537);
    ServerBehaviour drop_midway;
    drop_midway.short_body = 1000;
    drop_midway.count = 1;
    server_->set_behaviour(kPackagePath, drop_midway);

    const auto result = download();
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.written, "");
    // A clean close reads as a short range (8), an abrupt one as a connection problem (9).
    EXPECT_GE(count_prefixed(result.lines, "event.error[8]:") +
                  count_prefixed(result.lines, "event.error[9]:"),
              2u);
}

// Answers that fail every range before any byte arrives.
struct RefusalCase {
    const char* name;
    ServerBehaviour behaviour;
};

ServerBehaviour dropped() {
    ServerBehaviour behaviour;
    behaviour.drop = true;
    return behaviour;
}

ServerBehaviour not_found() {
    ServerBehaviour behaviour;
    behaviour.status = 404;
    return behaviour;
}

class RefusalTest : public UpdateServerDownloadTest,
                    public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusalTest, IsAConnectionProblemOfEveryWorkerAndTheEnd) {
    serve(10);
    server_->set_behaviour(kPackagePath, GetParam().behaviour);

    const auto result = download();
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.written, "");
    // Five no-internet lines: one for each of four workers and one at the end, as for a refused
    // connection in the nginx tests.
    EXPECT_EQ(std::count(result.lines.begin(), result.lines.end(), kNoInternetLine), 5);
}

INSTANTIATE_TEST_SUITE_P(Answers, RefusalTest,
                         ::testing::Values(RefusalCase{"ClosedWithoutAnswer", dropped()},
                                           RefusalCase{"NotFound", not_found()}),
                         case_name<RefusalCase>);

TEST_F(UpdateServerDownloadTest, OneRedirectedRangeFailsTheDownload) {
    serve(10);
    ServerBehaviour redirect_once;
    // The redirect names the same path, yet the download must fail because that range never
    // arrived.
    redirect_once.redirect = kPackagePath;
    redirect_once.count = 1;
    server_->set_behaviour(kPackagePath, redirect_once);

    const auto result = download();
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.written, "");
    // Asserted first, since back() on an empty vector is undefined.
    ASSERT_FALSE(result.lines.empty());
    EXPECT_EQ(result.lines.back(), kMissingRangeLine);
}

}  // namespace
}  // namespace qn::test
