// What the development update server answers: environments, applications with their packages,
// static files, and per-path misbehaviour. Loaded from a JSON file and changed at run time
// through control requests, so every access is guarded by one mutex.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <Poco/JSON/Object.h>

namespace qnsdk::update_server {

// How the server misbehaves on one path. The default behaves.
struct Behaviour {
    bool ignore_range = false;  // answer 200 with the whole file, whatever the Range header
    int64_t short_body = -1;    // >= 0: announce the full length, send this many bytes, close
    double stall_before = 0;    // seconds to wait before answering
    double stall_inside = 0;    // seconds to wait after half the body went out
    bool drop = false;          // close the connection without any answer
    int status = 0;             // non-zero: answer this status with `body`
    std::string body;           // body of the `status` answer
    std::string redirect;       // non-empty: answer 302 with this Location
    int count = 0;              // > 0: applies to that many requests, then the path behaves
};

struct Environment {
    std::string env_id;
    std::string url;
};

// One application version the update check knows.
struct AppVersion {
    std::string appid;
    std::string version;           // "*" matches any version
    bool no_package = false;       // answer "noupdate" for this version
    std::string package_file;      // file on disk
    std::string name;              // package name in the manifest and the URL
    bool name_base64 = false;      // write the name attribute Base64-encoded
    std::string codebase;          // empty: this server's /packages/<index>/
    std::string hash;              // empty: Base64 SHA-1 of the file
    std::optional<uint64_t> size;  // unset: the file's length
};

class ServerConfig {
public:
    // Reads the JSON configuration; throws Poco exceptions on malformed input.
    void load(const std::string& path);

    std::string omaha_path() const;
    std::string log_path() const;
    int log_status() const;
    std::vector<Environment> environments() const;
    // The entry for appid and version; nullopt when the appid is unknown. found_app tells whether
    // the appid is known at all.
    std::optional<AppVersion> find_app(const std::string& appid, const std::string& version,
                                       bool& found_app) const;
    // The index of the entry in the configuration, used in its default code base.
    std::optional<size_t> app_index(const AppVersion& app) const;
    // The file on disk served at a URL path, if any.
    std::optional<std::string> file_for_path(const std::string& path) const;

    // The behaviour for a path, counting the request against a limited behaviour.
    Behaviour take_behaviour(const std::string& path);

    // Applies a control document; returns false with an error text when it is not understood.
    bool apply_control(const std::string& json, std::string& error);

private:
    void read_apps(const Poco::JSON::Array::Ptr& apps);
    void read_files(const Poco::JSON::Object::Ptr& files);
    void read_behaviours(const Poco::JSON::Object::Ptr& behaviours);

    mutable std::mutex mutex_;
    std::string omaha_path_ = "/service/update2";
    std::string log_path_ = "/log";
    int log_status_ = 200;
    std::vector<Environment> environments_;
    std::vector<AppVersion> apps_;
    std::map<std::string, std::string> files_;
    std::map<std::string, Behaviour> behaviours_;
};

// The URL folder, "/packages/<index>/", under which an application entry's package is served.
std::string package_folder(size_t index);

// Reads one behaviour object; unknown keys are ignored.
Behaviour behaviour_from_json(const Poco::JSON::Object::Ptr& object);

}  // namespace qnsdk::update_server
