// host_strings.cpp — test string tables.
#include "foundation/tests/host_strings.h"

#include <cstring>
#include <deque>
#include <mutex>

#include "platform/win/kernel/module.h"
#include "platform/win/kernel/resources.h"

namespace test_support {

// Turns maps of string ids to texts into string-table resources that module resource lookups can
// find. RegisterStrings sorts ids into blocks of sixteen, and StringBlock encodes each block as
// sixteen entries in index order: a 16-bit little-endian length, then that many UTF-16 units
// without a terminator. An index with no text still gets a zero length, because a reader finds an
// entry by stepping over the ones before it. RegisterHostStrings feeds the shared test texts
// through the same path once per process.
std::vector<unsigned char> StringBlock(const std::map<int, std::u16string>& entries) {
  std::vector<unsigned char> bytes;
  for (int i = 0; i < 16; ++i) {
    const auto it = entries.find(i);
    const std::u16string text = it == entries.end() ? std::u16string() : it->second;
    const auto count = static_cast<std::uint16_t>(text.size());
    bytes.push_back(static_cast<unsigned char>(count & 0xFF));
    bytes.push_back(static_cast<unsigned char>(count >> 8));
    for (char16_t c : text) {
      bytes.push_back(static_cast<unsigned char>(c & 0xFF));
      bytes.push_back(static_cast<unsigned char>(c >> 8));
    }
  }
  return bytes;
}

void RegisterStrings(HMODULE module, const std::map<UINT, std::u16string>& texts, LANGID language) {
  // Storage that outlives the registration.
  static std::deque<std::vector<unsigned char>> blocks;
  // Deques, because push_back leaves existing elements where they are; a growing vector would move
  // the items whose addresses were already registered.
  static std::deque<ResourceItem> items;
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  std::map<UINT, std::map<int, std::u16string>> byBlock;
  // Blocks are numbered from 1: id 20007 goes to block 1251 (20007 / 16 = 1250, plus 1) at index
  // 7.
  for (const auto& [id, text] : texts) byBlock[(id >> 4) + 1][static_cast<int>(id & 15)] = text;
  if (module == nullptr) module = GetModuleHandleW(nullptr);
  for (const auto& [block, entries] : byBlock) {
    blocks.push_back(StringBlock(entries));
    items.push_back(ResourceItem{RT_STRING, MAKEINTRESOURCEW(block), language, blocks.back().data(),
                                 static_cast<DWORD>(blocks.back().size())});
    RegisterModuleResources(module, &items.back(), 1);
  }
}

void RegisterHostStrings() {
  static std::once_flag once;
  // Test fixtures call this before each test, so without the flag the same blocks would be
  // registered again and again.
  std::call_once(once, [] {
    RegisterStrings(nullptr, {{0xE005, u"The data was written by a newer version of TRELL."},
                              {22033, u"All"},
                              {20007, u"TRELL regional settings"},
                              {20008, u"The regional settings could not be read."},
                              {20009, u"The date separator equals the decimal separator."},
                              {20010, u"The list separator equals the decimal separator."},
                              {20011, u"The decimal separator '%1' (%2) is not supported."}});
  });
}

}  // namespace test_support
