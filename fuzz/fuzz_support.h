// Helpers shared by the fuzz targets: turning the raw input into the pieces a parser takes,
// a private scratch folder for parsers that read files, and failing loudly on a broken promise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "support/temp_dir.h"

namespace qn::fuzz {

// Separates the parts of an input that feeds more than one value (seeds use it as a line).
constexpr char kPartSeparator[] = "\n====\n";

std::string input_text(const uint8_t* data, size_t size);

// The text before and after the first separator; without one, the whole text and nothing.
std::pair<std::string, std::string> split_input(const std::string& text);

// Aborts with the message, so that libFuzzer keeps the input as a crash.
void require(bool condition, const char* message);

// A folder of this process's own under $TMPDIR, removed with everything in it at exit.
const qn::test::TempDir& scratch_dir();

using qn::test::read_file;
using qn::test::write_file;

}  // namespace qn::fuzz
