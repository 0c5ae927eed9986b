// An HTTP response body stream that owns its client session and closes it when deleted.
#pragma once

#include <Poco/Net/HTTPClientSession.h>

#include <istream>
#include <memory>

namespace qnsdk::poco::extension {

class SessionResponseStream : public std::istream {
public:
    // body is the stream the session handed out for the response; it lives inside the session.
    SessionResponseStream(std::istream& body,
                          std::unique_ptr<Poco::Net::HTTPClientSession> session);
    ~SessionResponseStream() override;

private:
    std::unique_ptr<Poco::Net::HTTPClientSession> session_;
};

}  // namespace qnsdk::poco::extension
