/*
 * A POST-only HTTP and HTTPS client on Poco. The constructor initializes SSL and chooses plain or
 * TLS set-up from the URL's scheme. TLS set-up builds a client context from the consumer's CA text
 * or the system CAs, and installs a consumer-bound certificate handler in the process-wide
 * SSLManager. post calls _attempt in a loop, each attempt opening a fresh session, and after a
 * failure the consumer decides whether to retry and may supply a new body. status_, status_text_
 * and last_error_ hold the latest outcome, and each public method holds the recursive lock_.
 */
#include "util/http_client_private.h"

#include <Poco/Format.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/HTTPSClientSession.h>
#include <Poco/Net/HTTPSStreamFactory.h>
#include <Poco/Net/HTTPStreamFactory.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/SSLException.h>
#include <Poco/Net/SSLManager.h>
#include <Poco/StreamCopier.h>
#include <Poco/Timespan.h>
#include <Poco/URIStreamOpener.h>

#include "util/certificate_handler_factory_pimpl.h"
#include "util/http_client_private_certificates.h"
#include "util/http_status.h"
#include "util/https_client_certificate_handler.h"

namespace qnsdk::util::pimpl {
namespace {

using Poco::Net::Context;
using Poco::Net::HTTPResponse;
using ClientHandlerFactory = CertificateHandlerFactoryPimpl<HttpsClientCertificateHandler>;

// Name of the process-wide certificate-handler factory in the TLS manager.
constexpr const char kFactoryName[] = "HttpsClientFactoryCert";
// The verification level that asks for the server certificate to be checked.
constexpr int kVerifyLevelRelaxed = 1;
// Longest certificate chain accepted.
constexpr int kVerificationDepth = 9;
// Cipher list of every client context.
constexpr const char kCipherList[] = "ALL:!ADH:!LOW:!EXP:!MD5:@STRENGTH";
// Default connect, send and receive time-out in seconds.
constexpr uint64_t kDefaultTimeoutSeconds = 60;
// Statuses that end the attempts successfully.
constexpr int kFirstSuccessStatus = 200;
constexpr int kLastSuccessStatus = 226;
// Copy buffer for response bodies.
constexpr std::size_t kCopyBufferSize = 8192;
// Ports when the URL names none.
constexpr Poco::UInt16 kHttpsPort = 443;
constexpr Poco::UInt16 kHttpPort = 80;

constexpr const char kUnsupportedScheme[] = "Unsupported schema name in the url.";
constexpr const char kNoTlsForHttps[] =
    "TLS set-up failed; an https request is not sent unencrypted";

// Joins the display text and the exception code in parentheses; every status text built from an
// exception takes this form.
std::string describe(const Poco::Exception& e) {
    return Poco::format("%s (%?i)", e.displayText(), e.code());
}

// Registers the handler factory once per process under kFactoryName and returns it. If a factory
// of another type already holds that name, this throws rather than hand back the wrong kind.
const ClientHandlerFactory& client_handler_factory() {
    auto& factories = Poco::Net::SSLManager::instance().certificateHandlerFactoryMgr();
    if (!factories.hasFactory(kFactoryName)) {
        factories.setFactory(kFactoryName, new ClientHandlerFactory);
    }
    auto* factory = dynamic_cast<const ClientHandlerFactory*>(factories.getFactory(kFactoryName));
    if (!factory) {
        throw Poco::Net::SSLException("foreign certificate handler factory", kFactoryName);
    }
    return *factory;
}

// A URL without a scheme is treated as https.
bool wants_tls(const Poco::URI& uri) {
    // Any scheme other than "http", including one that _init rejected, needs TLS, so such a URL
    // only goes out through a secured client.
    return uri.getScheme() != "http";
}

}  // namespace

HttpClientPrivate::HttpClientPrivate(const std::string& url, IHttpsEventsConsumer* consumer,
                                     int level)
    : consumer_(consumer), verification_level_(level), connection_timeout_(kDefaultTimeoutSeconds) {
    // Paired with uninitializeSSL in the destructor. The result of _init is not kept, so a failed
    // set-up shows only as status text and as secure_ left false.
    Poco::Net::initializeSSL();
    _init(url, consumer);
}

HttpClientPrivate::~HttpClientPrivate() {
    {
        // The handler is swapped out under lock_, before SSL is uninitialized.
        std::lock_guard<std::recursive_mutex> wait_for_request(lock_);
        _detach_certificate_handler();
    }
    Poco::Net::uninitializeSSL();
}

void HttpClientPrivate::_detach_certificate_handler() {
    if (!installed_handler_) {
        return;
    }
    try {
        auto& manager = Poco::Net::SSLManager::instance();
        // Only a handler this client installed is replaced; if another client has installed its
        // own since, the manager keeps that one. The replacement is made without a consumer.
        if (manager.clientCertificateHandler().get() == installed_handler_) {
            Poco::Net::SSLManager::InvalidCertificateHandlerPtr handler(
                client_handler_factory().create(false, nullptr));
            manager.initializeClient(nullptr, handler, context_);
        }
    } catch (const Poco::Exception&) {
        // Nothing left to protect if the manager cannot be reached.
    }
}

bool HttpClientPrivate::_init(const std::string& url, IHttpsEventsConsumer* consumer) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    secure_ = false;
    // Without a consumer or a URL nothing is set up and secure_ stays false, so later https
    // requests are refused.
    if (!consumer || url.empty()) {
        return false;
    }
    last_error_.clear();
    status_text_.clear();
    status_ = HTTPResponse::HTTP_OK;
    std::string scheme;
    try {
        scheme = Poco::URI(url).getScheme();
    } catch (const Poco::Exception& e) {
        last_error_ = status_text_ = describe(e);
        return false;
    }
    if (scheme.empty() || scheme == "https") {
        return _init_secure(consumer);
    }
    if (scheme == "http") {
        return _init_plain(consumer);
    }
    last_error_ = status_text_ = kUnsupportedScheme;
    return false;
}

bool HttpClientPrivate::_init_plain(IHttpsEventsConsumer*) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // The stream factory is registered once per process, however many clients are built.
    if (!Poco::URIStreamOpener::defaultOpener().supportsScheme("http")) {
        Poco::Net::HTTPStreamFactory::registerFactory();
    }
    secure_ = false;
    return true;
}

bool HttpClientPrivate::_init_secure(IHttpsEventsConsumer* consumer) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (!consumer) {
        return false;
    }
    try {
        if (!Poco::URIStreamOpener::defaultOpener().supportsScheme("https")) {
            Poco::Net::HTTPSStreamFactory::registerFactory();
        }
        const ClientHandlerFactory& factory = client_handler_factory();
        // Level 1 gives VERIFY_RELAXED, which checks the server certificate against the trusted
        // CAs; any other level gives VERIFY_NONE.
        const auto mode = verification_level_ == kVerifyLevelRelaxed ? Context::VERIFY_RELAXED
                                                                     : Context::VERIFY_NONE;
        Context::Ptr context = new Context(Context::CLIENT_USE, "", "", "", mode,
                                           kVerificationDepth, false, kCipherList);
        // PEM text from the consumer replaces the system CAs; an empty answer trusts the system
        // defaults.
        const std::string ca_text = consumer->on_get_https_CA();
        if (ca_text.empty()) {
            trust_system_default_cas(*context);
        } else {
            add_pem_certificates(*context, ca_text);
        }
        Poco::Net::SSLManager::InvalidCertificateHandlerPtr handler(
            factory.create(false, consumer));
        // The manager is process-wide, so installing here replaces whatever handler another client
        // installed before.
        Poco::Net::SSLManager::instance().initializeClient(nullptr, handler, context);
        // Kept as a raw pointer, used only to compare identity in _detach_certificate_handler.
        installed_handler_ = handler.get();
        context_ = context;
        secure_ = true;
        return true;
    } catch (const Poco::Exception& e) {
        // Any failure leaves secure_ false and reaches the consumer through its
        // invalid-certificate callback. Whatever the consumer sets in ignore, the set-up stays
        // failed.
        _report_setup_failure(consumer, e.code(), e.message(), describe(e));
    } catch (const std::exception& e) {
        _report_setup_failure(consumer, 0, e.what(), e.what());
    }
    return false;
}

void HttpClientPrivate::_report_setup_failure(IHttpsEventsConsumer* consumer, int code,
                                              const std::string& message, const std::string& text) {
    last_error_ = status_text_ = text;
    bool ignore = false;
    consumer->on_https_invalid_certificate(this, code, message.c_str(), ignore);
}

std::string HttpClientPrivate::post(const std::string& url, const std::string& data,
                                    const std::string& content_type) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    std::string result;
    // A copy, because the consumer may hand back a replacement body for the next attempt.
    std::string body = data;
    Poco::URI uri;
    try {
        uri = Poco::URI(url);
    } catch (const Poco::Exception& e) {
        _fail(kStatusOtherError, describe(e));
        return result;
    }
    for (;;) {
        int sent = 0;
        // Stops on a success status, or at the first failure when there is no consumer to ask.
        if (_attempt(uri, body, content_type, result, sent) || !consumer_) {
            break;
        }
        bool retry = false;
        char* replacement = nullptr;
        unsigned long length = 0;
        // sent tells the consumer whether the body went out (1) or the failure came before sending
        // (0). The consumer may set retry and hand over a replacement allocated with new[], which
        // owned frees with delete[].
        consumer_->on_https_transmission_error(sent, status_, last_error_.c_str(), retry,
                                               replacement, length);
        std::unique_ptr<char[]> owned(replacement);
        if (!retry) {
            break;
        }
        // A missing or zero-length replacement resends the previous body. The loop has no attempt
        // limit; it ends only on success or when the consumer declines.
        if (owned && length > 0) {
            body.assign(owned.get(), length);
        }
    }
    // result keeps the body of the last response that was read, even when its status was not a
    // success.
    return result;
}

bool HttpClientPrivate::_attempt(const Poco::URI& uri, const std::string& body,
                                 const std::string& content_type, std::string& result, int& sent) {
    std::unique_ptr<Poco::Net::HTTPClientSession> session;
    sent = 0;
    bool completed = false;
    try {
        // A new session for each attempt, so a retry never reuses a connection from a failed
        // attempt.
        session = _open_session(uri);
        // One time-out of connection_timeout_ seconds (60 by default) serves connect, send and
        // receive alike.
        const Poco::Timespan timeout(static_cast<long>(connection_timeout_), 0);
        session->setTimeout(timeout, timeout, timeout);
        // The session writes its own keep-alive setting over the request's.
        session->setKeepAlive(true);
        // Cleared for each attempt so an earlier attempt's error does not outlive a later
        // response.
        last_error_.clear();
        status_text_.clear();
        status_ = kStatusOtherError;

        Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_POST, uri.getPathAndQuery(),
                                       Poco::Net::HTTPMessage::HTTP_1_1);
        request.setContentType(content_type);
        request.setKeepAlive(true);
        request.setContentLength64(static_cast<Poco::Int64>(body.size()));
        request.set("User-Agent", "QuillonSDK");
        session->sendRequest(request).write(body.data(), static_cast<std::streamsize>(body.size()));
        // From here on, a failure happened after the body was handed to the connection.
        sent = 1;

        HTTPResponse response;
        std::istream& in = session->receiveResponse(response);
        status_ = HttpStatus::code_of(response);
        status_text_ = response.getReason();
        std::string received;
        Poco::StreamCopier::copyToString(in, received, kCopyBufferSize);
        result = std::move(received);
        completed = true;
    } catch (const Poco::Net::NetException& e) {
        _fail(kStatusNetworkError, describe(e));
    } catch (const Poco::Exception& e) {
        _fail(kStatusOtherError, describe(e));
    } catch (const std::exception& e) {
        _fail(kStatusOtherError, e.what());
    }
    if (session) {
        // reset closes the connection, so none stays open between attempts or after post returns.
        session->reset();
    }
    // A response outside 200..226, such as 404 or 302, counts as a failure and leads to the
    // consumer's retry question.
    return completed && status_ >= kFirstSuccessStatus && status_ <= kLastSuccessStatus;
}

std::unique_ptr<Poco::Net::HTTPClientSession> HttpClientPrivate::_open_session(
    const Poco::URI& uri) const {
    if (wants_tls(uri) && !secure_) {
        // A client whose TLS set-up failed has no context; the request must not go out in clear.
        throw Poco::Net::SSLException(kNoTlsForHttps, uri.getHost());
    }
    if (uri.getHost().empty()) {
        // Refused here rather than handed to the resolver.
        throw Poco::Net::HostNotFoundException("no host in the url");
    }
    // The session type follows the client's set-up, not the URL, so a secured client sends even an
    // http URL over TLS.
    if (secure_) {
        // Poco reports the scheme's well-known port when none is given, so the 443 fallback
        // applies only to a scheme without one, such as a URL with no scheme.
        const Poco::UInt16 port = uri.getPort() ? uri.getPort() : kHttpsPort;
        return std::make_unique<Poco::Net::HTTPSClientSession>(uri.getHost(), port, context_);
    }
    const Poco::UInt16 port = uri.getPort() ? uri.getPort() : kHttpPort;
    return std::make_unique<Poco::Net::HTTPClientSession>(uri.getHost(), port);
}

// last_error_ is what the retry callback receives, and status_text_ is what status() hands out.
void HttpClientPrivate::_fail(int status, const std::string& text) {
    status_ = status;
    last_error_ = status_text_ = text;
}

int HttpClientPrivate::status(std::string* text) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (text) {
        *text = status_text_;
    }
    // Values outside kStatusNetworkError..kStatusHighest are folded into kStatusOtherError, so
    // callers only ever see that range.
    return status_ >= kStatusNetworkError && status_ <= kStatusHighest ? status_
                                                                       : kStatusOtherError;
}

std::string HttpClientPrivate::last_error() const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return last_error_;
}

}  // namespace qnsdk::util::pimpl
