/*
 * Loads the update server's configuration from JSON and answers lookups on it under one mutex.
 * load fills the paths, environments, applications, static files and behaviours. The getters copy
 * values out under the lock, while take_behaviour and apply_control change behaviours as requests
 * run. find_app and app_index locate application entries, and file_for_path maps URL paths to
 * files on disk, including each entry's package under package_folder.
 */
#include "server_config.h"

#include <fstream>
#include <sstream>

#include <Poco/JSON/Parser.h>
#include <Poco/NumberFormatter.h>

namespace qnsdk::update_server {
namespace {

// URL folder under which the packages of configured applications are served.
constexpr const char kPackagesFolder[] = "/packages/";
// The version of an application entry that matches every requested version.
constexpr const char kAnyVersion[] = "*";

Poco::JSON::Object::Ptr parse_object(const std::string& text) {
    Poco::JSON::Parser parser;
    // This throws a Poco exception when the text is not JSON or its root is not an object, which
    // is how load and apply_control reject bad input.
    return parser.parse(text).extract<Poco::JSON::Object::Ptr>();
}

std::string text_of(const Poco::JSON::Object::Ptr& object, const std::string& key,
                    const std::string& fallback = {}) {
    // A missing key yields the fallback. load passes the current member as the fallback, so keys
    // absent from the file keep their values.
    return object->has(key) ? object->getValue<std::string>(key) : fallback;
}

}  // namespace

std::string package_folder(size_t index) {
    // For example, index 3 gives "/packages/3/".
    return kPackagesFolder + Poco::NumberFormatter::format(index) + "/";
}

// Each missing key takes the struct's own default, so an empty object gives a behaviour that
// behaves normally.
Behaviour behaviour_from_json(const Poco::JSON::Object::Ptr& object) {
    Behaviour behaviour;
    behaviour.ignore_range = object->optValue("ignore_range", false);
    behaviour.short_body = object->optValue<int64_t>("short_body", -1);
    behaviour.stall_before = object->optValue("stall_before", 0.0);
    behaviour.stall_inside = object->optValue("stall_inside", 0.0);
    behaviour.drop = object->optValue("drop", false);
    behaviour.status = object->optValue("status", 0);
    behaviour.body = text_of(object, "body");
    behaviour.redirect = text_of(object, "redirect");
    behaviour.count = object->optValue("count", 0);
    return behaviour;
}

void ServerConfig::load(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    // Parsing happens before the lock is taken, so a malformed file throws before any setting
    // changes.
    auto root = parse_object(text.str());

    std::lock_guard<std::mutex> lock(mutex_);
    omaha_path_ = text_of(root, "omaha_path", omaha_path_);
    log_path_ = text_of(root, "log_path", log_path_);
    log_status_ = root->optValue("log_status", log_status_);
    if (auto envs = root->getArray("environments")) {
        for (size_t i = 0; i < envs->size(); ++i) {
            auto env = envs->getObject(i);
            // Environments are appended to those already held.
            environments_.push_back({text_of(env, "env_id"), text_of(env, "url")});
        }
    }
    read_apps(root->getArray("apps"));
    read_files(root->getObject("files"));
    read_behaviours(root->getObject("behaviours"));
}

void ServerConfig::read_apps(const Poco::JSON::Array::Ptr& apps) {
    if (!apps) {
        return;
    }
    for (size_t i = 0; i < apps->size(); ++i) {
        auto entry = apps->getObject(i);
        AppVersion app;
        app.appid = text_of(entry, "appid");
        // An entry without a version matches every requested version.
        app.version = text_of(entry, "version", kAnyVersion);
        app.no_package = entry->optValue("no_package", false);
        app.package_file = text_of(entry, "package");
        app.name = text_of(entry, "name", "package.zip");
        app.name_base64 = entry->optValue("name_base64", false);
        app.codebase = text_of(entry, "codebase");
        app.hash = text_of(entry, "hash");
        if (entry->has("size")) {
            app.size = entry->getValue<uint64_t>("size");
        }
        apps_.push_back(app);
    }
}

void ServerConfig::read_files(const Poco::JSON::Object::Ptr& files) {
    if (!files) {
        return;
    }
    for (const auto& [url_path, file] : *files) {
        files_[url_path] = file.convert<std::string>();
    }
}

void ServerConfig::read_behaviours(const Poco::JSON::Object::Ptr& behaviours) {
    if (!behaviours) {
        return;
    }
    for (const auto& [url_path, value] : *behaviours) {
        // Each value must be an object. Otherwise extract throws and load stops.
        behaviours_[url_path] = behaviour_from_json(value.extract<Poco::JSON::Object::Ptr>());
    }
}

std::string ServerConfig::omaha_path() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return omaha_path_;
}

std::string ServerConfig::log_path() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return log_path_;
}

int ServerConfig::log_status() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return log_status_;
}

std::vector<Environment> ServerConfig::environments() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return environments_;
}

std::optional<AppVersion> ServerConfig::find_app(const std::string& appid,
                                                 const std::string& version,
                                                 bool& found_app) const {
    std::lock_guard<std::mutex> lock(mutex_);
    found_app = false;
    for (const auto& app : apps_) {
        if (app.appid != appid) {
            continue;
        }
        found_app = true;
        if (app.version == version || app.version == kAnyVersion) {
            return app;
        }
    }
    return std::nullopt;
}

std::optional<size_t> ServerConfig::app_index(const AppVersion& app) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (size_t i = 0; i < apps_.size(); ++i) {
        // Matching uses appid and the stored version, so an entry with version * is found through
        // the copy find_app returned for it. The first equal entry gives the index.
        if (apps_[i].appid == app.appid && apps_[i].version == app.version) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<std::string> ServerConfig::file_for_path(const std::string& path) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto file = files_.find(path);
    if (file != files_.end()) {
        return file->second;
    }
    for (size_t i = 0; i < apps_.size(); ++i) {
        // Static files take precedence over packages. For example, entry 0 named package.zip is
        // served at /packages/0/package.zip unless no_package is set.
        if (!apps_[i].no_package && path == package_folder(i) + apps_[i].name) {
            return apps_[i].package_file;
        }
    }
    return std::nullopt;
}

Behaviour ServerConfig::take_behaviour(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = behaviours_.find(path);
    if (found == behaviours_.end()) {
        return {};
    }
    Behaviour behaviour = found->second;
    // A count of 0 is never decremented, so the behaviour stays until it is changed. With count 2,
    // the first call leaves 1 and the second reaches 0 and erases the entry; both calls return the
    // behaviour.
    if (found->second.count > 0 && --found->second.count == 0) {
        behaviours_.erase(found);
    }
    return behaviour;
}

bool ServerConfig::apply_control(const std::string& json, std::string& error) {
    try {
        auto control = parse_object(json);
        // The document is parsed before locking. clear_all runs before the path entry, so a
        // document with both clears everything and then installs the new behaviour.
        std::lock_guard<std::mutex> lock(mutex_);
        if (control->optValue("clear_all", false)) {
            behaviours_.clear();
        }
        if (control->has("log_status")) {
            log_status_ = control->getValue<int>("log_status");
        }
        if (control->has("path")) {
            const std::string path = control->getValue<std::string>("path");
            auto behaviour = control->getObject("behaviour");
            if (behaviour) {
                behaviours_[path] = behaviour_from_json(behaviour);
            } else {
                // A path given without a behaviour object removes that path's behaviour.
                behaviours_.erase(path);
            }
        }
        return true;
    } catch (const Poco::Exception& e) {
        // The Poco error text is returned, and the control handler sends it back with a 400.
        error = e.displayText();
        return false;
    }
}

}  // namespace qnsdk::update_server
