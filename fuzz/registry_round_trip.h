// What both registry targets check: a registry file that opens must commit after any edit, the
// committed file must open again, and once read back and committed, reading and committing it
// again must change nothing. (The first round may still move values: elements sharing a key
// all take the later one's values, and pretty printing adds white-space text.)
#pragma once

#include <string>

#include "fuzz_support.h"

namespace qn::fuzz {

// Opens a fresh Registry on the file at path and commits it; the file afterwards.
template <class Registry>
std::string reopen_and_commit(const std::string& path) {
    Registry reread;
    require(reread.open(path), "a committed registry opens again");
    require(reread.commit(), "a reopened registry commits");
    return read_file(path);
}

// Writes input to the scratch file file_name, opens it, hands the registry to edit and commits.
// When the file opened, check(path) runs on the committed file before the round trip.
template <class Registry, class Edit, class Check>
void fuzz_registry_file(const std::string& input, const std::string& file_name, Edit edit,
                        Check check) {
    const std::string path = scratch_dir().file(file_name);
    write_file(path, input);
    Registry registry;
    const bool opened = registry.open(path);
    edit(registry);
    const bool committed = registry.commit();
    if (!opened) {
        return;
    }
    require(committed, "an opened registry commits");
    check(path);
    const std::string settled = reopen_and_commit<Registry>(path);
    require(reopen_and_commit<Registry>(path) == settled,
            "committing what was read back changes nothing");
}

}  // namespace qn::fuzz
