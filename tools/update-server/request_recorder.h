// Appends every request the server received to a JSON-lines file, one object per request,
// flushed at once so that a test can read it while the server runs.
#pragma once

#include <fstream>
#include <mutex>
#include <string>

#include <Poco/Net/HTTPServerRequest.h>

namespace qnsdk::update_server {

class RequestRecorder {
public:
    // An empty path records nothing.
    explicit RequestRecorder(const std::string& path);

    void record(const Poco::Net::HTTPServerRequest& request, const std::string& body);

private:
    std::mutex mutex_;
    std::ofstream out_;
};

}  // namespace qnsdk::update_server
