// Posts the setup helper's log, with the run's outcome and the machine's identifiers, to the
// remote log endpoint as one compact JSON document.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>

namespace qnsdk::installer {

class LogsSender {
public:
    LogsSender(const std::string& url, const std::string& install_key, int error_code,
               const std::string& error_msg, const std::string& user_id, const std::string& version,
               const std::string& id);

    // Sends the lines of log from its read position; true when the endpoint answered 200 or 201.
    bool send(std::stringstream& log);

private:
    std::string _build_document(std::stringstream& log) const;

    std::string url_;
    std::string install_key_;
    int32_t error_code_;
    std::string error_msg_;
    std::string user_id_;
    std::string version_;
    std::string id_;
};

}  // namespace qnsdk::installer
