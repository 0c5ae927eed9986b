// Preloaded into the helper by tests that need a shell command which cannot be started: popen
// fails with EAGAIN (as when no process can be forked) for every command containing the text of
// QN_FAIL_POPEN_MATCH, and runs every other command as usual.
#include <dlfcn.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using PopenFunction = FILE* (*)(const char* command, const char* mode);

bool command_is_refused(const char* command) {
    const char* match = std::getenv("QN_FAIL_POPEN_MATCH");
    return match && *match && command && std::strstr(command, match);
}

}  // namespace

extern "C" FILE* popen(const char* command, const char* mode) {
    if (command_is_refused(command)) {
        errno = EAGAIN;
        return nullptr;
    }
    const auto real_popen = reinterpret_cast<PopenFunction>(dlsym(RTLD_NEXT, "popen"));
    if (!real_popen) {
        errno = ENOSYS;
        return nullptr;
    }
    return real_popen(command, mode);
}
