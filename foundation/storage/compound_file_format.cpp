// compound_file_format.cpp — encoding of the header and of entry records.
#include "foundation/storage/compound_file_format.h"

#include <cstring>

namespace Qor::Compound {

// Converts the header image and the entry records to little-endian bytes and back, whatever the
// byte order of the machine. The Put and Get helpers do the byte work and check no bounds, so
// callers must pass enough room. EncodeEntry and DecodeEntry use the same fixed offsets and must
// change together; RootStorageInfo applies them to the root entries within its 512 bytes.
void Put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void Put64(std::uint8_t* p, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint32_t Get32(const std::uint8_t* p) {
  std::uint32_t v = 0;
  // Starts at the highest byte: 78 56 34 12 gives 0x12, 0x1234, 0x123456 and then 0x12345678.
  for (int i = 3; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

std::uint64_t Get64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

namespace {

void PutFileTime(std::uint8_t* p, const FILETIME& t) {
  Put32(p, t.dwLowDateTime);
  Put32(p + 4, t.dwHighDateTime);
}

FILETIME GetFileTime(const std::uint8_t* p) { return FILETIME{Get32(p), Get32(p + 4)}; }

void PutGuid(std::uint8_t* p, const GUID& g) {
  Put32(p, g.Data1);
  p[4] = static_cast<std::uint8_t>(g.Data2);
  p[5] = static_cast<std::uint8_t>(g.Data2 >> 8);
  p[6] = static_cast<std::uint8_t>(g.Data3);
  p[7] = static_cast<std::uint8_t>(g.Data3 >> 8);
  // The last eight bytes are a plain byte array, so they keep their order, unlike the three
  // integers before them.
  std::memcpy(p + 8, g.Data4, 8);
}

GUID GetGuid(const std::uint8_t* p) {
  GUID g{};
  g.Data1 = Get32(p);
  g.Data2 = static_cast<std::uint16_t>(p[4] | (p[5] << 8));
  g.Data3 = static_cast<std::uint16_t>(p[6] | (p[7] << 8));
  std::memcpy(g.Data4, p + 8, 8);
  return g;
}

}  // namespace

void EncodeEntry(const EntryRecord& e, std::span<std::uint8_t, kEntrySize> out) {
  std::uint8_t* p = out.data();
  // Clears the name's tail and the gaps between fields, so that no old bytes of the buffer reach
  // the file.
  std::memset(p, 0, kEntrySize);
  // Stops after 31 units, which leaves bytes 62 and 63 zero as the terminator.
  for (std::uint32_t i = 0; i < kMaxNameUnits && e.name[i] != 0; ++i) {
    p[2 * i] = static_cast<std::uint8_t>(e.name[i]);
    p[2 * i + 1] = static_cast<std::uint8_t>(e.name[i] >> 8);
  }
  // 64: start position, always 0.
  Put32(p + 72, e.firstCluster);
  Put64(p + 80, static_cast<std::uint64_t>(e.size));
  Put32(p + 88, e.lastCluster);
  PutFileTime(p + 96, e.mtime);
  PutFileTime(p + 104, e.ctime);
  PutFileTime(p + 112, e.atime);
  PutGuid(p + 120, e.clsid);
  Put32(p + 140, e.type);
}

EntryRecord DecodeEntry(std::span<const std::uint8_t, kEntrySize> in) {
  const std::uint8_t* p = in.data();
  EntryRecord e;
  for (std::uint32_t i = 0; i < kMaxNameUnits; ++i) {
    e.name[i] = static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8));
    if (e.name[i] == 0) break;
  }
  // A stored name that fills all 31 units ends the loop without a terminator; this adds it
  // whatever bytes 62 and 63 hold.
  e.name[kMaxNameUnits] = 0;
  e.firstCluster = Get32(p + 72);
  e.size = static_cast<std::int64_t>(Get64(p + 80));
  e.lastCluster = Get32(p + 88);
  e.mtime = GetFileTime(p + 96);
  e.ctime = GetFileTime(p + 104);
  e.atime = GetFileTime(p + 112);
  e.clsid = GetGuid(p + 120);
  e.type = Get32(p + 140);
  return e;
}

RootStorageInfo RootStorageInfo::Fresh() {
  RootStorageInfo h;
  for (std::size_t i = 0; kSignature[i] != 0; ++i) {
    h.bytes[2 * i] = static_cast<std::uint8_t>(kSignature[i]);
    h.bytes[2 * i + 1] = static_cast<std::uint8_t>(kSignature[i] >> 8);
  }
  Put32(&h.bytes[kOffVersion], kFormatVersion);
  Put32(&h.bytes[kOffFirstCluster], kHeaderSize);
  Put32(&h.bytes[kOffConstant1], 0x20000);
  // Fills bytes 140 to 147 and ends right before the current slot at 148.
  Put64(&h.bytes[kOffConstant2], 0x7FFFFFFF);
  Put32(&h.bytes[kOffShift], kClusterShift);
  return h;
}

bool RootStorageInfo::HasValidIdentity() const {
  RootStorageInfo fresh = Fresh();
  // Compares the whole 128-byte signature area, including the zeros behind the text. The two
  // constants and the current slot are not checked.
  return std::memcmp(bytes.data(), fresh.bytes.data(), 128) == 0 &&
         Get32(&bytes[kOffVersion]) == kFormatVersion &&
         Get32(&bytes[kOffFirstCluster]) == kHeaderSize &&
         Get32(&bytes[kOffShift]) == kClusterShift;
}

void RootStorageInfo::SetMap(int slot, std::uint32_t firstCluster, std::uint32_t count) {
  // slot must be 0 or 1: slot 2 would land on the check value of slot 0.
  Put32(&bytes[kOffMapCount + 4 * slot], count);
  // The negation lets a reader check the count: 8192 is stored with 0xFFFFE000, which MapCheck
  // returns as -8192.
  Put32(&bytes[kOffMapCheck + 4 * slot],
        static_cast<std::uint32_t>(-static_cast<std::int64_t>(count)));
  Put32(&bytes[kOffMapCluster + 4 * slot], firstCluster);
}

EntryRecord RootStorageInfo::RootEntry(int slot) const {
  // Slot 1 starts at 184 + 160 = 344 and ends at 504, exactly at kHeaderWrittenEnd.
  return DecodeEntry(std::span<const std::uint8_t, kEntrySize>(
      &bytes[kOffRootEntry + kEntrySize * slot], kEntrySize));
}

void RootStorageInfo::SetRootEntry(int slot, const EntryRecord& entry) {
  EncodeEntry(entry, std::span<std::uint8_t, kEntrySize>(&bytes[kOffRootEntry + kEntrySize * slot],
                                                         kEntrySize));
}

}  // namespace Qor::Compound
