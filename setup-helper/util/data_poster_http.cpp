/*
 * Wraps HttpClientPrivate. post applies the time-out, sends through the private client and drops
 * the body unless HttpStatus accepts the resulting status. status passes the private client's
 * status through.
 */
#include "util/data_poster_http.h"

#include "util/http_client_private.h"
#include "util/http_status.h"

namespace qnsdk::util {

DataPosterHttp::DataPosterHttp(const std::string& url, IHttpsEventsConsumer* consumer, int level)
    : impl_(std::make_shared<pimpl::HttpClientPrivate>(url, consumer, level)) {}

std::string DataPosterHttp::post(const std::string& url, const std::string& data,
                                 const std::string& content_type, uint64_t timeout_seconds) {
    impl_->set_connection_timeout(timeout_seconds);
    std::string body = impl_->post(url, data, content_type);
    if (!HttpStatus::is_valid_status(impl_->status(nullptr))) {
        body.clear();
    }
    return body;
}

int DataPosterHttp::status(std::string* text) {
    std::string status_text;
    const int status = impl_->status(&status_text);
    // text is left untouched when the private client has no status text.
    if (text && !status_text.empty()) {
        *text = status_text;
    }
    return status;
}

}  // namespace qnsdk::util
