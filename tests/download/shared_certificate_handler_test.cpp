// Certificate failures of download connections reach the consumer of the latest HTTPS client
// set-up, which the process shares with every TLS connection.
#include <gtest/gtest.h>

#include <mutex>

#include "download_test_support.h"
#include "util/data_poster_http.h"
#include "util/https_events_consumer.h"

namespace qn::test {
namespace {

// Verification level of every HTTPS client in the program.
constexpr int kVerifyServer = 1;

class RecordingConsumer : public qnsdk::util::IHttpsEventsConsumer {
public:
    explicit RecordingConsumer(bool accept) : accept_(accept) {}

    std::string on_get_https_CA() const override { return TestCa::instance().ca().cert_pem; }

    // Download workers verify their servers at the same time.
    void on_https_invalid_certificate(const void*, int, const char*, bool& ignore) override {
        std::lock_guard<std::mutex> lock(mutex_);
        ++failures_;
        ignore = accept_;
    }

    void on_https_transmission_error(int, int, const char*, bool&, char*&,
                                     unsigned long&) override {}

    int failures() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return failures_;
    }

private:
    const bool accept_;
    mutable std::mutex mutex_;
    int failures_ = 0;
};

struct ConsumerCase {
    const char* name;
    bool accept;
};

class SharedHandlerTest : public NginxFixture,
                          public ::testing::WithParamInterface<ConsumerCase> {};

TEST_P(SharedHandlerTest, ConsumerDecidesOnTheDownloadsCertificateFailures) {
    RecordingConsumer consumer(GetParam().accept);
    qnsdk::util::DataPosterHttp client(nginx_->url("/"), &consumer, kVerifyServer);

    const auto result =
        run_download(nginx_->url("/files/ten.bin"), 10, TestCa::instance().untrusted_ca().cert_pem);

    EXPECT_GT(consumer.failures(), 0);
    EXPECT_EQ(result.ok, GetParam().accept);
    EXPECT_EQ(result.written, GetParam().accept ? file_content(10) : "");
}

INSTANTIATE_TEST_SUITE_P(Consumers, SharedHandlerTest,
                         ::testing::Values(ConsumerCase{"Refusing", false},
                                           ConsumerCase{"Accepting", true}),
                         case_name<ConsumerCase>);

}  // namespace
}  // namespace qn::test
