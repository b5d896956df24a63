// resources.cpp — the per-module resource table, lookup with language fallback, string blocks and
// version blocks.
#include "platform/win/kernel/resources.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/base/winerror.h"
#include "platform/win/kernel/last_error.h"
#include "platform/win/kernel/module.h"

namespace {

// Keeps the resource arrays that modules register and serves lookups, strings and version data
// straight from them, without copying the arrays. Registration only records a batch and marks the
// module's index stale; the next Find rebuilds it under the table mutex and picks the item whose
// language ranks best. The HRSRC it returns is the item's own address, which LoadResource and
// SizeofResource read without the lock, so it is valid only as long as the registered array.
// String loading adds a walk through a counted block, and version queries walk a tree of nested
// nodes by key.
struct Batch {
  const ResourceItem* items;
  std::size_t count;
};

// A module's items by type, then by name (keys as KeyText gives them), each list newest batch
// first and in its batch's order: the order a scan of the batches meets them.
using NameIndex = std::unordered_map<std::u16string, std::vector<const ResourceItem*>>;
using TypeIndex = std::unordered_map<std::u16string, NameIndex>;

struct ModuleResources {
  // In order of registration; the arrays belong to the registering module.
  std::vector<Batch> batches;
  // Holds pointers into the batches' arrays, so it must not be read after a batch is removed until
  // it has been rebuilt.
  TypeIndex index;
  bool indexed = false;  // the index holds every batch (made again after a change)
};

struct Table {
  std::mutex mutex;
  std::map<HMODULE, ModuleResources> modules;
};

Table& Resources() {
  // Never destroyed: modules unregister from their static destructors, which may run after this
  // file's statics would have been.
  static Table* table = new Table;
  return *table;
}

std::atomic<LANGID> g_systemLanguage{kDefaultResourceLanguage};
// Only stored and handed back here; no lookup in this file consults it.
std::atomic<LANGID> g_uiLanguage{kDefaultResourceLanguage};

// Letters outside a to z pass unchanged, so names that differ in the case of an accented letter
// stay different.
WCHAR UpperAscii(WCHAR c) { return (c >= u'a' && c <= u'z') ? static_cast<WCHAR>(c - 32) : c; }

// A text "#123" stands for the id 123, as the platform accepts it.
LPCWSTR Normalise(LPCWSTR key) {
  // The id test must come before key[0], because an id is a small number in a pointer's place and
  // cannot be dereferenced.
  if (!key || IS_INTRESOURCE(key) || key[0] != u'#' || key[1] == 0) return key;
  std::uintptr_t id = 0;
  for (const WCHAR* p = key + 1; *p; ++p) {
    if (*p < u'0' || *p > u'9') return key;
    id = id * 10 + static_cast<std::uintptr_t>(*p - u'0');
    // Checked after each digit, so id cannot overflow however long the text is. "#70000" stays a
    // name, while "#65535" becomes an id.
    if (id > 0xFFFF) return key;
  }
  return MAKEINTRESOURCEW(id);
}

// A key as the index holds it: an id (also "#123") as a mark and its number, a name as another
// mark and its text in upper case, so that two keys the platform takes for the same are equal.
std::u16string KeyText(LPCWSTR key) {
  key = Normalise(key);
  // The marks keep ids and names apart: id 65 gives "#A", since 65 is the code of A, while the
  // name "a" gives "$A". The number may be any 16-bit unit, even 0, so the text is compared by its
  // size and not as a NUL-terminated string.
  if (IS_INTRESOURCE(key))
    return std::u16string{u'#', static_cast<char16_t>(reinterpret_cast<std::uintptr_t>(key))};
  std::u16string text(1, u'$');
  for (; *key; ++key) text += UpperAscii(*key);
  return text;
}

// The caller must hold the table mutex, as this may rebuild the index in place. Building on first
// lookup lets a module register several batches at the cost of one rebuild.
const TypeIndex& IndexOf(ModuleResources& module) {
  if (!module.indexed) {
    module.index.clear();
    for (auto batch = module.batches.rbegin(); batch != module.batches.rend(); ++batch)
      for (std::size_t i = 0; i < batch->count; ++i) {
        const ResourceItem& item = batch->items[i];
        module.index[KeyText(item.type)][KeyText(item.name)].push_back(&item);
      }
    module.indexed = true;
  }
  return module.index;
}

HRSRC ToHandle(const ResourceItem* item) {
  return reinterpret_cast<HRSRC>(const_cast<ResourceItem*>(item));
}
const ResourceItem* FromHandle(HRSRC resource) {
  return reinterpret_cast<const ResourceItem*>(resource);
}

// Candidate ranks: lower is preferred; kNoRank excludes. `rank` maps a language to its rank.
template <typename Rank>
HRSRC Find(HMODULE module, LPCWSTR type, LPCWSTR name, Rank rank) {
  // Resolved before the lookup because the table is keyed by real handles; a null module cannot be
  // registered.
  if (!module) module = GetModuleHandleW(nullptr);
  if (!type || !name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Table& table = Resources();
  std::lock_guard<std::mutex> lock(table.mutex);
  auto it = table.modules.find(module);
  if (it == table.modules.end()) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
  }
  const TypeIndex& index = IndexOf(it->second);
  const auto names = index.find(KeyText(type));
  if (names == index.end()) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
  }
  const auto items = names->second.find(KeyText(name));
  if (items == names->second.end()) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  // Newest batch first, so that a later registration hides an earlier one with the same key.
  const ResourceItem* best = nullptr;
  // Read only once best is set, so its starting value does not matter.
  int bestRank = 0;
  for (const ResourceItem* item : items->second) {
    // The strict comparison keeps the first item met among equal ranks: the newest batch wins, and
    // within one batch the earlier item. The list holds at least one item, because the index
    // creates it only when adding one, so best ends up non-null.
    const int r = rank(item->language);
    if (!best || r < bestRank) {
      best = item;
      bestRank = r;
    }
  }
  return ToHandle(best);
}

// With a system language of 0x0407, items in 0x040C, 0x0409 and 0x0407 rank 3, 2 and 1, so 0x0407
// is chosen; a neutral item would beat them all with 0. Only the primary part decides neutrality,
// so 0x0400 counts as neutral too.
int DefaultRank(LANGID language) {
  if (PRIMARYLANGID(language) == LANG_NEUTRAL) return 0;
  if (language == g_systemLanguage.load()) return 1;
  if (language == kDefaultResourceLanguage) return 2;
  return 3;
}

// Joins the bytes low first, so it reads the stored little-endian form at any alignment.
WORD ReadWord(const BYTE* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }

}  // namespace

BOOL RegisterModuleResources(HMODULE module, const ResourceItem* items, std::size_t count) {
  // Null items with a count of 0 are accepted and recorded as an empty batch.
  if (!module || (!items && count)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Table& table = Resources();
  std::lock_guard<std::mutex> lock(table.mutex);
  ModuleResources& resources = table.modules[module];
  resources.batches.push_back(Batch{items, count});
  resources.indexed = false;
  return TRUE;
}

void UnregisterModuleResources(HMODULE module, const ResourceItem* items) {
  Table& table = Resources();
  std::lock_guard<std::mutex> lock(table.mutex);
  auto it = table.modules.find(module);
  if (it == table.modules.end()) return;
  auto& batches = it->second.batches;
  // Batches are matched by array address alone, so an array registered twice loses both entries in
  // one call.
  batches.erase(std::remove_if(batches.begin(), batches.end(),
                               [items](const Batch& b) { return b.items == items; }),
                batches.end());
  // Makes the next lookup drop index pointers into the array that is going away.
  it->second.indexed = false;
  // Must come last, since batches refers into the entry erased here.
  if (batches.empty()) table.modules.erase(it);
}

LANGID GetSystemDefaultLangID() { return g_systemLanguage.load(); }
void SetSystemDefaultLangID(LANGID language) { g_systemLanguage.store(language); }
LANGID GetUserDefaultUILanguage() { return g_uiLanguage.load(); }
void SetUserDefaultUILanguage(LANGID language) { g_uiLanguage.store(language); }

HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) {
  // FindResourceW takes the name before the type, unlike FindResourceExW and Find.
  return Find(module, type, name, DefaultRank);
}

HRSRC FindResourceExW(HMODULE module, LPCWSTR type, LPCWSTR name, LANGID language) {
  if (PRIMARYLANGID(language) == LANG_NEUTRAL) return FindResourceW(module, name, type);
  // For 0x0407, an item in 0x0407 ranks 0, a neutral one 1 and any other 2. A shared primary
  // language earns nothing: 0x0807 ranks no better than 0x0409.
  return Find(module, type, name, [language](LANGID l) {
    if (l == language) return 0;
    if (PRIMARYLANGID(l) == LANG_NEUTRAL) return 1;
    return 2;
  });
}

HGLOBAL LoadResource(HMODULE /*module*/, HRSRC resource) {
  if (!resource) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  // The handle is the address of the registered bytes themselves, so there is nothing to free and
  // the bytes must not be written through it.
  return const_cast<BYTE*>(FromHandle(resource)->data);
}

LPVOID LockResource(HGLOBAL loaded) { return loaded; }

DWORD SizeofResource(HMODULE /*module*/, HRSRC resource) {
  return resource ? FromHandle(resource)->size : 0;
}

LANGID GetResourceLanguage(HRSRC resource) { return resource ? FromHandle(resource)->language : 0; }

// Entries have no offset table, so each one before the wanted slot must be stepped over. For id 35
// the slot is 35 & 15 = 3: if entry 0 holds 2 units and entries 1 and 2 are empty, the offset goes
// 0, 6, 8, 10, and the text of entry 3 starts at byte 12.
LPCWSTR FindStringInBlock(const void* block, DWORD size, UINT id, int* length) {
  if (length) *length = 0;
  if (!block) return nullptr;
  const BYTE* p = static_cast<const BYTE*>(block);
  std::size_t offset = 0;
  for (UINT index = 0; index <= (id & 15); ++index) {
    if (offset + 2 > size) return nullptr;
    std::size_t count = ReadWord(p + offset);
    offset += 2;
    if (index == (id & 15)) {
      if (count == 0 || offset + 2 * count > size) return nullptr;
      if (length) *length = static_cast<int>(count);
      return reinterpret_cast<LPCWSTR>(p + offset);
    }
    // A count that runs past the block is caught by the size check at the top of the next round,
    // before anything is read there.
    offset += 2 * count;
  }
  return nullptr;
}

namespace {

LPCWSTR StringFromResource(HMODULE module, HRSRC found, UINT id, int* length) {
  // Leaves *length untouched, so callers set it to 0 beforehand.
  if (!found) return nullptr;
  const void* data = LockResource(LoadResource(module, found));
  return FindStringInBlock(data, SizeofResource(module, found), id, length);
}

int DeliverString(LPCWSTR text, int length, LPWSTR buffer, int cchBufferMax) {
  // In this mode buffer is really the address of an LPCWSTR variable, which receives the pointer.
  if (cchBufferMax == 0) {
    *reinterpret_cast<LPCWSTR*>(buffer) = text;
    return text ? length : 0;
  }
  if (cchBufferMax < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // One unit is kept for the NUL: 12 units into a buffer of 8 copy 7 and return 7. A missing text
  // gives 0, which also keeps memcpy away from the null pointer.
  int n = text ? std::min(length, cchBufferMax - 1) : 0;
  if (n > 0) std::memcpy(buffer, text, static_cast<std::size_t>(n) * sizeof(WCHAR));
  buffer[n] = 0;
  return n;
}

// Blocks are numbered from 1 and hold 16 strings: id 35 gives (35 >> 4) + 1 = 3. The mask keeps
// the result within the 16 bits an id may have.
LPCWSTR BlockName(UINT id) { return MAKEINTRESOURCEW(((id >> 4) + 1) & 0xFFFF); }

}  // namespace

int LoadStringW(HMODULE module, UINT id, LPWSTR buffer, int cchBufferMax) {
  if (!buffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (!module) module = GetModuleHandleW(nullptr);
  int length = 0;
  LPCWSTR text =
      StringFromResource(module, FindResourceW(module, BlockName(id), RT_STRING), id, &length);
  return DeliverString(text, length, buffer, cchBufferMax);
}

int LoadStringLangW(HMODULE module, UINT id, LANGID language, LPWSTR buffer, int cchBufferMax) {
  if (!buffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (!module) module = GetModuleHandleW(nullptr);
  int length = 0;
  LPCWSTR text = StringFromResource(
      module, FindResourceExW(module, RT_STRING, BlockName(id), language), id, &length);
  // FindResourceExW already falls back to other languages for a missing block, so this second
  // search matters chiefly when the block it chose has no text for this id.
  if (!text) {
    text = StringFromResource(module, FindResourceW(module, BlockName(id), RT_STRING), id, &length);
  }
  return DeliverString(text, length, buffer, cchBufferMax);
}

// ---- version information ----

namespace {

// One node of a VS_VERSIONINFO tree: {WORD length, WORD valueLength, WORD type, key, pad, value,
// pad, children}, all inside [begin, begin + length).
struct VersionNode {
  // Points into the caller's block; the node owns only its key.
  const BYTE* begin = nullptr;
  std::size_t length = 0;
  std::u16string key;
  const BYTE* value = nullptr;
  // Size after clamping to the node, whereas valueLength is the count as stored.
  std::size_t valueBytes = 0;
  WORD valueLength = 0;
  WORD type = 0;
  // Counted from begin, and never beyond length.
  std::size_t childrenOffset = 0;
};

// Rounds up to a multiple of 4: 38 becomes 40, and 40 stays 40.
std::size_t Align4(std::size_t n) { return (n + 3) & ~static_cast<std::size_t>(3); }

// A root with the key VS_VERSION_INFO has 6 header bytes and 32 key bytes, which makes 38; the
// value therefore starts at 40, and with 52 value bytes the children start at 92.
bool ReadNode(const BYTE* begin, std::size_t available, VersionNode* node) {
  if (available < 6) return false;
  std::size_t length = ReadWord(begin);
  // The minimum of 6 covers the three header words and also guarantees that FindChild moves
  // forward.
  if (length < 6 || length > available) return false;
  node->begin = begin;
  node->length = length;
  node->valueLength = ReadWord(begin + 2);
  node->type = ReadWord(begin + 4);
  std::size_t offset = 6;
  node->key.clear();
  for (;;) {
    if (offset + 2 > length) return false;
    WORD c = ReadWord(begin + offset);
    offset += 2;
    if (c == 0) break;
    node->key += static_cast<char16_t>(c);
  }
  offset = Align4(offset);
  // Type 1 marks text, whose length is stored in characters: 8 means 16 bytes. Other values store
  // bytes.
  std::size_t valueBytes = node->type == 1 ? 2u * node->valueLength : node->valueLength;
  // The order matters: rounding up can carry offset past length, and length - offset would then
  // wrap.
  if (offset > length || valueBytes > length - offset) {
    // A text value may be stored without room for all it claims; accept what lies inside.
    if (offset > length) return false;
    valueBytes = std::min(valueBytes, length - offset);
  }
  node->value = begin + offset;
  node->valueBytes = valueBytes;
  // The padding after the value may not be counted in length, hence the limit.
  node->childrenOffset = std::min(length, Align4(offset + valueBytes));
  return true;
}

bool KeyEqualsIgnoreCase(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  }
  return true;
}

bool FindChild(const VersionNode& parent, const std::u16string& key, VersionNode* child) {
  std::size_t offset = parent.childrenOffset;
  while (offset + 6 <= parent.length) {
    VersionNode node;
    // A node that cannot be read ends the search, because its length is needed to find the next
    // sibling.
    if (!ReadNode(parent.begin + offset, parent.length - offset, &node)) return false;
    if (KeyEqualsIgnoreCase(node.key, key)) {
      *child = node;
      return true;
    }
    // A node's stored length may leave out its trailing padding: after a length of 30 the next
    // sibling starts 32 bytes on.
    offset += Align4(node.length);
  }
  return false;
}

HRSRC VersionResource(LPCWSTR file) {
  if (!file) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  HMODULE module = GetModuleHandleW(file);
  // The last error is the one GetModuleHandleW set.
  if (!module) return nullptr;
  return FindResourceW(module, MAKEINTRESOURCEW(1), RT_VERSION);
}

}  // namespace

DWORD GetFileVersionInfoSizeW(LPCWSTR file, DWORD* handle) {
  if (handle) *handle = 0;
  HRSRC found = VersionResource(file);
  return found ? SizeofResource(nullptr, found) : 0;
}

BOOL GetFileVersionInfoW(LPCWSTR file, DWORD /*handle*/, DWORD size, LPVOID data) {
  if (!data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  HRSRC found = VersionResource(file);
  if (!found) return FALSE;
  // A short buffer gets a cut block and the call still succeeds.
  DWORD n = std::min(size, SizeofResource(nullptr, found));
  std::memcpy(data, LockResource(LoadResource(nullptr, found)), n);
  return TRUE;
}

// Descends one tree level per path part and returns a pointer into block, so the result lives only
// as long as the block. "\StringFileInfo\040904b0\FileVersion" splits into an empty part, which is
// skipped, and three keys, each sought among the children of the node found before.
BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, UINT* length) {
  if (buffer) *buffer = nullptr;
  if (length) *length = 0;
  if (!block || !subBlock || !buffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  VersionNode node;
  const BYTE* begin = static_cast<const BYTE*>(block);
  if (!ReadNode(begin, ReadWord(begin), &node)) return FALSE;
  // Walk the path's keys, skipping empty parts ("\" alone is the root's value).
  std::u16string path(subBlock);
  std::size_t pos = 0;
  // The bound includes path.size() so that a last, possibly empty part is handled; pos then
  // becomes size + 1 and the loop ends.
  while (pos <= path.size()) {
    std::size_t next = path.find(u'\\', pos);
    if (next == std::u16string::npos) next = path.size();
    std::u16string key = path.substr(pos, next - pos);
    if (!key.empty()) {
      VersionNode child;
      if (!FindChild(node, key, &child)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return FALSE;
      }
      node = child;
    }
    pos = next + 1;
  }
  // A node that only groups children, or a text with no stored value, counts as not found; no last
  // error is set here.
  if (node.valueBytes == 0) return FALSE;
  *buffer = const_cast<BYTE*>(node.value);
  // Text is counted in characters from the clamped size, so 16 bytes report 8.
  if (length) {
    *length = node.type == 1 ? static_cast<UINT>(node.valueBytes / 2)
                             : static_cast<UINT>(node.valueBytes);
  }
  return TRUE;
}
