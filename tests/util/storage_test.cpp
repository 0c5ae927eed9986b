/*
 * Tests for `EnvValidationStorage`. Each test builds an XML configuration of `<env>` entries whose
 * id (the host) and text (the data) are sealed with the storage key and IV, then loads it. Lookups
 * go through `getData(url, priority)`, which reports `found`, `data`, `priority` and `has_more`.
 * Other tests cover how `load` treats bad entries: it fails on empty fields and unparsable
 * priorities but keeps what came before, stores undecipherable fields as they decode, and clears
 * old entries on each reload.
 */
#include <gtest/gtest.h>

#include <Poco/AutoPtr.h>
#include <Poco/Util/XMLConfiguration.h>

#include <sstream>
#include <string>
#include <vector>

#include "util/cipher_aes256.h"
#include "util/cipher_engine.h"
#include "util/env_validation_storage.h"
#include "util/storage_keys.h"

namespace {

using qnsdk::installer::EnvValidationStorage;
using qnsdk::installer::GetStorageIv;
using qnsdk::installer::GetStorageKey;
using qnsdk::util::ciphers::AES256;
using qnsdk::util::ciphers::Engine;

// Seals text with the storage key and IV, as the tool that writes deployer.xml does. A failure is
// recorded, but the helper still returns what it has.
std::string seal(const std::string& text) {
    std::string sealed;
    EXPECT_TRUE(Engine<AES256>::encrypt(GetStorageKey(), GetStorageIv(), text, sealed, true));
    return sealed;
}

// Both texts go into the XML verbatim, so a test can write deliberately empty or undecipherable
// values.
struct Entry {
    std::string id;    // attribute text as written in the configuration
    std::string text;  // element text as written
    std::string priority = "0";
};

// Builds the document by plain concatenation with no escaping, so ids and texts must not contain
// XML-special characters; the sealed strings used here do not. The returned AutoPtr owns the new
// configuration.
Poco::AutoPtr<Poco::Util::AbstractConfiguration> configuration(const std::vector<Entry>& entries) {
    std::ostringstream xml;
    xml << "<config><envs>";
    for (const Entry& entry : entries) {
        xml << "<env id=\"" << entry.id << "\" priority=\"" << entry.priority << "\">" << entry.text
            << "</env>";
    }
    xml << "</envs></config>";
    std::istringstream in(xml.str());
    return new Poco::Util::XMLConfiguration(in);
}

Entry sealed_entry(const std::string& host, const std::string& data, const std::string& priority) {
    return Entry{seal(host), seal(data), priority};
}

class LoadedStorage : public ::testing::Test {
protected:
    // Holds one host twice, in different letter case, at priorities 0 and 1, plus a host stored
    // with priority 256.
    void SetUp() override {
        ASSERT_TRUE(storage.load(configuration({sealed_entry("Updates.Example.test", "CA-0", "0"),
                                                sealed_entry("updates.example.test", "CA-1", "1"),
                                                sealed_entry("other.test", "CA-X", "256")}),
                                 GetStorageKey(), GetStorageIv()));
    }
    EnvValidationStorage storage;
};

// Priority 0 reports `has_more` because the same host also has priority 1; priority 1 is the last
// one, so `has_more` is false there.
TEST_F(LoadedStorage, TwoPrioritiesOfOneHost) {
    struct Case {
        int priority;
        std::string data;
        bool has_more;
    };
    for (const Case& expected : {Case{0, "CA-0", true}, Case{1, "CA-1", false}}) {
        const auto result =
            storage.getData("https://updates.example.test/service", expected.priority);
        EXPECT_TRUE(result.found) << expected.priority;
        EXPECT_EQ(result.data, expected.data);
        EXPECT_EQ(result.priority, expected.priority);
        EXPECT_EQ(result.has_more, expected.has_more) << expected.priority;
    }
}

// Covers an unstored priority for a known host, an unknown host, an empty URL, and a host that
// only starts with a stored one. The last case shows that hosts must match whole, not by prefix. A
// miss always reports priority -1 and empty data.
TEST_F(LoadedStorage, LookupsThatFindNothing) {
    for (const auto& [url, priority] :
         std::vector<std::pair<std::string, int>>{{"https://updates.example.test", 2},
                                                  {"https://unknown.test", 0},
                                                  {"", 0},
                                                  {"https://updates.example.test.evil", 0}}) {
        const auto result = storage.getData(url, priority);
        EXPECT_FALSE(result.found) << url;
        EXPECT_TRUE(result.data.empty()) << url;
        EXPECT_EQ(result.priority, -1) << url;
        EXPECT_FALSE(result.has_more) << url;
    }
}

// Scheme, port, path and query are ignored, and the host compares case-insensitively. Even an ftp
// URL with mixed case finds the priority-0 entry.
TEST_F(LoadedStorage, OnlyTheHostPartMattersAndCaseIsIgnored) {
    for (const std::string url : {"HTTPS://UPDATES.EXAMPLE.TEST:8443/x?y=1",
                                  "http://updates.example.test/", "ftp://Updates.Example.Test"}) {
        EXPECT_EQ(storage.getData(url, 0).data, "CA-0") << url;
    }
}

// 256 & 0xFF is 0, so the entry is stored under priority 0. A lookup with 256 is reduced the same
// way and reports priority 0.
TEST_F(LoadedStorage, PriorityKeepsOnlyItsLowEightBits) {
    // Stored from 256, and looked up with 256 or 0 alike.
    EXPECT_EQ(storage.getData("https://other.test", 0).data, "CA-X");
    EXPECT_EQ(storage.getData("https://other.test", 256).priority, 0);
}

// A null configuration and one with no entries both make `load` return false, and the storage then
// finds nothing.
TEST(EnvValidationStorageLoad, NothingToLoadIsFalse) {
    EnvValidationStorage storage;
    EXPECT_FALSE(storage.load(nullptr, GetStorageKey(), GetStorageIv()));
    EXPECT_FALSE(storage.load(configuration({}), GetStorageKey(), GetStorageIv()));
    EXPECT_FALSE(storage.getData("https://updates.example.test", 0).found);
}

// "A.TEST" folds to the same host as "a.test" at the same priority 3, so the second entry is
// dropped, not overwritten.
TEST(EnvValidationStorageLoad, FirstEntryForHostAndPriorityWins) {
    EnvValidationStorage storage;
    ASSERT_TRUE(storage.load(configuration({sealed_entry("a.test", "first", "3"),
                                            sealed_entry("A.TEST", "second", "3")}),
                             GetStorageKey(), GetStorageIv()));
    EXPECT_EQ(storage.getData("https://a.test", 3).data, "first");
}

TEST(EnvValidationStorageLoad, UnreadableEntriesAreStoredAsTheyDecode) {
    // "@@@@" decodes to no byte: stored as written. A decodable text that does not decipher is
    // stored empty. An id that does not decipher gives the empty host.
    const std::string undecipherable = "QUJDREVGR0hJSktMTU5PUA==";  // 16 bytes of plain text
    EnvValidationStorage storage;
    ASSERT_TRUE(storage.load(configuration({Entry{seal("a.test"), "@@@@", "0"},
                                            Entry{seal("a.test"), undecipherable, "1"},
                                            Entry{undecipherable, seal("no host"), "0"}}),
                             GetStorageKey(), GetStorageIv()));
    // "@@@@" comes back as written.
    EXPECT_EQ(storage.getData("https://a.test", 0).data, "@@@@");
    // Priority 1 is found even though its data deciphered to nothing.
    const auto empty_data = storage.getData("https://a.test", 1);
    EXPECT_TRUE(empty_data.found);
    EXPECT_TRUE(empty_data.data.empty());
    // A file URL has an empty host part, so it matches the entry whose id deciphered to the empty
    // host.
    EXPECT_EQ(storage.getData("file:///no/host", 0).data, "no host");
}

// Each bad entry comes after a good one, and `load` still returns false. An empty field ends the
// load; it is not skipped.
TEST(EnvValidationStorageLoad, EmptyIdOrTextEndsTheLoadAsFailure) {
    for (const Entry& bad : {Entry{"", seal("data"), "0"}, Entry{seal("b.test"), "", "0"}}) {
        EnvValidationStorage storage;
        EXPECT_FALSE(storage.load(configuration({sealed_entry("a.test", "kept", "0"), bad}),
                                  GetStorageKey(), GetStorageIv()));
    }
}

TEST(EnvValidationStorageLoad, ErrorsEndTheLoadButKeepEarlierEntries) {
    // A priority that is not a number, or none at all.
    std::vector<Entry> entries = {sealed_entry("a.test", "kept", "0"),
                                  sealed_entry("b.test", "data", "high")};
    EnvValidationStorage storage;
    EXPECT_FALSE(storage.load(configuration(entries), GetStorageKey(), GetStorageIv()));
    // The entry loaded before the failing one stays available after the failed load.
    EXPECT_EQ(storage.getData("https://a.test", 0).data, "kept");

    // Built by hand because `configuration()` always writes a priority attribute.
    std::istringstream no_priority("<config><envs><env id=\"" + seal("c.test") + "\">" +
                                   seal("data") + "</env></envs></config>");
    // Runs on the same storage object. A missing priority fails just like one that is not a
    // number.
    EXPECT_FALSE(storage.load(new Poco::Util::XMLConfiguration(no_priority), GetStorageKey(),
                              GetStorageIv()));
}

// The second `load` clears the first one's entries instead of merging with them.
TEST(EnvValidationStorageLoad, ReloadStartsFromAnEmptyMap) {
    EnvValidationStorage storage;
    ASSERT_TRUE(storage.load(configuration({sealed_entry("a.test", "old", "0")}), GetStorageKey(),
                             GetStorageIv()));
    ASSERT_TRUE(storage.load(configuration({sealed_entry("b.test", "new", "0")}), GetStorageKey(),
                             GetStorageIv()));
    EXPECT_FALSE(storage.getData("https://a.test", 0).found);
    EXPECT_TRUE(storage.getData("https://b.test", 0).found);
}

}  // namespace
