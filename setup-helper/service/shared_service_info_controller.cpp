/*
 * Opens the service's status segment through Poco::SharedMemory and copies its 16-byte record
 * field by field between the segment and a SharedServiceInfo. A reader is made only after
 * segment_is_readable confirms that the segment exists and is large enough, so a missing service
 * yields nullptr. A writer creates the segment and owns it. Names come in two forms: the POSIX
 * name, with one leading "/", for shm_open, and the same name without it for Poco.
 */
#include "service/shared_service_info_controller.h"

#include <Poco/Exception.h>

#include <algorithm>
#include <cstring>

#include "service/shared_memory_segment.h"

namespace qnsdk::service::shared {

namespace {

// The name the service gives its segment; its "/" is not allowed inside a POSIX name.
constexpr const char kSegmentName[] = "K3W9RZ2TQM.group.com.qn.snt/696A97B9ABAF47109CE056D7";
// Bytes of the segment: the record and its padding.
constexpr size_t kSegmentSize = 16;
// Offsets of the record's fields in the segment.
constexpr size_t kFirstWordOffset = 0;
constexpr size_t kConnectionsOffset = 4;
constexpr size_t kThirdWordOffset = 8;
constexpr size_t kFlagOffset = 12;

// Poco adds the leading "/" of a POSIX name itself.
std::string poco_name(const std::string& posix_name) {
    // "/abc" becomes "abc", and a name without a leading "/" passes unchanged.
    return posix_name.empty() || posix_name[0] != '/' ? posix_name : posix_name.substr(1);
}

// memcpy at fixed offsets, rather than casting the segment to the struct, keeps the struct's own
// padding and alignment out of the layout.
template <class Field>
void copy_out(const char* segment, size_t offset, Field& field) {
    std::memcpy(&field, segment + offset, sizeof(field));
}

template <class Field>
void copy_in(char* segment, size_t offset, const Field& field) {
    std::memcpy(segment + offset, &field, sizeof(field));
}

}  // namespace

std::string posix_shared_memory_name(const std::string& segment_name) {
    std::string name = segment_name;
    // "a/b" gives "/a_b": every "/" becomes "_" and one "/" goes in front.
    std::replace(name.begin(), name.end(), '/', '_');
    return "/" + name;
}

std::string shared_memory_name() {
    return posix_shared_memory_name(kSegmentName);
}

SharedServiceInfoController::SharedServiceInfoController(bool owner) : owner_(owner) {}

SharedServiceInfoController::~SharedServiceInfoController() = default;

SharedServiceInfoController* SharedServiceInfoController::create_reader() {
    return create_reader(shared_memory_name());
}

SharedServiceInfoController* SharedServiceInfoController::create_reader(
    const std::string& posix_name) {
    // The segment can vanish between this check and the open in create. The exception caught there
    // then turns into nullptr.
    if (!segment_is_readable(posix_name, kSegmentSize)) {
        return nullptr;
    }
    return create(posix_name, false);
}

SharedServiceInfoController* SharedServiceInfoController::create_writer(
    const std::string& posix_name) {
    return create(posix_name, true);
}

SharedServiceInfoController* SharedServiceInfoController::create(const std::string& posix_name,
                                                                 bool owner) {
    // The unique_ptr frees the controller if the mapping throws, and release hands it to the
    // caller only on success.
    std::unique_ptr<SharedServiceInfoController> controller(new SharedServiceInfoController(owner));
    const auto access = owner ? Poco::SharedMemory::AM_WRITE : Poco::SharedMemory::AM_READ;
    try {
        // With server = owner, only a writer creates the segment and removes it at the end.
        controller->memory_ = std::make_shared<Poco::SharedMemory>(
            poco_name(posix_name), kSegmentSize, access, nullptr, owner);
    } catch (const Poco::Exception&) {
        return nullptr;
    }
    return controller.release();
}

int SharedServiceInfoController::read(SharedServiceInfo& info) {
    const char* segment = memory_->begin();
    copy_out(segment, kFirstWordOffset, info.first_word);
    copy_out(segment, kConnectionsOffset, info.active_connections);
    copy_out(segment, kThirdWordOffset, info.third_word);
    copy_out(segment, kFlagOffset, info.flag);
    return 0;
}

bool SharedServiceInfoController::write(const SharedServiceInfo& info) {
    // A reader's mapping is opened with read access only, so writing is refused here before the
    // memory is touched.
    if (!owner_) {
        return false;
    }
    char* segment = memory_->begin();
    copy_in(segment, kFirstWordOffset, info.first_word);
    copy_in(segment, kConnectionsOffset, info.active_connections);
    copy_in(segment, kThirdWordOffset, info.third_word);
    copy_in(segment, kFlagOffset, info.flag);
    return true;
}

}  // namespace qnsdk::service::shared
