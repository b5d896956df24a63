// stored_file.h — reads a compound scratch file's committed state straight from its bytes, with
// the offsets of the format written out here, so that tests check the layout independently of
// the code that writes it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace StorageTesting {

inline std::uint32_t U32(const std::vector<std::uint8_t>& d, std::size_t at) {
  return static_cast<std::uint32_t>(d.at(at)) | (static_cast<std::uint32_t>(d.at(at + 1)) << 8) |
         (static_cast<std::uint32_t>(d.at(at + 2)) << 16) |
         (static_cast<std::uint32_t>(d.at(at + 3)) << 24);
}

inline std::uint64_t U64(const std::vector<std::uint8_t>& d, std::size_t at) {
  return U32(d, at) | (static_cast<std::uint64_t>(U32(d, at + 4)) << 32);
}

// Byte offset of cluster n.
inline std::size_t At(std::uint32_t cluster) { return (cluster - 2) * 32768ull + 512; }

struct StoredEntry {
  std::u16string name;
  std::uint32_t first = 0;
  std::int64_t size = 0;
  std::uint32_t last = 0;
  std::uint32_t type = 0;
};

inline StoredEntry EntryAt(const std::vector<std::uint8_t>& d, std::size_t at) {
  StoredEntry e;
  for (std::size_t i = 0; i < 32; ++i) {
    char16_t c = static_cast<char16_t>(d.at(at + 2 * i) | (d.at(at + 2 * i + 1) << 8));
    if (c == 0) break;
    e.name += c;
  }
  e.first = U32(d, at + 72);
  e.size = static_cast<std::int64_t>(U64(d, at + 80));
  e.last = U32(d, at + 88);
  e.type = U32(d, at + 140);
  return e;
}

// The committed state named by the header's current slot.
struct StoredFile {
  explicit StoredFile(const std::vector<std::uint8_t>& bytes) : d(bytes) {
    slot = U32(d, 148);
    count = U32(d, 156 + 4 * slot);
    mapCluster = U32(d, 172 + 4 * slot);
    root = EntryAt(d, 184 + 160 * slot);
  }
  // Map entry i of the stored map: {next, previous}.
  std::uint32_t Next(std::uint32_t i) const { return U32(d, At(mapCluster) + 8 * i); }
  std::uint32_t Previous(std::uint32_t i) const { return U32(d, At(mapCluster) + 8 * i + 4); }
  std::vector<std::uint32_t> Chain(std::uint32_t first) const {
    std::vector<std::uint32_t> out;
    for (std::uint32_t c = first; c != 0 && out.size() <= count; c = Next(c)) out.push_back(c);
    return out;
  }
  // The bytes of an element's data, following its chain.
  std::vector<std::uint8_t> Data(const StoredEntry& e) const {
    std::vector<std::uint8_t> out;
    for (std::uint32_t c : Chain(e.first)) {
      for (std::size_t i = 0; i < 32768 && static_cast<std::int64_t>(out.size()) < e.size; ++i)
        out.push_back(d.at(At(c) + i));
    }
    return out;
  }
  // The entries of a storage's stored table.
  std::vector<StoredEntry> Table(const StoredEntry& storage) const {
    std::vector<std::uint8_t> t = Data(storage);
    std::vector<StoredEntry> out;
    if (t.size() < 8) return out;
    const std::uint32_t n = U32(t, 0);
    for (std::uint32_t i = 0; i < n; ++i) out.push_back(EntryAt(t, 8 + 160 * i));
    return out;
  }

  const std::vector<std::uint8_t>& d;
  std::uint32_t slot = 0, count = 0, mapCluster = 0;
  StoredEntry root;
};

}  // namespace StorageTesting
