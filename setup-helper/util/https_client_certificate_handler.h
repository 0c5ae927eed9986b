// Hands the TLS library's certificate verification failures to an IHttpsEventsConsumer, whose
// answer decides whether the error is ignored.
#pragma once

#include <Poco/Net/InvalidCertificateHandler.h>

#include "util/https_events_consumer.h"

namespace qnsdk::util::pimpl {

class HttpsClientCertificateHandler : public Poco::Net::InvalidCertificateHandler {
public:
    // consumer may be null: every error then stands.
    HttpsClientCertificateHandler(bool server_side, IHttpsEventsConsumer* consumer);
    ~HttpsClientCertificateHandler() override;

    void onInvalidCertificate(const void* sender, Poco::Net::VerificationErrorArgs& args) override;

private:
    IHttpsEventsConsumer* consumer_;
};

}  // namespace qnsdk::util::pimpl
