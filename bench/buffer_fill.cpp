// buffer-fill: allocates a buffer of the given size the way the downloader allocates its file
// buffer and writes every byte of it once. Its time is the floor of any download that assembles
// the file in memory: on machines where the first write to fresh memory is slow, it shows how
// much of a download's time that alone takes.
// Usage: buffer-fill <size in bytes>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: buffer-fill <size in bytes>\n";
        return 2;
    }
    const auto size = static_cast<size_t>(std::strtoull(argv[1], nullptr, 10));
    if (size == 0) {
        return 0;
    }
    std::unique_ptr<char[]> buffer(new char[size]);
    std::memset(buffer.get(), 0x5a, size);
    // Read back, so that the writes cannot be optimised away.
    return buffer[size / 2] == 0x5a ? 0 : 1;
}
