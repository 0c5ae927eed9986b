// The memory a whole downloaded file is received into, one slice per range.
#pragma once

#include <cstdint>

namespace qnsdk::installer {

// Filling a fresh buffer of hundreds of megabytes costs a page fault per page; the platform
// layer backs large buffers with huge pages where the system offers them.
class FileBuffer {
public:
    FileBuffer() = default;
    ~FileBuffer();
    FileBuffer(const FileBuffer&) = delete;
    FileBuffer& operator=(const FileBuffer&) = delete;

    // Replaces the memory by size bytes of undefined content; throws std::bad_alloc.
    void resize(uint64_t size);
    char* begin() const { return data_; }
    uint64_t capacity() const { return size_; }

private:
    void release();

    char* data_ = nullptr;
    uint64_t size_ = 0;
    uint64_t mapped_ = 0;
};

}  // namespace qnsdk::installer
