// The HTTP client behind DataPosterHttp: plain HTTP or HTTPS chosen from the URL at set-up, one
// POST at a time with its response body read whole, and the status and error text of the last
// request kept for the caller.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include <Poco/Net/Context.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/URI.h>

#include "util/https_events_consumer.h"

namespace qnsdk::util::pimpl {

// Result codes of a request besides the HTTP status.
enum HttpClientStatus : int {
    kStatusNetworkError = 98,  // failed in the network layer, TLS included
    kStatusOtherError = 99,    // failed otherwise (time-outs too); also while a request starts
    kStatusHighest = 599,      // the highest value reported as it is
};

class HttpClientPrivate {
public:
    HttpClientPrivate(const std::string& url, IHttpsEventsConsumer* consumer, int level);
    ~HttpClientPrivate();
    HttpClientPrivate(const HttpClientPrivate&) = delete;
    HttpClientPrivate& operator=(const HttpClientPrivate&) = delete;

    bool _init(const std::string& url, IHttpsEventsConsumer* consumer);
    bool _init_secure(IHttpsEventsConsumer* consumer);
    bool _init_plain(IHttpsEventsConsumer* consumer);

    // POSTs data and returns the response body; failures are kept in the status, never thrown.
    std::string post(const std::string& url, const std::string& data,
                     const std::string& content_type);

    // The status of the last request (99 outside 98..599); text, when given, gets the status text.
    int status(std::string* text);
    void set_connection_timeout(uint64_t seconds) { connection_timeout_ = seconds; }

    bool secure() const { return secure_; }
    std::string last_error() const;

private:
    // One try: true when a response with a status in 200..226 arrived. sent tells whether the
    // failure came after the request had gone out.
    bool _attempt(const Poco::URI& uri, const std::string& body, const std::string& content_type,
                  std::string& result, int& sent);
    std::unique_ptr<Poco::Net::HTTPClientSession> _open_session(const Poco::URI& uri) const;
    void _fail(int status, const std::string& text);
    // Hands the process's certificate errors to a handler without consumer when they still go
    // to this client's consumer, which need not outlive the client.
    void _detach_certificate_handler();
    void _report_setup_failure(IHttpsEventsConsumer* consumer, int code, const std::string& message,
                               const std::string& text);

    IHttpsEventsConsumer* consumer_;
    int32_t verification_level_;
    mutable std::recursive_mutex lock_;
    bool secure_ = false;
    std::string last_error_;
    int32_t status_ = kStatusOtherError;
    std::string status_text_;
    uint64_t connection_timeout_;
    Poco::Net::Context::Ptr context_;
    // The handler this client installed process-wide; only compared, never used.
    const void* installed_handler_ = nullptr;
};

}  // namespace qnsdk::util::pimpl
