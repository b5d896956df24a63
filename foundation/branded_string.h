// branded_string.h — string-table texts with product-name placeholders replaced.
//
// LoadBrandedString(module, id, substitute) finds string `id` in the RT_STRING table of `module`
// (null: the running executable, i.e. the host application), preferring the language of the host's
// application object, and returns it as a new Qor::String (capacity max(8, n + 1)). When
// `substitute` is true the product placeholders are replaced, rows in this order, each row
// searching the text left to right and never re-searching what it inserted (case-sensitive
// substrings):
//   "TRELLFORWINDOWS" -> "Vireonix", "TRELL" -> "Vireonix", "VOLTRUNE" -> "Voltrune",
//   "OEM" -> "Quorvantelics".
// A missing block, a missing or empty entry and id 0 give the shared empty string; nothing throws
// except std::bad_alloc.
#pragma once
#include <utility>
#include <vector>

#include "foundation/qor_string.h"
#include "platform/base/windef.h"

Qor::String LoadBrandedString(HMODULE module, UINT id, bool substitute);

namespace Qor {

// Where the host application's user-interface language comes from. The function returns the
// 16-bit language id of the application object, or 0 when no application object exists (then only
// the system's ordinary language choice is used). Set by the application framework at start-up;
// without it no application object is assumed.
using ApplicationLanguageQuery = LANGID (*)();
void SetApplicationLanguageQuery(ApplicationLanguageQuery query);

// The branding table: (placeholder, replacement) rows in replacement order.
using BrandingTable = std::vector<std::pair<String, String>>;
// Fills `table` with the four rows of the file comment.
void BuildBrandingTable(BrandingTable& table);
void AddBrandingPair(BrandingTable& table, const String& placeholder, const String& replacement);
// The process's table, built once (thread-safe) on first call; a failed build is retried next time.
const BrandingTable& GetBrandingTable();
// True once GetBrandingTable has built the table.
bool IsBrandingTableBuilt();
// Applies the rows of `table` to `text` as described in the file comment.
void ReplaceBrandingPlaceholders(String& text, const BrandingTable& table);

}  // namespace Qor
