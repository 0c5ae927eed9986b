// Inputs the fuzz targets found faults with, kept so that the faults stay fixed.
#include <gtest/gtest.h>

#include <string>

#include "omaha/environment_answer.h"

namespace {

std::string nested_around(const std::string& inner, int depth) {
    std::string open;
    std::string close;
    for (int level = 0; level < depth; ++level) {
        open += "<a>";
        close += "</a>";
    }
    return "<response>" + open + inner + close + "</response>";
}

const char kEnv[] = "<env env_id=\"dev\" url=\"https://127.0.0.1:1/found\"/>";

struct AnswerCase {
    const char* name;
    std::string answer;
    std::string url;
};

class EnvironmentAnswer : public ::testing::TestWithParam<AnswerCase> {};

// An answer nested a million levels deep overflowed the stack when its document was released;
// it now reads as an answer that names no server.
TEST_P(EnvironmentAnswer, DeepAnswersNameNoServer) {
    EXPECT_EQ(qnsdk::installer::find_environment_url(GetParam().answer, "dev"), GetParam().url);
}

INSTANTIATE_TEST_SUITE_P(
    Table, EnvironmentAnswer,
    ::testing::Values(AnswerCase{"Flat", nested_around(kEnv, 0), "https://127.0.0.1:1/found"},
                      AnswerCase{"Nested", nested_around(kEnv, 100), "https://127.0.0.1:1/found"},
                      AnswerCase{"MillionLevels", nested_around(kEnv, 1000000), ""},
                      AnswerCase{"Malformed", "<response><env", ""}),
    [](const ::testing::TestParamInfo<AnswerCase>& test) { return test.param.name; });

}  // namespace
