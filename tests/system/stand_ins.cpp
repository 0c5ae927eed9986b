#include "stand_ins.h"

#include <cstdlib>

#include "support/child_process.h"

namespace qn::test {
namespace {

std::vector<std::string> nul_fields(const std::string& text) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t end; (end = text.find('\0', start)) != std::string::npos; start = end + 1) {
        fields.push_back(text.substr(start, end - start));
    }
    return fields;
}

}  // namespace

StandIns::StandIns() : record_(dir_.file("record")) {
    const char* path = std::getenv("PATH");
    saved_path_ = path ? path : "";
    setenv("PATH", (folder() + ":" + saved_path_).c_str(), 1);
    setenv("QN_STANDIN_RECORD", record_.c_str(), 1);
    setenv("QN_STANDIN_DIR", folder().c_str(), 1);
    unsetenv("QN_STANDIN_EXIT");
}

StandIns::~StandIns() {
    setenv("PATH", saved_path_.c_str(), 1);
    unsetenv("QN_STANDIN_RECORD");
    unsetenv("QN_STANDIN_EXIT");
}

void StandIns::fail_with(int status) {
    setenv("QN_STANDIN_EXIT", std::to_string(status).c_str(), 1);
}

std::vector<StandInCall> StandIns::calls() const {
    const auto fields = nul_fields(read_file(record_));
    std::vector<StandInCall> result;
    for (size_t i = 0; i + 1 < fields.size();) {
        StandInCall call{fields[i], {}};
        const size_t count = std::stoul(fields[i + 1]);
        i += 2;
        for (size_t j = 0; j < count && i < fields.size(); ++j, ++i) {
            call.arguments.push_back(fields[i]);
        }
        result.push_back(call);
    }
    return result;
}

std::string StandIns::folder() {
    return source_dir() + "/tests/stand-ins";
}

}  // namespace qn::test
