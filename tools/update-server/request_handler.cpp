/*
 * Routes each HTTP request of the update server. handleRequest reads the whole body first and
 * answers the control path from the configuration without recording it. Every other request is
 * recorded, takes its path's behaviour and stalls, then either misbehaves or gets the normal
 * answer. The factory gives each new handler the same ServerParts, so all requests share one
 * configuration, recorder and responder.
 */
#include "request_handler.h"

#include <sstream>

#include <Poco/Exception.h>
#include <Poco/Net/HTTPServerRequestImpl.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/StreamCopier.h>
#include <Poco/URI.h>

#include "package_sender.h"

namespace qnsdk::update_server {
namespace {

using Poco::Net::HTTPResponse;

void answer_status(Poco::Net::HTTPServerResponse& response, int status, const std::string& body,
                   const Behaviour& behaviour) {
    // The status arrives as a plain int, so any configured code, such as 503, is cast straight
    // through.
    response.setStatusAndReason(static_cast<HTTPResponse::HTTPStatus>(status));
    send_text(response, body, behaviour);
}

}  // namespace

RequestHandler::RequestHandler(const ServerParts& parts) : parts_(parts) {}

void RequestHandler::handleRequest(Poco::Net::HTTPServerRequest& request,
                                   Poco::Net::HTTPServerResponse& response) {
    std::string body;
    // The body is read in full before routing, so the control parser, the recorder and the Omaha
    // responder all see the same text.
    Poco::StreamCopier::copyToString(request.stream(), body);
    const std::string path = Poco::URI(request.getURI()).getPath();
    // Control requests skip both recording and take_behaviour, so a behaviour configured on this
    // path never affects them.
    if (path == kControlPath) {
        answer_control(body, response);
        return;
    }
    parts_.recorder.record(request, body);
    // This is called once per request. A behaviour with count 2 covers this request and the next
    // one on the path, and after that the default behaviour returns.
    const Behaviour behaviour = parts_.config.take_behaviour(path);
    // The stall comes before either kind of answer, so it can combine with drop, redirect, status
    // or a normal reply.
    stall(behaviour.stall_before);
    if (!misbehave(behaviour, request, response)) {
        answer_normally(path, body, behaviour, request, response);
    }
}

void RequestHandler::answer_control(const std::string& body,
                                    Poco::Net::HTTPServerResponse& response) {
    std::string error;
    if (parts_.config.apply_control(body, error)) {
        answer_status(response, HTTPResponse::HTTP_OK, "ok", {});
    } else {
        answer_status(response, HTTPResponse::HTTP_BAD_REQUEST, error, {});
    }
}

bool RequestHandler::misbehave(const Behaviour& behaviour, Poco::Net::HTTPServerRequest& request,
                               Poco::Net::HTTPServerResponse& response) {
    // The checks run in the order drop, redirect, status, and the first that applies wins. A
    // behaviour with both drop and status only drops.
    if (behaviour.drop) {
        // The cast reaches the connection's socket, which the request interface does not expose.
        // No response is written.
        static_cast<Poco::Net::HTTPServerRequestImpl&>(request).socket().shutdown();
        return true;
    }
    if (!behaviour.redirect.empty()) {
        response.set("Location", behaviour.redirect);
        answer_status(response, HTTPResponse::HTTP_FOUND, "", behaviour);
        return true;
    }
    if (behaviour.status != 0) {
        answer_status(response, behaviour.status, behaviour.body, behaviour);
        return true;
    }
    return false;
}

void RequestHandler::answer_normally(const std::string& path, const std::string& body,
                                     const Behaviour& behaviour,
                                     Poco::Net::HTTPServerRequest& request,
                                     Poco::Net::HTTPServerResponse& response) {
    // Omaha and log answers require POST. A GET on those paths falls through to the file lookup
    // and then to 404.
    const bool post = request.getMethod() == Poco::Net::HTTPRequest::HTTP_POST;
    if (post && path == parts_.config.omaha_path()) {
        std::string document;
        try {
            // A false return and a Poco exception both end in 400, with the responder's document
            // or the exception text as the body.
            if (parts_.responder.answer(body, document)) {
                response.setContentType("application/xml; charset=utf-8");
                answer_status(response, HTTPResponse::HTTP_OK, document, behaviour);
                return;
            }
        } catch (const Poco::Exception& e) {
            document = e.displayText();
        }
        answer_status(response, HTTPResponse::HTTP_BAD_REQUEST, document, behaviour);
        return;
    }
    if (post && path == parts_.config.log_path()) {
        answer_status(response, parts_.config.log_status(), "", behaviour);
        return;
    }
    if (auto file = parts_.config.file_for_path(path)) {
        send_file(request, response, *file, behaviour);
        return;
    }
    answer_status(response, HTTPResponse::HTTP_NOT_FOUND, "", behaviour);
}

RequestHandlerFactory::RequestHandlerFactory(const ServerParts& parts) : parts_(parts) {}

Poco::Net::HTTPRequestHandler* RequestHandlerFactory::createRequestHandler(
    const Poco::Net::HTTPServerRequest&) {
    return new RequestHandler(parts_);
}

}  // namespace qnsdk::update_server
