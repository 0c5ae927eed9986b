// Platform checks on named shared-memory segments.
#pragma once

#include <cstddef>
#include <string>

namespace qnsdk::service::shared {

// True when the segment with the POSIX name exists, can be opened for reading and is at least
// size bytes long (mapping a shorter one would fault on reading).
bool segment_is_readable(const std::string& posix_name, size_t size);

}  // namespace qnsdk::service::shared
