// Sends response bodies, whole or as one byte range of a file, with a path's misbehaviour
// (short body, stall inside the body) applied.
#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <string>

#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>

#include "server_config.h"

namespace qnsdk::update_server {

struct ByteRange {
    uint64_t first = 0;
    uint64_t last = UINT64_MAX;  // inclusive; UINT64_MAX for "to the end"
};

// Reads a single "bytes=a-b" or "bytes=a-"; nullopt for anything else (other units, several
// ranges, suffix ranges), which the server answers with the whole file.
std::optional<ByteRange> parse_range(const std::string& header);

// Sends length bytes of in, announcing all of them in Content-Length.
void send_stream(Poco::Net::HTTPServerResponse& response, std::istream& in, uint64_t length,
                 const Behaviour& behaviour);

// Sends a text body.
void send_text(Poco::Net::HTTPServerResponse& response, const std::string& body,
               const Behaviour& behaviour);

// Answers a GET of a file: 206 with Content-Range for a single range (unless the behaviour
// ignores ranges), 416 for one that starts past the end or ends before it starts, otherwise 200
// with the whole file.
void send_file(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response,
               const std::string& file, const Behaviour& behaviour);

// Sleeps for a number of seconds (fractions allowed).
void stall(double seconds);

}  // namespace qnsdk::update_server
