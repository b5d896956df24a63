// rc_symbols.h — the platform's named constants that resource scripts use in style and flag
// expressions (window, dialog and control styles, virtual keys, common ids, version-file values).
// A script's own #define of the same name takes precedence.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace rc {

// The value of a built-in constant, or nothing when `name` is not one.
std::optional<std::uint32_t> BuiltinSymbol(const std::string& name);

}  // namespace rc
