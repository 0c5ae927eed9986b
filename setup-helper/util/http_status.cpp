#include "util/http_status.h"

#include <Poco/Net/HTTPResponse.h>

#include <sstream>
#include <string>

namespace qnsdk::util {

bool HttpStatus::is_valid_status(int status) {
    return status == Poco::Net::HTTPResponse::HTTP_OK ||
           status == Poco::Net::HTTPResponse::HTTP_FOUND;
}

int HttpStatus::code_of(const Poco::Net::HTTPResponse& response) {
    // Poco keeps the number in its HTTPStatus enum even past the enum's last member (a server may
    // answer 600), and loading such a value as the enum is undefined. Poco's own status line
    // carries the number as an int.
    std::ostringstream head;
    response.write(head);
    std::istringstream status_line(head.str());
    std::string version;
    int code = 0;
    status_line >> version >> code;
    return code;
}

}  // namespace qnsdk::util
