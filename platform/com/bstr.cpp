// bstr.cpp — BSTR allocation: one heap block of [uint32 byte count][text][NUL unit].
#include "platform/com/bstr.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

std::atomic<LONG> g_liveStrings{0};

BSTR AllocateBytes(const void* data, std::size_t bytes) {
  if (bytes > std::numeric_limits<std::uint32_t>::max() - 8) return nullptr;
  auto* block = static_cast<unsigned char*>(std::malloc(4 + bytes + 2));
  if (block == nullptr) return nullptr;
  const std::uint32_t count = static_cast<std::uint32_t>(bytes);
  std::memcpy(block, &count, 4);
  // Without data the text is left as it is, as the platform leaves it: the caller fills it
  // (tens of megabytes for a large table, which would otherwise be written twice).
  if (data != nullptr) std::memcpy(block + 4, data, bytes);
  block[4 + bytes] = 0;
  block[4 + bytes + 1] = 0;
  ++g_liveStrings;
  return reinterpret_cast<BSTR>(block + 4);
}

}  // namespace

BSTR SysAllocString(const WCHAR* text) {
  if (text == nullptr) return nullptr;
  std::size_t n = 0;
  while (text[n] != 0) ++n;
  return AllocateBytes(text, n * 2);
}

BSTR SysAllocStringLen(const WCHAR* text, UINT units) {
  return AllocateBytes(text, static_cast<std::size_t>(units) * 2);
}

BSTR SysAllocStringByteLen(const char* data, UINT bytes) { return AllocateBytes(data, bytes); }

BOOL SysReAllocString(BSTR* target, const WCHAR* text) {
  BSTR copy = SysAllocString(text);
  if (copy == nullptr && text != nullptr) return FALSE;
  SysFreeString(*target);
  *target = copy;
  return TRUE;
}

void SysFreeString(BSTR text) {
  if (text == nullptr) return;
  --g_liveStrings;
  std::free(reinterpret_cast<unsigned char*>(text) - 4);
}

LONG SysLiveStringCount() { return g_liveStrings.load(); }

UINT SysStringByteLen(BSTR text) {
  if (text == nullptr) return 0;
  std::uint32_t count;
  std::memcpy(&count, reinterpret_cast<unsigned char*>(text) - 4, 4);
  return count;
}

UINT SysStringLen(BSTR text) { return SysStringByteLen(text) / 2; }
