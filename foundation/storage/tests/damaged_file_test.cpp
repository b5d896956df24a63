// Damaged files: opening a committed state whose bytes were cut or altered gives an error code
// and never crashes or loops.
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

}  // namespace

}  // namespace damaged_file_test
