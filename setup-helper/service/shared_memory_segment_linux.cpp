/*
 * Checks a POSIX shared-memory segment without mapping it: the segment is opened read-only and the
 * size reported by fstat is compared with the wanted size.
 */
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "service/shared_memory_segment.h"

namespace qnsdk::service::shared {

bool segment_is_readable(const std::string& posix_name, size_t size) {
    const int fd = shm_open(posix_name.c_str(), O_RDONLY, 0);
    if (fd < 0) {
        return false;
    }
    struct stat info {};
    const bool large_enough = fstat(fd, &info) == 0 && static_cast<size_t>(info.st_size) >= size;
    close(fd);
    return large_enough;
}

}  // namespace qnsdk::service::shared
