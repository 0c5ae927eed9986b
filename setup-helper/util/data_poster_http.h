// The HTTP client the rest of the program uses: one POST at a time, the response body returned
// only for a usable status (200 or 302).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "util/https_events_consumer.h"

namespace qnsdk::util {

namespace pimpl {
class HttpClientPrivate;
}

class DataPosterHttp {
public:
    // Sets the client up for the URL's scheme; a failed set-up shows in later statuses.
    // level 1 verifies server certificates; any other value does not.
    DataPosterHttp(const std::string& url, IHttpsEventsConsumer* consumer, int level);

    std::string post(const std::string& url, const std::string& data,
                     const std::string& content_type, uint64_t timeout_seconds);

    // The last status; text receives the status text when there is one.
    int status(std::string* text);

private:
    std::shared_ptr<pimpl::HttpClientPrivate> impl_;
};

}  // namespace qnsdk::util
