// What a download worker reports to: the finished part and every status change.
#pragma once

#include <Poco/Buffer.h>

#include <cstdint>
#include <string>

#include "download/download_manager_events.h"

namespace qnsdk::installer {

class IDownloadThreadConsumer {
public:
    // The part holds length bytes that belong at offset of the file.
    virtual void on_partial_download_complete(Poco::Buffer<char>& part, uint64_t offset,
                                              uint64_t length) = 0;
    // The consumer sets stop when the worker must end at once.
    virtual void on_download_status(IDownloadManagerEvents::Events event, uint64_t& bytes,
                                    int32_t code, std::string message, bool& stop) = 0;

protected:
    // Consumers are never deleted through this interface.
    ~IDownloadThreadConsumer() = default;
};

}  // namespace qnsdk::installer
