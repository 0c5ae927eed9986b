// The running service's status record in named shared memory: read before a restart or an
// uninstall to learn whether the service is in use.
#pragma once

#include <Poco/SharedMemory.h>

#include <cstdint>
#include <memory>
#include <string>

namespace qnsdk::service::shared {

// The record at offset 0 of the segment, in native byte order.
struct SharedServiceInfo {
    uint32_t first_word;         // offset 0; not interpreted here
    int32_t active_connections;  // offset 4; above 0: the service is in use
    uint32_t third_word;         // offset 8; not interpreted here
    uint8_t flag;                // offset 12; not interpreted here
};

// The segment name turned into a valid POSIX shared-memory name: one leading "/" and no other.
std::string posix_shared_memory_name(const std::string& segment_name);
// The POSIX name of the running service's segment.
std::string shared_memory_name();

class SharedServiceInfoController {
public:
    // A reader of the service's segment, owned by the caller; nullptr when the segment cannot be
    // opened (the service is not running). Never creates the segment.
    static SharedServiceInfoController* create_reader();
    // The same for the segment with the given POSIX name.
    static SharedServiceInfoController* create_reader(const std::string& posix_name);
    // Creates the segment with the given POSIX name and owns it: it is removed with the
    // controller. For stand-ins of the service; nullptr on failure.
    static SharedServiceInfoController* create_writer(const std::string& posix_name);

    // Copies the record out of the segment. A torn read of a record being written is accepted.
    // Always 0.
    int read(SharedServiceInfo& info);
    // Copies the record into the segment; false for a reader.
    bool write(const SharedServiceInfo& info);

    ~SharedServiceInfoController();
    SharedServiceInfoController(const SharedServiceInfoController&) = delete;
    SharedServiceInfoController& operator=(const SharedServiceInfoController&) = delete;

private:
    explicit SharedServiceInfoController(bool owner);
    static SharedServiceInfoController* create(const std::string& posix_name, bool owner);

    std::shared_ptr<Poco::SharedMemory> memory_;
    bool owner_;
};

}  // namespace qnsdk::service::shared
