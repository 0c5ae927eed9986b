// A folder only the current user can enter, for temporary files made while running as root.
#pragma once

#include <string>

namespace qnsdk::installer {

// Creates a fresh folder with mode 0700 under the system temporary folder (mkdtemp), so that no
// other user can predict, plant or swap the files made in it. The folder and everything in it
// are removed when the holder goes out of scope.
class PrivateTempDir {
public:
    PrivateTempDir();
    ~PrivateTempDir();
    PrivateTempDir(const PrivateTempDir&) = delete;
    PrivateTempDir& operator=(const PrivateTempDir&) = delete;

    // False when the folder could not be created; file() then gives an empty path.
    bool valid() const { return !path_.empty(); }
    const std::string& path() const { return path_; }
    // path() joined with a name.
    std::string file(const std::string& name) const;

private:
    std::string path_;
};

}  // namespace qnsdk::installer
