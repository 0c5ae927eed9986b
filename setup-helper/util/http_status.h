// Which HTTP statuses count as a usable answer of the update server or the log endpoint, and
// how a received status is read.
#pragma once

namespace Poco::Net {
class HTTPResponse;
}

namespace qnsdk::util {

struct HttpStatus {
    // True for 200 and 302 only; the other 2xx codes carry no body the callers use.
    static bool is_valid_status(int status);
    // The status number of a received answer, any three digits the server sent.
    static int code_of(const Poco::Net::HTTPResponse& response);
};

}  // namespace qnsdk::util
