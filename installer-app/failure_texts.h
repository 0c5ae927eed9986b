// What the installer tells the user for each error code of the setup helper.
#pragma once

#include <cstdint>

namespace qnsdk::installer {

// The error code that asks the user for administrator permission (also a cancelled
// authorization); its display offers Continue instead of Close.
constexpr int32_t kPermissionRequiredCode = 15;

// The untranslated failure text of an error code; a generic text for codes without their own.
const char* failure_text_for_code(int32_t code);

}  // namespace qnsdk::installer
