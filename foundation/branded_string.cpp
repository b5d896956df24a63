// branded_string.cpp — string-table lookup in the application's language and placeholder
// replacement.
#include "foundation/branded_string.h"

#include <atomic>
#include <mutex>

#include "platform/win/kernel/resources.h"

namespace Qor {
namespace {

// Looks up a string-table entry and swaps product placeholders in it for brand names.
// LoadBrandedString asks the stored query for a language, tries that language's entry first, then
// the system's choice, and copies what it finds into its own String before replacing. The
// replacement rows sit in one process-wide table, built when a substituting load first needs it.
// The query is read anew on each load, so setting it affects later loads only.
std::atomic<ApplicationLanguageQuery> g_languageQuery{nullptr};

struct BrandingState {
  std::mutex mutex;
  std::atomic<bool> built{false};
  BrandingTable table;
};

BrandingState& State() {
  static BrandingState state;
  return state;
}

// The entry of block (id >> 4) + 1 in `language` (exactly that language), or in FindResourceW's
// choice when `language` is 0. Null when the block or a non-empty entry is missing.
LPCWSTR FindEntry(HMODULE module, UINT id, LANGID language, int* length) {
  // String tables are stored in blocks of 16, named from 1: id 20007 gives 1250 + 1, so block
  // 1251, where it is entry 7.
  LPCWSTR blockName = MAKEINTRESOURCEW((id >> 4) + 1);
  HRSRC found = language != 0 ? FindResourceExW(module, RT_STRING, blockName, language)
                              : FindResourceW(module, blockName, RT_STRING);
  if (found == nullptr) return nullptr;
  if (language != 0 && GetResourceLanguage(found) != language) return nullptr;
  const void* block = LockResource(LoadResource(module, found));
  const DWORD size = SizeofResource(module, found);
  return FindStringInBlock(block, size, id, length);
}

}  // namespace

void SetApplicationLanguageQuery(ApplicationLanguageQuery query) { g_languageQuery = query; }

void AddBrandingPair(BrandingTable& table, const String& placeholder, const String& replacement) {
  table.emplace_back(placeholder, replacement);
}

void BuildBrandingTable(BrandingTable& table) {
  // This row must precede the next one; otherwise TRELL would match first and leave
  // "VireonixFORWINDOWS".
  AddBrandingPair(table, u"TRELLFORWINDOWS", u"Vireonix");
  AddBrandingPair(table, u"TRELL", u"Vireonix");
  AddBrandingPair(table, u"VOLTRUNE", u"Voltrune");
  AddBrandingPair(table, u"OEM", u"Quorvantelics");
}

const BrandingTable& GetBrandingTable() {
  BrandingState& state = State();
  // The acquire load pairs with the release store below, so a thread that sees true also sees the
  // finished rows and can read them without the lock.
  if (!state.built.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> lock(state.mutex);
    // Another thread may have finished the build while this one waited for the mutex; building
    // again would append the rows twice.
    if (!state.built.load(std::memory_order_relaxed)) {
      try {
        BuildBrandingTable(state.table);
      } catch (...) {
        state.table.clear();  // the next call tries again
        throw;
      }
      state.built.store(true, std::memory_order_release);
    }
  }
  return state.table;
}

bool IsBrandingTableBuilt() { return State().built.load(std::memory_order_acquire); }

void ReplaceBrandingPlaceholders(String& text, const BrandingTable& table) {
  for (const auto& [placeholder, replacement] : table) {
    // An empty placeholder matches at every position, so the loop below would keep inserting
    // without end.
    if (placeholder.IsEmpty()) continue;
    std::size_t from = 0;
    for (;;) {
      const std::size_t at = text.View().find(placeholder.View(), from);
      if (at == std::u16string_view::npos) break;
      text.Replace(static_cast<std::uint32_t>(at), placeholder.Length(), replacement);
      // With "xOEMy" the match is at 1 and the search resumes at 1 + 13 = 14, on the "y".
      from = at + replacement.Length();
    }
  }
}

}  // namespace Qor

Qor::String LoadBrandedString(HMODULE module, UINT id, bool substitute) {
  if (id == 0) return Qor::String();
  int length = 0;
  LPCWSTR entry = nullptr;
  if (Qor::ApplicationLanguageQuery query = Qor::g_languageQuery.load()) {
    if (const LANGID language = query()) entry = Qor::FindEntry(module, id, language, &length);
  }
  if (entry == nullptr || length <= 0) entry = Qor::FindEntry(module, id, 0, &length);
  if (entry == nullptr || length <= 0) return Qor::String();
  Qor::String text = Qor::String::StringFromCount(entry, length);
  // An entry holding NUL units still gets its own text of the full count.
  if (text.Length() != static_cast<std::uint32_t>(length)) {
    text = Qor::String(std::u16string_view(entry, static_cast<std::size_t>(length)));
  }
  if (substitute) Qor::ReplaceBrandingPlaceholders(text, Qor::GetBrandingTable());
  return text;
}
