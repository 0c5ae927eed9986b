// One package offered in an update check answer.
#pragma once

#include <cstdint>
#include <string>

namespace qnsdk::installer {

class OmahaPackageInfo {
public:
    const std::string& name() const { return name_; }
    // The package's SHA-1 digest in Base64, as the server wrote it.
    const std::string& hash() const { return hash_; }
    uint64_t size() const { return size_; }

    void set_name(const std::string& name) { name_ = name; }
    void set_hash(const std::string& hash) { hash_ = hash; }
    void set_size(uint64_t size) { size_ = size; }

private:
    std::string name_;
    std::string hash_;
    uint64_t size_ = 0;
};

}  // namespace qnsdk::installer
