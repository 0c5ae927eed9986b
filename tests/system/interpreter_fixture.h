// A private folder and captured event lines for the CommandsInterpreter tests.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "util/event_lines.h"

namespace qn::test {

class InterpreterTest : public ::testing::Test {
protected:
    void SetUp() override { qnsdk::util::set_event_output(&events_); }
    void TearDown() override { qnsdk::util::set_event_output(nullptr); }

    // The event lines written so far.
    std::vector<std::string> events() const {
        std::vector<std::string> lines;
        std::istringstream in(events_.str());
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    TempDir dir_;
    std::ostringstream events_;
};

}  // namespace qn::test
