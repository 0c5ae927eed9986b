/*
 * Writes the update server's response bodies. send_file picks status and headers from the file and
 * the Range header, send_text wraps a string, and both end in send_stream, which announces the
 * full length but can cut the body short or pause halfway as the path's Behaviour asks. copy_bytes
 * moves the bytes in fixed chunks.
 */
#include "package_sender.h"

#include <fstream>
#include <regex>
#include <sstream>
#include <vector>

#include <Poco/File.h>
#include <Poco/NumberParser.h>
#include <Poco/Thread.h>

namespace qnsdk::update_server {
namespace {

using Poco::Net::HTTPResponse;

// Copy buffer for response bodies.
constexpr size_t kCopyBufferSize = 65536;
// Milliseconds per second, for stalls given in seconds.
constexpr double kMillisPerSecond = 1000.0;

void copy_bytes(std::istream& in, std::ostream& out, uint64_t count) {
    std::vector<char> buffer(kCopyBufferSize);
    // Stops as soon as either stream fails, so fewer than count bytes may go out.
    while (count > 0 && in && out) {
        const auto chunk = static_cast<std::streamsize>(std::min<uint64_t>(count, buffer.size()));
        in.read(buffer.data(), chunk);
        // Writes gcount rather than chunk, so a short read at end of input writes only what was
        // read.
        out.write(buffer.data(), in.gcount());
        count -= static_cast<uint64_t>(in.gcount());
    }
}

}  // namespace

std::optional<ByteRange> parse_range(const std::string& header) {
    // The whole header must match; for "bytes=100-" last stays UINT64_MAX, while "bytes=0-9,20-29"
    // fails the match and yields nullopt.
    static const std::regex pattern(R"(\s*bytes\s*=\s*(\d+)\s*-\s*(\d*)\s*)");
    std::smatch match;
    ByteRange range;
    if (!std::regex_match(header, match, pattern) ||
        !Poco::NumberParser::tryParseUnsigned64(match[1].str(), range.first)) {
        return std::nullopt;
    }
    if (match[2].length() > 0 &&
        !Poco::NumberParser::tryParseUnsigned64(match[2].str(), range.last)) {
        return std::nullopt;
    }
    return range;
}

void stall(double seconds) {
    if (seconds > 0) {
        // For example 1.5 seconds sleeps 1500 ms; anything below a millisecond truncates to no
        // sleep.
        Poco::Thread::sleep(static_cast<long>(seconds * kMillisPerSecond));
    }
}

void send_stream(Poco::Net::HTTPServerResponse& response, std::istream& in, uint64_t length,
                 const Behaviour& behaviour) {
    // The full length is announced even when short_body cuts the body, so the client receives
    // fewer bytes than promised.
    response.setContentLength64(static_cast<Poco::Int64>(length));
    uint64_t to_send = length;
    if (behaviour.short_body >= 0) {
        // The connection must end after the short body, or the client would wait for the rest.
        response.setKeepAlive(false);
        // A negative short_body leaves the body whole; 0 sends headers only.
        to_send = std::min<uint64_t>(length, static_cast<uint64_t>(behaviour.short_body));
    }
    std::ostream& out = response.send();
    // The first half rounds down: 1001 bytes go as 500, the stall, then 501; the flush lets the
    // client receive the first part before the pause.
    const uint64_t first_part = behaviour.stall_inside > 0 ? to_send / 2 : to_send;
    copy_bytes(in, out, first_part);
    out.flush();
    stall(behaviour.stall_inside);
    copy_bytes(in, out, to_send - first_part);
    out.flush();
}

void send_text(Poco::Net::HTTPServerResponse& response, const std::string& body,
               const Behaviour& behaviour) {
    std::istringstream in(body);
    send_stream(response, in, body.size(), behaviour);
}

void send_file(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response,
               const std::string& file, const Behaviour& behaviour) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        response.setStatusAndReason(HTTPResponse::HTTP_NOT_FOUND);
        send_text(response, "", behaviour);
        return;
    }
    const uint64_t size = Poco::File(file).getSize();
    response.setContentType("application/octet-stream");
    auto range = behaviour.ignore_range ? std::nullopt : parse_range(request.get("Range", ""));
    if (!range) {
        send_stream(response, in, size, behaviour);
        return;
    }
    if (range->first >= size || range->last < range->first) {
        response.setStatusAndReason(HTTPResponse::HTTP_REQUESTED_RANGE_NOT_SATISFIABLE);
        response.set("Content-Range", "bytes */" + std::to_string(size));
        send_text(response, "", behaviour);
        return;
    }
    // Clamps an open or overlong end: "bytes=900-5000" on 1000 bytes sends 900-999, 100 bytes.
    range->last = std::min(range->last, size - 1);
    response.setStatusAndReason(HTTPResponse::HTTP_PARTIAL_CONTENT);
    response.set("Content-Range", "bytes " + std::to_string(range->first) + "-" +
                                      std::to_string(range->last) + "/" + std::to_string(size));
    in.seekg(static_cast<std::streamoff>(range->first));
    send_stream(response, in, range->last - range->first + 1, behaviour);
}

}  // namespace qnsdk::update_server
