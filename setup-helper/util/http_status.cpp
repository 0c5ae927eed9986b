#include "util/http_status.h"

#include <Poco/Net/HTTPResponse.h>

namespace qnsdk::util {

bool HttpStatus::is_valid_status(int status) {
    return status == Poco::Net::HTTPResponse::HTTP_OK ||
           status == Poco::Net::HTTPResponse::HTTP_FOUND;
}

}  // namespace qnsdk::util
