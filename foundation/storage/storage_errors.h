// storage_errors.h — the exceptions raised inside the compound scratch file's objects. They never
// leave an interface operation: each operation turns them into its HRESULT.
#pragma once
#include <cstddef>

#include "platform/base/winerror.h"

namespace Qor::Compound {

// The code of "too many entries" and "Error reading Storage Entry Table".
inline constexpr HRESULT kStorageTableError = MakeHr(0xA0048210u);

// Throws XQor kStorageTableError with "ElementTable::Resize : too many entries (<capacity>)"
// followed by context (" in file <path> | <storage name>", or nothing).
[[noreturn]] void ThrowTooManyEntries(std::size_t capacity, const char16_t* context);
// Throws XQor kStorageTableError with "Error reading Storage Entry Table".
[[noreturn]] void ThrowTableReadError();

}  // namespace Qor::Compound
