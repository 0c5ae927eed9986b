/*
 * Turns paths into standard forms as text: a leading tilde becomes a home folder from the password
 * database, the path is split on slashes, and its components are folded one by one into a kept
 * list that is joined again. Only resolvePath touches the disk, through realpath on the
 * standardized text.
 */
#include "system/path_resolution.h"

#include <pwd.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <vector>

namespace qnsdk::installer {
namespace {

// An empty user means the calling process's own user; an unknown user, or an entry without a home
// folder, gives an empty string.
std::string home_of(const std::string& user) {
    const passwd* entry = user.empty() ? getpwuid(getuid()) : getpwnam(user.c_str());
    return entry && entry->pw_dir ? entry->pw_dir : "";
}

// Every slash ends a component, so leading, repeated and trailing slashes yield empty components;
// "/a//b/" gives "", "a", "", "b", "".
std::vector<std::string> split_components(const std::string& path) {
    std::vector<std::string> components;
    std::string current;
    for (char c : path) {
        if (c == '/') {
            components.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    components.push_back(current);
    return components;
}

// In a relative path ".." is kept as it is, since nothing before it can be folded; in an absolute
// path a ".." at the root is dropped.
void fold_component(std::vector<std::string>& kept, const std::string& component, bool absolute) {
    if (component.empty() || component == ".") {
        return;
    }
    if (component == ".." && absolute) {
        if (!kept.empty()) {
            kept.pop_back();
        }
        return;
    }
    kept.push_back(component);
}

}  // namespace

std::string expand_tilde(const std::string& path) {
    if (path.empty() || path[0] != '~') {
        return path;
    }
    const auto slash = path.find('/');
    // For "~name/rest" the slash is at index k and the user name is the k-1 characters after the
    // tilde; for "~/rest" that length is zero, so the current user's home is used.
    const std::string user = path.substr(1, slash == std::string::npos ? slash : slash - 1);
    const std::string home = home_of(user);
    if (home.empty()) {
        return path;
    }
    return slash == std::string::npos ? home : home + path.substr(slash);
}

std::string standardize_path(const std::string& path) {
    const std::string expanded = expand_tilde(path);
    if (expanded.empty()) {
        return expanded;
    }
    const bool absolute = expanded[0] == '/';
    std::vector<std::string> kept;
    for (const auto& component : split_components(expanded)) {
        fold_component(kept, component, absolute);
    }
    // Worked trace: "/a/./b//../c/" splits into "", "a", ".", "b", "", "..", "c", "", folds to a,
    // c and is joined as "/a/c".
    std::string result = absolute ? "/" : "";
    for (size_t i = 0; i < kept.size(); ++i) {
        result += (i ? "/" : "") + kept[i];
    }
    return result.empty() ? "." : result;
}

}  // namespace qnsdk::installer

std::string resolvePath(const std::string& path) {
    const std::string standardized = qnsdk::installer::standardize_path(path);
    char resolved[PATH_MAX];
    // On failure the caller's own text comes back, not the standardized one.
    if (realpath(standardized.c_str(), resolved)) {
        return resolved;
    }
    return path;
}
