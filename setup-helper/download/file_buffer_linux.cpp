#include "download/file_buffer.h"

#include <sys/mman.h>

#include <new>

namespace qnsdk::installer {
namespace {

// The huge page size of x86-64; mappings are rounded up to it so that every page can be one.
constexpr uint64_t kHugePageSize = 2 * 1024 * 1024;

}  // namespace

FileBuffer::~FileBuffer() {
    release();
}

void FileBuffer::resize(uint64_t size) {
    release();
    if (size == 0) {
        return;
    }
    const uint64_t mapped = (size + kHugePageSize - 1) / kHugePageSize * kHugePageSize;
    void* memory =
        mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        throw std::bad_alloc();
    }
    // Only a hint: without transparent huge pages the buffer works with normal pages.
    madvise(memory, mapped, MADV_HUGEPAGE);
    data_ = static_cast<char*>(memory);
    size_ = size;
    mapped_ = mapped;
}

void FileBuffer::release() {
    if (data_) {
        munmap(data_, mapped_);
    }
    data_ = nullptr;
    size_ = 0;
    mapped_ = 0;
}

}  // namespace qnsdk::installer
