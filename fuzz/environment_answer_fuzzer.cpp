// The answer to the environment query picks the server every later request goes to. Input:
// the environment, the separator, then the answer.
#include "fuzz_support.h"
#include "omaha/environment_answer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto [environment, answer] = qn::fuzz::split_input(qn::fuzz::input_text(data, size));
    qnsdk::installer::find_environment_url(answer, environment);
    return 0;
}
