// The factory registered with the TLS manager under "HttpsClientFactoryCert". The manager's own
// create(bool) yields nothing: handlers are made by the HTTP client, bound to its consumer.
#pragma once

#include <Poco/Net/CertificateHandlerFactory.h>

#include "util/https_events_consumer.h"

namespace qnsdk::util::pimpl {

template <class Handler>
class CertificateHandlerFactoryPimpl : public Poco::Net::CertificateHandlerFactory {
public:
    CertificateHandlerFactoryPimpl() = default;
    ~CertificateHandlerFactoryPimpl() override = default;

    Poco::Net::InvalidCertificateHandler* create(bool) const override { return nullptr; }

    Handler* create(bool server_side, IHttpsEventsConsumer* consumer) const {
        return new Handler(server_side, consumer);
    }
};

}  // namespace qnsdk::util::pimpl
