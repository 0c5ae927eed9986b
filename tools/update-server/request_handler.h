// Routes one request: control documents, misbehaviour of the path, Omaha posts, remote log
// posts and file downloads.
#pragma once

#include <string>

#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>

#include "omaha_responder.h"
#include "request_recorder.h"
#include "server_config.h"

namespace qnsdk::update_server {

// Path of the control requests (POST of a JSON document); they are not recorded.
constexpr const char kControlPath[] = "/_control";

// The long-lived pieces every handler works with; they outlive the HTTP server.
struct ServerParts {
    ServerConfig& config;
    RequestRecorder& recorder;
    const OmahaResponder& responder;
};

class RequestHandler : public Poco::Net::HTTPRequestHandler {
public:
    explicit RequestHandler(const ServerParts& parts);

    void handleRequest(Poco::Net::HTTPServerRequest& request,
                       Poco::Net::HTTPServerResponse& response) override;

private:
    void answer_control(const std::string& body, Poco::Net::HTTPServerResponse& response);
    // Answers as the path's behaviour demands; false when the normal answer should follow.
    bool misbehave(const Behaviour& behaviour, Poco::Net::HTTPServerRequest& request,
                   Poco::Net::HTTPServerResponse& response);
    void answer_normally(const std::string& path, const std::string& body,
                         const Behaviour& behaviour, Poco::Net::HTTPServerRequest& request,
                         Poco::Net::HTTPServerResponse& response);

    ServerParts parts_;
};

class RequestHandlerFactory : public Poco::Net::HTTPRequestHandlerFactory {
public:
    explicit RequestHandlerFactory(const ServerParts& parts);

    Poco::Net::HTTPRequestHandler* createRequestHandler(
        const Poco::Net::HTTPServerRequest& request) override;

private:
    ServerParts parts_;
};

}  // namespace qnsdk::update_server
