// Damaged files: opening a committed state whose bytes were cut or altered gives an error code
// and never crashes or loops. Leftovers of a failed commit that the state does not use (a header
// naming a map run the state holds free, a cluster in use that nothing holds) open, and the file
// then takes writes and commits as a new one would.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/storage/qor_storage.h"
#include "foundation/storage/tests/memory_lock_bytes.h"
#include "foundation/storage/tests/stored_file.h"

// The file's own namespace: its helpers and using-directives stay out of the other test files
// compiled with it in one unity batch.
namespace damaged_file_test {

namespace {

using StorageTesting::At;
using StorageTesting::MemoryLockBytes;
using StorageTesting::StoredFile;
using StorageTesting::U32;
using Bytes = std::vector<std::uint8_t>;

constexpr DWORD kCreate = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

void Put32(Bytes& d, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) d.at(at + i) = static_cast<std::uint8_t>(v >> (8 * i));
}

// Root table: "three" (70000 bytes, three clusters), "one" (10 bytes), storage "sub" holding
// "inner"; committed once.
Bytes BuildFile() {
  auto* bytes = new MemoryLockBytes;
  IStorage* root = nullptr;
  EXPECT_EQ(CreateStorageOnLockBytes(bytes, &root), S_OK);
  IStream* s = nullptr;
  ULONG n = 0;
  EXPECT_EQ(root->CreateStream(u"three", kCreate, 0, 0, &s), S_OK);
  std::string big(70000, 'x');
  s->Write(big.data(), static_cast<ULONG>(big.size()), &n);
  s->Release();
  EXPECT_EQ(root->CreateStream(u"one", kCreate, 0, 0, &s), S_OK);
  s->Write("0123456789", 10, &n);
  s->Release();
  IStorage* sub = nullptr;
  EXPECT_EQ(root->CreateStorage(u"sub", kCreate, 0, 0, &sub), S_OK);
  EXPECT_EQ(sub->CreateStream(u"inner", kCreate, 0, 0, &s), S_OK);
  s->Write("in", 2, &n);
  s->Release();
  sub->Release();
  EXPECT_EQ(root->Commit(STGC_DEFAULT), S_OK);
  Bytes out = bytes->Data();
  root->Release();
  bytes->Release();
  return out;
}

// Offsets inside the committed state of a built file.
struct Where {
  explicit Where(const Bytes& d) {
    const StoredFile f(d);
    map = At(f.mapCluster);
    table = At(f.root.first);
    const auto entries = f.Table(f.root);
    three = entries.at(0).first;
    threeChain = f.Chain(three);
    sub = entries.at(2);
    slot = f.slot;
  }
  std::size_t Record(int i) const { return table + 8 + 160 * static_cast<std::size_t>(i); }
  std::size_t MapEntry(std::uint32_t c) const { return map + 8 * static_cast<std::size_t>(c); }
  std::size_t map, table;
  std::uint32_t three, slot;
  std::vector<std::uint32_t> threeChain;
  StorageTesting::StoredEntry sub;
};

struct DamageCase {
  const char* what;
  std::function<void(Bytes&)> damage;
  HRESULT expected;
};

class DamagedFileTest : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedFileTest, OpeningGivesItsErrorCode) {
  Bytes d = BuildFile();
  GetParam().damage(d);
  auto* bytes = new MemoryLockBytes(d);
  IStorage* root = reinterpret_cast<IStorage*>(0x1);
  EXPECT_EQ(OpenScratchStorage(bytes, &root), GetParam().expected);
  EXPECT_EQ(root, nullptr);
  bytes->Release();
}

INSTANTIATE_TEST_SUITE_P(
    Damage, DamagedFileTest,
    ::testing::Values(
        DamageCase{"Empty", [](Bytes& d) { d.clear(); }, STG_E_INVALIDHEADER},
        DamageCase{"CutInsideTheHeader", [](Bytes& d) { d.resize(300); }, STG_E_INVALIDHEADER},
        DamageCase{"WrongSignature", [](Bytes& d) { d[2] = 'X'; }, STG_E_INVALIDHEADER},
        DamageCase{"WrongVersion", [](Bytes& d) { Put32(d, 128, 30); }, STG_E_INVALIDHEADER},
        DamageCase{"WrongClusterShift", [](Bytes& d) { Put32(d, 152, 12); }, STG_E_INVALIDHEADER},
        DamageCase{"SlotOutOfRange", [](Bytes& d) { Put32(d, 148, 2); }, STG_E_INVALIDHEADER},
        DamageCase{"MapCountFailsItsCheck", [](Bytes& d) { Put32(d, 164, 0); },
                   STG_E_DOCFILECORRUPT},
        DamageCase{"MapCountNotAMultipleOfE",
                   [](Bytes& d) {
                     Put32(d, 156, 5000);
                     Put32(d, 164, static_cast<std::uint32_t>(-5000));
                   },
                   STG_E_DOCFILECORRUPT},
        DamageCase{"HugeMapCountBeyondTheFile",
                   [](Bytes& d) {
                     Put32(d, 156, 0x40000000);
                     Put32(d, 164, 0xC0000000u);
                   },
                   E_FAIL},
        DamageCase{"TruncatedInsideTheMap", [](Bytes& d) { d.resize(d.size() - 100); }, E_FAIL},
        DamageCase{"CycleInAStreamChain",
                   [](Bytes& d) {
                     const Where w(d);
                     Put32(d, w.MapEntry(w.threeChain.back()), w.three);
                   },
                   STG_E_DOCFILECORRUPT},
        DamageCase{"CycleInTheFreeList",
                   [](Bytes& d) {
                     const Where w(d);
                     const std::uint32_t head = U32(d, w.MapEntry(0));
                     const std::uint32_t second = U32(d, w.MapEntry(head));
                     Put32(d, w.MapEntry(second), head);
                   },
                   STG_E_DOCFILECORRUPT},
        DamageCase{"LinkOutsideTheMap",
                   [](Bytes& d) {
                     const Where w(d);
                     Put32(d, w.MapEntry(w.three), 100000);
                   },
                   STG_E_DOCFILECORRUPT},
        DamageCase{"ChainStartsOutsideTheMap",
                   [](Bytes& d) {
                     const Where w(d);
                     Put32(d, w.Record(1) + 72, 0x00A50000);
                   },
                   STG_E_DOCFILECORRUPT},
        DamageCase{"SizeLongerThanTheChain",
                   [](Bytes& d) {
                     const Where w(d);
                     Put32(d, w.Record(0) + 80, 200000);
                   },
                   STG_E_DOCFILECORRUPT},
        DamageCase{"TwoEntriesShareAChain",
                   [](Bytes& d) {
                     const Where w(d);
                     for (int i = 72; i < 96; i += 4)
                       Put32(d, w.Record(1) + i, U32(d, w.Record(0) + i));
                   },
                   STG_E_DOCFILECORRUPT},
        DamageCase{"UnknownEntryType",
                   [](Bytes& d) {
                     const Where w(d);
                     Put32(d, w.Record(1) + 140, 7);
                   },
                   STG_E_DOCFILECORRUPT},
        DamageCase{"TableCountFailsItsCheck",
                   [](Bytes& d) {
                     const Where w(d);
                     Put32(d, w.table + 4, 0);
                   },
                   STG_E_DOCFILECORRUPT},
        DamageCase{"TableCountAbove1024",
                   [](Bytes& d) {
                     const Where w(d);
                     Put32(d, w.table, 2000);
                     Put32(d, w.table + 4, static_cast<std::uint32_t>(-2000));
                   },
                   STG_E_INSUFFICIENTMEMORY},
        DamageCase{"TableShorterThanItsCount",
                   [](Bytes& d) {
                     const Where w(d);
                     Put32(d, w.table, 4);
                     Put32(d, w.table + 4, static_cast<std::uint32_t>(-4));
                   },
                   E_FAIL},
        DamageCase{"ChildTableFailsItsCheck",
                   [](Bytes& d) {
                     const Where w(d);
                     Put32(d, At(w.sub.first) + 4, 5);
                   },
                   STG_E_DOCFILECORRUPT}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(DamagedFileTest, UndamagedFileOpensWithItsContent) {
  Bytes d = BuildFile();
  auto* bytes = new MemoryLockBytes(d);
  IStorage* root = nullptr;
  ASSERT_EQ(OpenScratchStorage(bytes, &root), S_OK);
  IStream* s = nullptr;
  ASSERT_EQ(root->OpenStream(u"one", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &s), S_OK);
  char buf[16];
  ULONG n = 0;
  ASSERT_EQ(s->Read(buf, sizeof buf, &n), S_OK);
  EXPECT_EQ(std::string(buf, n), "0123456789");
  s->Release();
  root->Release();
  bytes->Release();
}

// Opens bytes, destroys "one", writes 40,000 bytes into a new stream "new" and commits; then
// checks that a copy reopens with "three", "new" and "sub" as written.
void WriteCommitAndReopen(MemoryLockBytes* bytes) {
  IStorage* root = nullptr;
  ASSERT_EQ(OpenScratchStorage(bytes, &root), S_OK);
  ASSERT_EQ(root->DestroyElement(u"one"), S_OK);
  IStream* s = nullptr;
  ASSERT_EQ(root->CreateStream(u"new", kCreate, 0, 0, &s), S_OK);
  const std::string added(40000, 'n');
  ULONG n = 0;
  ASSERT_EQ(s->Write(added.data(), static_cast<ULONG>(added.size()), &n), S_OK);
  s->Release();
  ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
  root->Release();
  auto* copy = new MemoryLockBytes(bytes->Data());
  ASSERT_EQ(OpenScratchStorage(copy, &root), S_OK);
  copy->Release();
  auto read = [&](const char16_t* name) {
    std::string out(100000, '\0');
    if (root->OpenStream(name, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &s) != S_OK)
      return std::string("<missing>");
    s->Read(out.data(), static_cast<ULONG>(out.size()), &n);
    s->Release();
    out.resize(n);
    return out;
  };
  EXPECT_EQ(read(u"three"), std::string(70000, 'x'));
  EXPECT_EQ(read(u"new"), added);
  EXPECT_EQ(read(u"one"), "<missing>");
  IStorage* sub = nullptr;
  ASSERT_EQ(root->OpenStorage(u"sub", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &sub),
            S_OK);
  sub->Release();
  root->Release();
}

// The other slot names a run that this state holds free (as after a commit that failed once the
// header's slot fields were written): opening drops it, so the stream that takes those clusters
// is not overwritten by the next commit's map.
TEST(LoadedMapTest, OtherSlotsRunThatIsFreeIsNotReused) {
  Bytes d = BuildFile();
  const Where w(d);
  const std::uint32_t head = U32(d, w.MapEntry(0));  // the first free cluster
  const std::size_t other = 4 * (1 - w.slot);
  Put32(d, 156 + other, 4096);
  Put32(d, 164 + other, static_cast<std::uint32_t>(-4096));
  Put32(d, 172 + other, head);
  auto* bytes = new MemoryLockBytes(d);
  WriteCommitAndReopen(bytes);
  bytes->Release();
}

// A cluster in use that no chain, list or map run holds (the old map run of a slot whose failed
// commit had replaced it) is free once the file is opened: the next allocation may take it.
TEST(LoadedMapTest, ClusterThatNothingHoldsIsFreedOnOpening) {
  Bytes d = BuildFile();
  const Where w(d);
  constexpr std::uint32_t kLost = 300;
  // Cluster 300 taken off the free list as a chain of one cluster that nothing names.
  const std::uint32_t previous = U32(d, w.MapEntry(kLost) + 4) & 0x7FFFFFFFu;
  const std::uint32_t next = U32(d, w.MapEntry(kLost));
  ASSERT_EQ(U32(d, w.MapEntry(previous)), kLost);
  Put32(d, w.MapEntry(previous), next);
  Put32(d, w.MapEntry(next) + 4, previous | 0x80000000u);
  Put32(d, w.MapEntry(kLost), 0);
  Put32(d, w.MapEntry(kLost) + 4, 0);
  auto* bytes = new MemoryLockBytes(d);
  WriteCommitAndReopen(bytes);
  // Cluster 300 is free in the stored map, or holds data of the new stream.
  const StoredFile after(bytes->Data());
  std::vector<std::uint32_t> added;
  for (const auto& e : after.Table(after.root))
    if (e.name == u"new") added = after.Chain(e.first);
  ASSERT_EQ(added.size(), 2u);
  const bool free = (U32(bytes->Data(), At(after.mapCluster) + 8 * kLost + 4) & 0x80000000u) != 0;
  EXPECT_TRUE(free || added[0] == kLost || added[1] == kLost);
  bytes->Release();
}

}  // namespace

}  // namespace damaged_file_test
