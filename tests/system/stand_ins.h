// Puts the recording stand-ins first on PATH for one test and reads back what they recorded.
#pragma once

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace qn::test {

struct StandInCall {
    std::string tool;
    std::vector<std::string> arguments;
};

class StandIns {
public:
    StandIns();
    ~StandIns();
    StandIns(const StandIns&) = delete;
    StandIns& operator=(const StandIns&) = delete;

    // Makes every stand-in exit with status from now on.
    void fail_with(int status);
    // The calls recorded so far, in order.
    std::vector<StandInCall> calls() const;
    // The folder holding the stand-ins.
    static std::string folder();

private:
    TempDir dir_;
    std::string record_;
    std::string saved_path_;
};

}  // namespace qn::test
