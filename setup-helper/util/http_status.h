// Which HTTP statuses count as a usable answer of the update server or the log endpoint.
#pragma once

namespace qnsdk::util {

struct HttpStatus {
    // True for 200 and 302 only; the other 2xx codes carry no body the callers use.
    static bool is_valid_status(int status);
};

}  // namespace qnsdk::util
