// A private temporary folder for one test, removed with everything in it afterwards.
#pragma once

#include <string>

namespace qn::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // path() joined with a relative name.
    std::string file(const std::string& name) const;

private:
    std::string path_;
};

// Whole-file helpers for fixtures.
void write_file(const std::string& path, const std::string& content);
std::string read_file(const std::string& path);

}  // namespace qn::test
