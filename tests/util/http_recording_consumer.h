// A consumer for HTTP client tests: supplies a CA text and records every callback. Retries are
// scripted per call.
#pragma once

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "util/https_events_consumer.h"

namespace qn::test {

// Implements each client callback by recording it. Public fields let a test preset the ignore
// answer and the retry script, then read back what was called.
class RecordingConsumer : public qnsdk::util::IHttpsEventsConsumer {
public:
    struct Transmission {
        int sent;
        int status;
        std::string error;
    };
    struct InvalidCertificate {
        const void* sender;
        int error;
        std::string message;
    };
    // Decides a transmission error: call number (from 0), retry flag, replacement body.
    using RetryScript = std::function<void(size_t call, bool& retry, std::string& body)>;

    explicit RecordingConsumer(std::string ca = "") : ca_(std::move(ca)) {}

    // The getter is const, so its call counter is a mutable field.
    std::string on_get_https_CA() const override {
        ++ca_requests;
        return ca_;
    }

    // A null message is recorded as empty text; the ignore answer comes from
    // ignore_certificate_errors at the time of the call.
    void on_https_invalid_certificate(const void* sender, int error, const char* message,
                                      bool& ignore) override {
        invalid_certificates.push_back({sender, error, message ? message : ""});
        ignore = ignore_certificate_errors;
    }

    // The script receives the zero-based index of this call. Only a non-empty replacement sets
    // body and length: the copy is allocated with new[], has no terminating NUL and is sized by
    // length. An empty replacement leaves both as passed in.
    void on_https_transmission_error(int sent, int status, const char* error, bool& retry,
                                     char*& body, unsigned long& length) override {
        transmissions.push_back({sent, status, error ? error : ""});
        std::string replacement;
        if (script) {
            script(transmissions.size() - 1, retry, replacement);
        }
        if (!replacement.empty()) {
            body = new char[replacement.size()];
            std::memcpy(body, replacement.data(), replacement.size());
            length = replacement.size();
        }
    }

    mutable int ca_requests = 0;
    bool ignore_certificate_errors = false;
    RetryScript script;
    std::vector<Transmission> transmissions;
    std::vector<InvalidCertificate> invalid_certificates;

private:
    std::string ca_;
};

}  // namespace qn::test
