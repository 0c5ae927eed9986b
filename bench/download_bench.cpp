// download-bench: one download through the parallel downloader into a file, as the helper does
// it, with a sink that keeps quiet (the progress lines are not what is measured).
// Usage: download-bench <URL> <CA certificate file> <output file> <size in bytes>
// Exit status 0 when the whole file was written.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "download/download_manager.h"

namespace {

using qnsdk::installer::IDownloadManagerEvents;

class QuietSink final : public IDownloadManagerEvents {
public:
    void on_download_status(Events event, uint64_t&, uint64_t&, int32_t code,
                            const char* message) override {
        if (event == DOWNLOAD_ERROR) {
            std::cerr << "download error " << code << ": " << message << '\n';
        }
    }
};

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: download-bench <URL> <CA certificate file> <output file> <size>\n";
        return 2;
    }
    const std::string certificates = read_file(argv[2]);
    std::ofstream output(argv[3], std::ios::binary | std::ios::trunc);
    uint64_t size = std::strtoull(argv[4], nullptr, 10);
    QuietSink sink;
    qnsdk::installer::DownloadManager manager(&sink);
    return manager.download(argv[1], certificates, output, size) ? 0 : 1;
}
