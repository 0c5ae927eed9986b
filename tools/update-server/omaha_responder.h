// Answers Omaha 3.0 request documents: the environment query, update checks and event reports.
#pragma once

#include <string>

#include <Poco/DOM/Element.h>
#include <Poco/XML/XMLWriter.h>

#include "server_config.h"

namespace qnsdk::update_server {

class OmahaResponder {
public:
    // base_url: this server's scheme, host and port, for the default package code bases.
    OmahaResponder(const ServerConfig& config, std::string base_url);

    // Builds the response document; false when the body is not an Omaha request.
    bool answer(const std::string& request, std::string& response) const;

private:
    void write_app(Poco::XML::XMLWriter& writer, Poco::XML::Element* app) const;
    void write_update_check(Poco::XML::XMLWriter& writer, const AppVersion& app) const;
    void write_environments(Poco::XML::XMLWriter& writer) const;
    std::string codebase_of(const AppVersion& app) const;

    const ServerConfig& config_;
    std::string base_url_;
};

}  // namespace qnsdk::update_server
