/*
 * Passes each certificate verification failure Poco reports to the consumer, with its number and
 * message, and makes the consumer's ignore answer the verdict on that error.
 */
#include "util/https_client_certificate_handler.h"

#include <Poco/Net/VerificationErrorArgs.h>

namespace qnsdk::util::pimpl {

HttpsClientCertificateHandler::HttpsClientCertificateHandler(bool server_side,
                                                             IHttpsEventsConsumer* consumer)
    : Poco::Net::InvalidCertificateHandler(server_side), consumer_(consumer) {}

HttpsClientCertificateHandler::~HttpsClientCertificateHandler() = default;

void HttpsClientCertificateHandler::onInvalidCertificate(const void* sender,
                                                         Poco::Net::VerificationErrorArgs& args) {
    bool ignore = false;
    if (consumer_) {
        consumer_->on_https_invalid_certificate(sender, args.errorNumber(),
                                                args.errorMessage().c_str(), ignore);
    }
    // ignore starts false, so without a consumer, or when the consumer leaves the flag alone, the
    // error stands.
    args.setIgnoreError(ignore);
}

}  // namespace qnsdk::util::pimpl
