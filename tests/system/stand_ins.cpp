#include "stand_ins.h"

#include <cstdlib>

#include "support/child_process.h"
#include "support/standin_record.h"

namespace qn::test {
// record_ relies on dir_ being declared, and so built, before it.
StandIns::StandIns() : record_(dir_.file("record")) {
    const char* path = std::getenv("PATH");
    saved_path_ = path ? path : "";
    setenv("PATH", (folder() + ":" + saved_path_).c_str(), 1);
    setenv("QN_STANDIN_RECORD", record_.c_str(), 1);
    setenv("QN_STANDIN_DIR", folder().c_str(), 1);
    // Clears any failure status left by an earlier fail_with.
    unsetenv("QN_STANDIN_EXIT");
}

StandIns::~StandIns() {
    // An unset PATH was saved as empty, so it is restored as an empty string.
    setenv("PATH", saved_path_.c_str(), 1);
    unsetenv("QN_STANDIN_RECORD");
    unsetenv("QN_STANDIN_EXIT");
}

void StandIns::fail_with(int status) {
    setenv("QN_STANDIN_EXIT", std::to_string(status).c_str(), 1);
}

std::vector<StandInCall> StandIns::calls() const {
    std::vector<StandInCall> result;
    for (const auto& call : parse_standin_record(read_file(record_))) {
        result.push_back({call.name, call.args});
    }
    return result;
}

std::string StandIns::folder() {
    return source_dir() + "/tests/stand-ins";
}

}  // namespace qn::test
