/*
 * Builds one JSON object per request, with method, URI, path, raw query, headers and body, and
 * appends it as one line to the file opened in the constructor. The text is built before the lock,
 * so only the write and flush are serialized. When no file is open, nothing is written.
 */
#include "request_recorder.h"

#include <sstream>

#include <Poco/JSON/Object.h>
#include <Poco/URI.h>

namespace qnsdk::update_server {

RequestRecorder::RequestRecorder(const std::string& path) {
    if (!path.empty()) {
        out_.open(path, std::ios::app | std::ios::binary);
    }
}

void RequestRecorder::record(const Poco::Net::HTTPServerRequest& request, const std::string& body) {
    Poco::URI uri(request.getURI());
    Poco::JSON::Object::Ptr headers = new Poco::JSON::Object;
    for (const auto& [name, value] : request) {
        headers->set(name, value);
    }
    Poco::JSON::Object line;
    line.set("method", request.getMethod());
    line.set("uri", request.getURI());
    line.set("path", uri.getPath());
    line.set("query", uri.getRawQuery());
    line.set("headers", headers);
    line.set("body", body);
    std::ostringstream text;
    line.stringify(text);

    std::lock_guard<std::mutex> lock(mutex_);
    if (out_.is_open()) {
        out_ << text.str() << '\n';
        out_.flush();
    }
}

}  // namespace qnsdk::update_server
