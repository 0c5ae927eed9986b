/*
 * Checks the log helpers against captured output. SetUp points the event printer at `printed_` and
 * the installer logger's channel at `logged_`, so each test can read back exactly what one helper
 * call produced on both sinks. The tests compare exact formatted lines, check that URLs and bodies
 * show up only as `encrypt_for_log` output, and check that such output decrypts back with the log
 * key and IV. Expected strings are built by calling `encrypt_for_log` again, so these tests rely
 * on encryption with the fixed key and IV giving the same output each time.
 */
#include "util/log_helpers.h"

#include <sstream>

#include <Poco/AutoPtr.h>
#include <Poco/StreamChannel.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "util/cipher_aes256.h"
#include "util/cipher_engine.h"
#include "util/event_lines.h"
#include "util/installer_logger.h"
#include "util/storage_keys.h"

namespace qnsdk::installer {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Captures what the helpers print and what they log.
class LogHelpersTest : public ::testing::Test {
protected:
    // Both sinks are set before any helper runs, so every test sees the printed and the logged
    // text from its own calls only.
    void SetUp() override {
        util::set_event_output(&printed_);
        util::installer_logger().setChannel(new Poco::StreamChannel(logged_));
    }
    // Resets both sinks to null because `printed_` and `logged_` are destroyed with the fixture,
    // and nothing may write to them after the test.
    void TearDown() override {
        util::set_event_output(nullptr);
        util::installer_logger().setChannel(nullptr);
    }

    // Opens a sealed log text with the log key and IV. A failed decrypt is recorded as a test
    // failure, but whatever `clear` holds is still returned, so the later comparison also fails.
    static std::string decrypt(const std::string& sealed) {
        std::string clear;
        EXPECT_TRUE(util::ciphers::Engine<util::ciphers::AES256>::decrypt(GetLogKey(), GetLogIv(),
                                                                          sealed, clear, true));
        return clear;
    }

    std::ostringstream printed_;
    std::ostringstream logged_;
};

TEST_F(LogHelpersTest, BasicInformationReplacesEmptyKeyAndEnvironment) {
    // Empty installer key and environment are printed as the defaults shown in the expected text,
    // not as empty brackets.
    log_basic_information("Deploy", "", "");
    log_basic_information("Deploy", "Brand", "prod");
    EXPECT_EQ(printed_.str(),
              "Deploy started: installer_key=[QuillonGeneral], env=[empty]\n"
              "Deploy started: installer_key=[Brand], env=[prod]\n");
    // The logger's channel must receive the very same text that was printed, line for line.
    EXPECT_EQ(logged_.str(), printed_.str());
}

TEST_F(LogHelpersTest, ManifestDataShowsChecksumAndSizeButNoClearUrl) {
    const std::string url = "https://updates.example.test/pkg.zip?secret=1";
    // 1572864 bytes is 1.5 × 1048576, so the size is shown in MB with two decimals: "1.50 MB".
    log_manifest_data(url, "abc=", 1572864);
    const std::string out = printed_.str();
    EXPECT_THAT(out, Not(HasSubstr(url)));
    EXPECT_THAT(out, HasSubstr("Offline data url: " + encrypt_for_log(url) + "\n"));
    EXPECT_THAT(out, HasSubstr("Offline data checksum: abc=\n"));
    EXPECT_THAT(out, HasSubstr("Offline data size: 1.50 MB\n"));
}

TEST_F(LogHelpersTest, DownloadedDataIsInClear) {
    log_downloaded_data("/tmp/x.zip", "hash=");
    EXPECT_EQ(printed_.str(),
              "Downloaded offline data path: /tmp/x.zip\nDownloaded offline data hash: hash=\n");
}

TEST_F(LogHelpersTest, PostDataEncryptsUrlAndBodiesButNotTheStatus) {
    const std::string url = "https://omaha.example.test/service/update2";
    const std::string body = "<request secret=\"1\"/>";
    const std::string response = "<response secret=\"2\"/>";
    log_post_data(url, body, 200, "OK", response);
    const std::string out = printed_.str();
    // Each clear value is checked against both sinks, so a leak into either the printout or the
    // log fails the test.
    for (const std::string& clear : {url, body, response}) {
        EXPECT_THAT(out, Not(HasSubstr(clear)));
        EXPECT_THAT(logged_.str(), Not(HasSubstr(clear)));
    }
    EXPECT_EQ(out, "Posting data on '" + encrypt_for_log(url) + "'\n" + encrypt_for_log(body) +
                       "\nResponse: code=[200] status=[OK]\n" + encrypt_for_log(response) + "\n");
}

TEST_F(LogHelpersTest, EncryptedTextDecryptsBack) {
    const std::string text = "https://omaha.example.test/?a=b&c=d";
    const std::string sealed = encrypt_for_log(text);
    EXPECT_NE(sealed, text);
    // The sealed text holds no newline, so an encrypted value always stays on a single log line.
    EXPECT_EQ(sealed.find('\n'), std::string::npos);
    EXPECT_EQ(decrypt(sealed), text);
    // Empty input gives empty output rather than a sealed empty string.
    EXPECT_EQ(encrypt_for_log(""), "");
}

}  // namespace
}  // namespace qnsdk::installer
