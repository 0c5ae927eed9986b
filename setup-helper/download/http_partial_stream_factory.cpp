/*
 * Opens one byte range of an HTTP or HTTPS resource as a stream. open sends a ranged GET and, on
 * 200 or 206, answers a stream that owns the session. On 301, 302, 303 or 307 it raises a
 * redirection exception carrying the resolved target. It retries once through a proxy named by 305
 * and once with credentials after 401. create_session picks a plain or TLS session by scheme, and
 * each TLS session gets a strictly verifying context from create_ssl_context.
 */
#include "download/http_partial_stream_factory.h"

#include <Poco/Format.h>
#include <Poco/Net/HTTPCredentials.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/HTTPSClientSession.h>
#include <Poco/Net/NetException.h>
#include <Poco/NullStream.h>
#include <Poco/StreamCopier.h>
#include <Poco/String.h>

#include "download/session_response_stream.h"
#include "util/http_client_private_certificates.h"
#include "util/http_status.h"
#include "util/installer_logger.h"

namespace qnsdk::poco::extension {
namespace {

using Poco::Net::HTTPResponse;

// Longest certificate chain accepted from a server.
constexpr int kVerificationDepth = 9;
// Cipher suites offered to the server.
constexpr const char kCipherList[] = "ALL:!ADH:!LOW:!EXP:!MD5:@STRENGTH";
// Copy buffer for discarding the body of a 401 answer.
constexpr std::size_t kDiscardBufferSize = 8192;

// A server that ignores the Range header answers 200, which is accepted as well as 206.
bool is_success(int status) {
    return status == HTTPResponse::HTTP_OK || status == HTTPResponse::HTTP_PARTIAL_CONTENT;
}

bool is_redirection(int status) {
    return status == HTTPResponse::HTTP_MOVED_PERMANENTLY || status == HTTPResponse::HTTP_FOUND ||
           status == HTTPResponse::HTTP_SEE_OTHER ||
           status == HTTPResponse::HTTP_TEMPORARY_REDIRECT;
}

// A URI with no path, such as one naming only the host, is requested as "/".
std::string request_target(const Poco::URI& uri) {
    std::string target = uri.getPathAndQuery();
    return target.empty() ? "/" : target;
}

void discard_body(std::istream& body) {
    Poco::NullOutputStream sink;
    Poco::StreamCopier::copyStream(body, sink, kDiscardBufferSize);
}

}  // namespace

HTTPPartialStreamFactory::HTTPPartialStreamFactory(int32_t first, int32_t last,
                                                   const std::string& certificates)
    : first_(first), last_(last), certificates_(certificates) {}

HTTPPartialStreamFactory::~HTTPPartialStreamFactory() = default;

std::istream* HTTPPartialStreamFactory::open(const Poco::URI& uri) {
    // resolved follows redirections and proxies, while uri stays as given for credentials and
    // error texts.
    Poco::URI resolved(uri);
    Poco::URI proxy;
    std::unique_ptr<Poco::Net::HTTPClientSession> session;
    HTTPResponse response;
    // Each of 305 and 401 grants one further pass; the same answer a second time raises
    // HTTPException.
    bool retry = false;
    bool authorize = false;
    std::string username;
    std::string password;
    do {
        if (!session) {
            session = create_session(resolved, proxy);
        }
        Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, request_target(resolved),
                                       Poco::Net::HTTPMessage::HTTP_1_1);
        // The bounds are inclusive, so first 0 and last 99 send "bytes=0-99" and ask for 100
        // bytes.
        request.set("Range", Poco::format("bytes=%d-%d", first_, last_));
        if (authorize) {
            // Credentials come from the user info of the URI as given; authenticate answers the
            // challenge in the 401 response kept from the previous pass.
            Poco::Net::HTTPCredentials::extractCredentials(uri, username, password);
            Poco::Net::HTTPCredentials(username, password).authenticate(request, response);
        }
        session->sendRequest(request);
        std::istream& body = session->receiveResponse(response);
        const int status = util::HttpStatus::code_of(response);
        if (is_success(status)) {
            // The body stream lives inside the session, so the returned stream takes the session
            // along to keep it open.
            return new SessionResponseStream(body, std::move(session));
        }
        if (is_redirection(status)) {
            // A relative Location is resolved against the current target, and credentials taken
            // for a 401 are carried into the new URI.
            resolved.resolve(response.get("Location"));
            if (!username.empty()) {
                resolved.setUserInfo(username + ":" + password);
            }
            throw Poco::URIRedirection(resolved.toString());
        }
        if (status == HTTPResponse::HTTP_USEPROXY && !retry) {
            // The proxy named by a 305 answer serves this one request only.
            proxy.resolve(response.get("Location"));
            // Dropping the session makes the next pass create one that goes through the proxy.
            session.reset();
            retry = true;
        } else if (status == HTTPResponse::HTTP_UNAUTHORIZED && !authorize) {
            authorize = true;
            retry = true;
            // Reading out the 401 body lets the same session send the authorized request next.
            discard_body(body);
        } else {
            throw Poco::Net::HTTPException(response.getReason(), uri.toString());
        }
    } while (retry);
    throw Poco::Net::HTTPException("No usable answer", uri.toString());
}

std::unique_ptr<Poco::Net::HTTPClientSession> HTTPPartialStreamFactory::create_session(
    const Poco::URI& resolved, const Poco::URI& proxy) {
    util::installer_logger().information(
        Poco::format("Establishing a connection with %s", resolved.getScheme()));
    std::unique_ptr<Poco::Net::HTTPClientSession> session;
    // The scheme compares case-insensitively; any other scheme gets an unencrypted session.
    if (Poco::icompare(resolved.getScheme(), "https") == 0) {
        session = std::make_unique<Poco::Net::HTTPSClientSession>(
            resolved.getHost(), resolved.getPort(), create_ssl_context());
    } else {
        session =
            std::make_unique<Poco::Net::HTTPClientSession>(resolved.getHost(), resolved.getPort());
    }
    if (!proxy.empty()) {
        session->setProxy(proxy.getHost(), proxy.getPort());
    }
    return session;
}

Poco::Net::Context::Ptr HTTPPartialStreamFactory::create_ssl_context() {
    // Verifies strictly, up to a chain of 9 certificates; default CAs are not loaded here, since
    // the branch below picks the trust anchors.
    Poco::Net::Context::Ptr context = new Poco::Net::Context(
        Poco::Net::Context::CLIENT_USE, "", Poco::Net::Context::VERIFY_STRICT, kVerificationDepth,
        false, kCipherList);
    if (certificates_.empty()) {
        util::pimpl::trust_system_default_cas(*context);
    } else {
        util::pimpl::add_pem_certificates(*context, certificates_);
    }
    return context;
}

}  // namespace qnsdk::poco::extension
