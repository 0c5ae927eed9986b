// memory-floor: the memory work of the helper's download without the network. It allocates the
// downloader's file buffer for the given size, has four threads write their quarter of it once,
// as the range workers do, and writes the whole buffer to the output file in one go, as the
// downloader does. On machines where the first write to fresh memory is slow (virtual machines
// whose host backs the guest's memory anew after it was freed), this alone can take longer than
// a download that streams into the page cache.
// Usage: memory-floor <size in bytes> <output file>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <thread>
#include <vector>

#include "download/file_buffer.h"

namespace {

constexpr uint64_t kWorkers = 4;

void fill_in_quarters(char* buffer, uint64_t size) {
    std::vector<std::thread> workers;
    const uint64_t quarter = size / kWorkers;
    for (uint64_t i = 0; i < kWorkers; ++i) {
        const uint64_t first = i * quarter;
        const uint64_t length = i + 1 == kWorkers ? size - first : quarter;
        workers.emplace_back([=] { std::memset(buffer + first, 0x5a, length); });
    }
    for (auto& worker : workers) {
        worker.join();
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: memory-floor <size in bytes> <output file>\n";
        return 2;
    }
    const uint64_t size = std::strtoull(argv[1], nullptr, 10);
    qnsdk::installer::FileBuffer buffer;
    buffer.resize(size);
    fill_in_quarters(buffer.begin(), size);
    std::ofstream output(argv[2], std::ios::binary | std::ios::trunc);
    output.write(buffer.begin(), static_cast<std::streamsize>(size));
    output.flush();
    return output ? 0 : 1;
}
