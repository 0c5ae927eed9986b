// Opens one byte range of an HTTP or HTTPS resource as an input stream.
#pragma once

#include <Poco/Net/Context.h>
#include <Poco/URI.h>
#include <Poco/URIStreamFactory.h>

#include <cstdint>
#include <istream>
#include <memory>
#include <string>

namespace Poco::Net {
class HTTPClientSession;
}

namespace qnsdk::poco::extension {

class HTTPPartialStreamFactory : public Poco::URIStreamFactory {
public:
    // first and last are inclusive byte offsets; certificates holds zero or more PEM CA
    // certificates, the trust anchors of HTTPS sessions (the system's default set when empty).
    HTTPPartialStreamFactory(int32_t first, int32_t last, const std::string& certificates);

    // Answers a new stream over the response body; the caller deletes it. Raises
    // Poco::URIRedirection for a redirection, Poco::Net::HTTPException for a failing status and
    // the library's exceptions for everything else.
    std::istream* open(const Poco::URI& uri) override;

    ~HTTPPartialStreamFactory() override;

    Poco::Net::Context::Ptr create_ssl_context();

private:
    std::unique_ptr<Poco::Net::HTTPClientSession> create_session(const Poco::URI& resolved,
                                                                 const Poco::URI& proxy);

    int32_t first_;
    int32_t last_;
    std::string certificates_;
};

}  // namespace qnsdk::poco::extension
