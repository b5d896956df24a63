// compound_file_format.h — the byte layout of the compound scratch file.
//
// File: a 512-byte header, then clusters of 32768 bytes; cluster n (n >= 2) occupies bytes
// (n - 2) * 32768 + 512 up to (n - 1) * 32768 + 512. All integers are little-endian.
//
// Header (RootStorageInfo): signature (64 UTF-16 units), version 29, first-cluster offset 512,
// two constants, the current slot at 148 (the slot the last completed commit wrote), the cluster
// shift 15, then per slot 0/1: map entry count N, its negation, the first cluster of the stored
// map, a zero word, and the two 160-byte root entries at 184 and 344. Bytes 504..511 are never
// written.
//
// Entry record (160 bytes, the same in the header slots and in storage tables): name (31 units
// and a terminator), start position and first cluster, size and last cluster (bit 31 set when the
// size is a non-zero multiple of the cluster size), modification, creation and access times,
// class id, type (1 storage, 2 stream).
#pragma once
#include <array>
#include <cstdint>
#include <span>

#include "platform/base/guid.h"
#include "platform/base/windef.h"

namespace Qor::Compound {

inline constexpr std::uint32_t kHeaderSize = 512;
inline constexpr std::uint32_t kClusterShift = 15;
inline constexpr std::uint32_t kClusterSize = 1u << kClusterShift;  // 32768 bytes
inline constexpr std::uint32_t kClusterMask = kClusterSize - 1;
inline constexpr std::uint32_t kMapEntriesPerCluster = kClusterSize / 8;  // E = 4096
inline constexpr std::uint32_t kFormatVersion = 29;
inline constexpr std::uint32_t kEndOfClusterBit =
    0x80000000u;  // in cursors and last-cluster fields
inline constexpr std::uint32_t kEntrySize = 160;
inline constexpr std::uint32_t kMaxNameUnits = 31;
inline constexpr std::uint32_t kMaxTableEntries = 1024;
inline constexpr DWORD kTypeStorage = 1;
inline constexpr DWORD kTypeStream = 2;
inline constexpr char16_t kSignature[] = u"Quorvantelics Compound File";
inline constexpr char16_t kRootName[] = u"QorRootStorage";

// Header field offsets.
inline constexpr std::uint32_t kOffVersion = 128;
inline constexpr std::uint32_t kOffFirstCluster = 132;
inline constexpr std::uint32_t kOffConstant1 = 136;  // 0x20000, written, never read
inline constexpr std::uint32_t kOffConstant2 = 140;  // 0x7FFFFFFF as 8 bytes, never read
inline constexpr std::uint32_t kOffCurrentSlot = 148;
inline constexpr std::uint32_t kOffShift = 152;
inline constexpr std::uint32_t kOffMapCount = 156;    // + 4 * slot
inline constexpr std::uint32_t kOffMapCheck = 164;    // + 4 * slot
inline constexpr std::uint32_t kOffMapCluster = 172;  // + 4 * slot
inline constexpr std::uint32_t kOffRootEntry = 184;   // + 160 * slot
inline constexpr std::uint32_t kHeaderWrittenEnd = 504;

// File offset of byte `offset` of cluster `cluster`.
constexpr std::uint64_t ClusterOffset(std::uint32_t cluster, std::uint32_t offset = 0) {
  return (static_cast<std::uint64_t>(cluster) - 2) * kClusterSize + kHeaderSize + offset;
}

// The end-cursor cluster field for a chain ending in `last` and holding `size` bytes.
constexpr std::uint32_t EndClusterField(std::uint32_t last, std::int64_t size) {
  return last != 0 && size > 0 && (size & kClusterMask) == 0 ? (last | kEndOfClusterBit) : last;
}

// One entry record, decoded.
struct EntryRecord {
  char16_t name[kMaxNameUnits + 1] = {};
  std::uint32_t firstCluster = 0;
  std::int64_t size = 0;
  std::uint32_t lastCluster = 0;  // with kEndOfClusterBit as stored
  FILETIME mtime{};
  FILETIME ctime{};
  FILETIME atime{};
  CLSID clsid{};
  DWORD type = 0;
};

// Writes the 160-byte record into out (zero fields as the layout requires).
void EncodeEntry(const EntryRecord& entry, std::span<std::uint8_t, kEntrySize> out);
// Reads a record; the name is always terminated within its 32 units.
EntryRecord DecodeEntry(std::span<const std::uint8_t, kEntrySize> in);

// Little-endian helpers over byte buffers.
void Put32(std::uint8_t* p, std::uint32_t v);
void Put64(std::uint8_t* p, std::uint64_t v);
std::uint32_t Get32(const std::uint8_t* p);
std::uint64_t Get64(const std::uint8_t* p);

// The header image kept in memory (RootStorageInfo) and written piecewise by a commit.
struct RootStorageInfo {
  std::array<std::uint8_t, kHeaderSize> bytes{};

  // A fresh header: signature, version, first-cluster offset, constants, slot 0, shift 15, counts
  // and map clusters 0, zero root entries.
  static RootStorageInfo Fresh();
  // True when signature, version, first-cluster offset and shift are those of this format.
  bool HasValidIdentity() const;

  std::uint32_t CurrentSlot() const { return Get32(&bytes[kOffCurrentSlot]); }
  void SetCurrentSlot(std::uint32_t s) { Put32(&bytes[kOffCurrentSlot], s); }
  std::uint32_t MapCount(int slot) const { return Get32(&bytes[kOffMapCount + 4 * slot]); }
  std::int32_t MapCheck(int slot) const {
    return static_cast<std::int32_t>(Get32(&bytes[kOffMapCheck + 4 * slot]));
  }
  std::uint32_t MapCluster(int slot) const { return Get32(&bytes[kOffMapCluster + 4 * slot]); }
  void SetMap(int slot, std::uint32_t firstCluster, std::uint32_t count);
  EntryRecord RootEntry(int slot) const;
  void SetRootEntry(int slot, const EntryRecord& entry);
};

}  // namespace Qor::Compound
