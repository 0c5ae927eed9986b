/*
 * Shares the response body's buffer and owns the session that holds it, so reads stay valid until
 * the stream is deleted.
 */
#include "download/session_response_stream.h"

namespace qnsdk::poco::extension {

SessionResponseStream::SessionResponseStream(std::istream& body,
                                             std::unique_ptr<Poco::Net::HTTPClientSession> session)
    : std::istream(body.rdbuf()), session_(std::move(session)) {}

SessionResponseStream::~SessionResponseStream() = default;

}  // namespace qnsdk::poco::extension
