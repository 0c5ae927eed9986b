// The callback interface through which HTTPS clients ask for CA certificates and report
// certificate and transmission errors. Clients hold it by plain pointer; it must outlive them.
#pragma once

#include <string>

namespace qnsdk::util {

class IHttpsEventsConsumer {
public:
    virtual ~IHttpsEventsConsumer();

    // PEM text of zero or more CA certificates to trust; empty for none of its own.
    virtual std::string on_get_https_CA() const = 0;

    // A server certificate failed verification, or a client's TLS set-up failed (sender is then
    // the client). Setting ignore accepts the certificate in spite of the error.
    virtual void on_https_invalid_certificate(const void* sender, int error, const char* message,
                                              bool& ignore) = 0;

    // A request failed or got a status outside 200..226. sent is 1 when the request had gone out
    // completely. Setting retry repeats the request; a non-null body allocated with new[] and a
    // length above 0 replace the body of the next attempt, and the client deletes it with
    // delete[].
    virtual void on_https_transmission_error(int sent, int status, const char* error, bool& retry,
                                             char*& body, unsigned long& length) = 0;
};

}  // namespace qnsdk::util
