#include <Poco/NumberParser.h>

#include <fstream>

#include "system/console_user.h"

namespace qnsdk::installer {
namespace {

// The login manager's record of the first seat: the local console.
constexpr const char kSeatRecord[] = "/run/systemd/seats/seat0";
// The record's line naming the uid of the session in the foreground.
constexpr const char kActiveUidKey[] = "ACTIVE_UID=";

std::string session_record_path = kSeatRecord;

}  // namespace

bool get_console_user_uid(uid_t& uid) {
    std::ifstream record(session_record_path);
    const std::string key = kActiveUidKey;
    for (std::string line; std::getline(record, line);) {
        unsigned value = 0;
        if (line.compare(0, key.size(), key) == 0 &&
            Poco::NumberParser::tryParseUnsigned(line.substr(key.size()), value)) {
            uid = static_cast<uid_t>(value);
            return true;
        }
    }
    return false;
}

void set_console_session_record(const std::string& path) {
    session_record_path = path.empty() ? kSeatRecord : path;
}

}  // namespace qnsdk::installer
