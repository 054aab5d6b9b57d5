#pragma once

#include "platform/Registry.h"

#include <stdexcept>
#include <string>

// One registry value read the way the About box reads the System Information tool's place.
namespace platform::registry {

struct EmptyValue : std::runtime_error {
    EmptyValue() : std::runtime_error("registry value holds no bytes") {}
};

// Reads the value `SubKeyRef` of key `KeyName` below `KeyRoot` into `KeyVal` (UTF-8). False,
// with `KeyVal` emptied, when the key cannot be opened or the value cannot be read
// (missing, or over 1024 bytes). A string keeps its text without the terminating NUL; a
// double word is appended to what `KeyVal` held, as a number; any other type leaves
// `KeyVal` as it was. A value of 0 bytes throws EmptyValue.
bool GetKeyValue(Key KeyRoot, const std::string& KeyName, const std::string& SubKeyRef,
                 std::string& KeyVal);

} // namespace platform::registry
