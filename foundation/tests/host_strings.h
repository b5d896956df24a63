// host_strings.h — a string table registered for the test executable, standing in for the host
// application's texts, and a helper that builds RT_STRING blocks.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "platform/base/windef.h"

namespace test_support {

// The bytes of the RT_STRING block holding `entries` (index within the block -> text).
std::vector<unsigned char> StringBlock(const std::map<int, std::u16string>& entries);

// Registers `texts` (id -> text) in `language` for `module` (null: the executable); the
// registration lives until the process ends.
void RegisterStrings(HMODULE module, const std::map<UINT, std::u16string>& texts,
                     LANGID language = 0x0409);

// The host texts the foundation tests use (error texts, keyword, locale messages); registered once.
void RegisterHostStrings();

}  // namespace test_support
