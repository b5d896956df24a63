// Tests of the compound file's bytes on disk: header, slots, map runs, clusters and truncation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/storage/qor_storage.h"
#include "foundation/storage/tests/memory_lock_bytes.h"
#include "foundation/storage/tests/scratch_file.h"
#include "foundation/storage/tests/stored_file.h"

namespace {

using StorageTesting::At;
using StorageTesting::MemoryLockBytes;
using StorageTesting::StoredFile;
using StorageTesting::U32;
using StorageTesting::U64;

constexpr DWORD kCreate = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

struct File : StorageTesting::ScratchFile {
  IStream* Create(const char16_t* name) {
    IStream* s = nullptr;
    EXPECT_EQ(root->CreateStream(name, kCreate, 0, 0, &s), S_OK);
    return s;
  }
};

void Put(IStream* s, std::int64_t at, const std::string& text) {
  LARGE_INTEGER to;
  to.QuadPart = at;
  ASSERT_EQ(s->Seek(to, STREAM_SEEK_SET, nullptr), S_OK);
  ULONG written = 0;
  ASSERT_EQ(s->Write(text.data(), static_cast<ULONG>(text.size()), &written), S_OK);
  ASSERT_EQ(written, text.size());
}

TEST(CompoundLayoutTest, FirstCommitWritesHeaderSlotZeroMapAndTable) {
  File f;
  IStream* s = f.Create(u"Data");
  Put(s, 0, "0123456789");
  s->Release();
  EXPECT_FALSE(f.bytes->EverWritten(0));  // no header before the first commit
  ASSERT_EQ(f.root->Commit(STGC_DEFAULT), S_OK);
  const std::vector<std::uint8_t>& d = f.bytes->Data();

  // Signature: UTF-16 text, zero units up to 64 units.
  const std::u16string sig = u"Quorvantelics Compound File";
  for (std::size_t i = 0; i < 64; ++i) {
    const char16_t expected = i < sig.size() ? sig[i] : 0;
    ASSERT_EQ(d[2 * i] | (d[2 * i + 1] << 8), expected) << "unit " << i;
  }
  EXPECT_EQ(U32(d, 128), 29u);
  EXPECT_EQ(U32(d, 132), 512u);
  EXPECT_EQ(U32(d, 136), 0x20000u);
  EXPECT_EQ(U64(d, 140), 0x7FFFFFFFull);
  EXPECT_EQ(U32(d, 148), 0u);  // the slot this commit wrote
  EXPECT_EQ(U32(d, 152), 15u);
  EXPECT_EQ(U32(d, 156), 4096u);
  EXPECT_EQ(U32(d, 160), 0u);
  EXPECT_EQ(U32(d, 164), 0xFFFFF000u);  // -4096
  EXPECT_EQ(U32(d, 168), 0u);
  EXPECT_EQ(U32(d, 180), 0u);
  for (std::size_t i = 504; i < 512; ++i) EXPECT_FALSE(f.bytes->EverWritten(i)) << i;
  EXPECT_EQ(f.bytes->flushes, 2);

  // The stream's data went to cluster 2 (head of the free list), the root table to 3, the map
  // to 4.
  const StoredFile file(d);
  EXPECT_EQ(file.mapCluster, 4u);
  EXPECT_EQ(file.root.name, u"QorRootStorage");
  EXPECT_EQ(file.root.type, 1u);
  EXPECT_EQ(file.root.first, 3u);
  EXPECT_EQ(file.root.size, 8 + 160);
  EXPECT_EQ(file.root.last, 3u);
  EXPECT_EQ(U32(d, At(3)), 1u);
  EXPECT_EQ(U32(d, At(3) + 4), 0xFFFFFFFFu);  // -count
  const auto table = file.Table(file.root);
  ASSERT_EQ(table.size(), 1u);
  EXPECT_EQ(table[0].name, u"Data");
  EXPECT_EQ(table[0].type, 2u);
  EXPECT_EQ(table[0].first, 2u);
  EXPECT_EQ(table[0].size, 10);
  EXPECT_EQ(table[0].last, 2u);
  EXPECT_EQ(std::string(d.begin() + At(2), d.begin() + At(2) + 10), "0123456789");

  // The stored map: free head 5, chains 2, 3 and 4 single, 5 onwards free in order.
  EXPECT_EQ(file.Next(0), 5u);
  EXPECT_EQ(file.Previous(0), 0x80000000u);
  EXPECT_EQ(file.Next(1), 0u);
  EXPECT_EQ(file.Previous(1), 0u);
  for (std::uint32_t c : {2u, 3u, 4u}) {
    EXPECT_EQ(file.Next(c), 0u);
    EXPECT_EQ(file.Previous(c), 0u);
  }
  EXPECT_EQ(file.Previous(5), 0x80000000u);
  EXPECT_EQ(file.Next(5), 6u);
  EXPECT_EQ(file.Previous(6), 5u | 0x80000000u);
  EXPECT_EQ(file.Next(4095), 0u);
}

TEST(CompoundLayoutTest, CommitsAlternateSlotsAndTheThirdReusesSlotZerosMapRun) {
  File f;
  IStream* s = f.Create(u"Data");
  Put(s, 0, "0123456789");
  ASSERT_EQ(f.root->Commit(STGC_DEFAULT), S_OK);
  // Cluster 2 is committed: appending copies it to 5 first; the table moves from 3 to 6; slot 1's
  // map takes 7.
  Put(s, 10, "abcdefghij");
  ASSERT_EQ(f.root->Commit(STGC_DEFAULT), S_OK);
  {
    const StoredFile file(f.bytes->Data());
    EXPECT_EQ(file.slot, 1u);
    EXPECT_EQ(file.mapCluster, 7u);
    EXPECT_EQ(file.root.first, 6u);
    EXPECT_EQ(U32(f.bytes->Data(), 172), 4u);  // slot 0 still names its run
    const auto table = file.Table(file.root);
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table[0].first, 5u);
    EXPECT_EQ(table[0].size, 20);
    const auto data = file.Data(table[0]);
    EXPECT_EQ(std::string(data.begin(), data.end()), "0123456789abcdefghij");
    // The previous state's cluster 2 and table cluster 3 were released after the header switch.
  }
  Put(s, 0, "X");
  ASSERT_EQ(f.root->Commit(STGC_DEFAULT), S_OK);
  const StoredFile file(f.bytes->Data());
  EXPECT_EQ(file.slot, 0u);
  EXPECT_EQ(file.mapCluster, 4u);  // still large enough: reused
  const auto table = file.Table(file.root);
  ASSERT_EQ(table.size(), 1u);
  const auto data = file.Data(table[0]);
  EXPECT_EQ(std::string(data.begin(), data.end()), "X123456789abcdefghij");
  s->Release();
}

TEST(CompoundLayoutTest, SizeOnAClusterBoundaryMarksTheLastClusterAndSeekAllocatesClusters) {
  File f;
  IStream* exact = f.Create(u"Exact");
  ASSERT_EQ(exact->SetSize(ULARGE_INTEGER{{32768, 0}}), S_OK);
  IStream* seeked = f.Create(u"Seeked");
  LARGE_INTEGER to;
  to.QuadPart = 100000;
  ULARGE_INTEGER position{};
  ASSERT_EQ(seeked->Seek(to, STREAM_SEEK_SET, &position), S_OK);
  EXPECT_EQ(position.QuadPart, 100000u);
  // Reading the extension gives zero bytes.
  to.QuadPart = 99990;
  ASSERT_EQ(seeked->Seek(to, STREAM_SEEK_SET, nullptr), S_OK);
  char tail[16];
  ULONG got = 0;
  ASSERT_EQ(seeked->Read(tail, sizeof tail, &got), S_OK);
  ASSERT_EQ(got, 10u);
  for (ULONG i = 0; i < got; ++i) EXPECT_EQ(tail[i], 0);
  ASSERT_EQ(f.root->Commit(STGC_DEFAULT), S_OK);
  const StoredFile file(f.bytes->Data());
  const auto table = file.Table(file.root);
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table[0].size, 32768);
  EXPECT_EQ(table[0].last, table[0].first | 0x80000000u);
  EXPECT_EQ(table[1].size, 100000);
  const auto chain = file.Chain(table[1].first);
  EXPECT_EQ(chain.size(), 4u);  // ceil(100000 / 32768)
  EXPECT_EQ(table[1].last, chain.back());
  exact->Release();
  seeked->Release();
}

TEST(CompoundLayoutTest, ReleasedClusterIsReusedOnlyAfterTheNextCommit) {
  File f;
  IStream* s = f.Create(u"S");
  Put(s, 0, "hello");
  ASSERT_EQ(f.root->Commit(STGC_DEFAULT), S_OK);  // S in 2, table 3, map 4
  Put(s, 1, "E");  // copies cluster 2 into 5; 2 waits on the deferred list
  IStream* other = f.Create(u"T");
  Put(other, 0, "t");  // takes the head of the free list: 6, not 2
  ASSERT_EQ(f.root->Commit(STGC_DEFAULT), S_OK);
  {
    const StoredFile file(f.bytes->Data());
    const auto table = file.Table(file.root);
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[0].first, 5u);
    EXPECT_EQ(table[1].first, 6u);
  }
  IStream* third = f.Create(u"U");
  Put(third, 0, "u");  // after the commit 2 is free again and heads the list
  ASSERT_EQ(f.root->Commit(STGC_DEFAULT), S_OK);
  const StoredFile file(f.bytes->Data());
  const auto table = file.Table(file.root);
  ASSERT_EQ(table.size(), 3u);
  // The second commit released the old table cluster 3 and the old data cluster 2 (in that order
  // on the deferred list), so 3 now heads the free list.
  EXPECT_EQ(table[2].first, 3u);
  s->Release();
  other->Release();
  third->Release();
}

TEST(CompoundLayoutTest, DestroyingTheLastElementsTruncatesTheFile) {
  File f;
  IStream* a = f.Create(u"A");
  Put(a, 0, "a");
  ASSERT_EQ(f.root->Commit(STGC_DEFAULT), S_OK);  // A 2, table 3, map(0) 4
  Put(a, 0, "b");                                 // A moves to 5
  ASSERT_EQ(f.root->Commit(STGC_DEFAULT), S_OK);  // table 6, map(1) 7; 2 and 3 freed
  IStream* b = f.Create(u"B");
  ASSERT_EQ(b->SetSize(ULARGE_INTEGER{{100000, 0}}), S_OK);  // B in 3, 2, 8, 9
  b->Release();
  ASSERT_EQ(f.root->Commit(STGC_DEFAULT), S_OK);  // table 10, map(0) stays 4
  EXPECT_EQ(f.bytes->Data().size(), At(11));
  ASSERT_EQ(f.root->DestroyElement(u"b"), S_OK);
  ASSERT_EQ(f.root->Commit(STGC_DEFAULT), S_OK);  // table 6, map(1) stays 7; 2, 3, 8..10 freed
  EXPECT_EQ(f.bytes->Data().size(), At(8));       // cut behind cluster 7
  a->Release();
}

TEST(CompoundLayoutTest, GrowingTheMapToTwoClustersMovesItsRun) {
  MemoryLockBytes* bytes = new MemoryLockBytes;
  Qor::Compound::StorageAllocator alloc(bytes, 0);
  bytes->Release();
  std::lock_guard<std::recursive_mutex> lock(alloc.Mutex());
  ASSERT_EQ(alloc.CommitFile(STGC_DEFAULT), S_OK);  // slot 0 map in 2
  alloc.Map().changed = true;
  ASSERT_EQ(alloc.CommitFile(STGC_DEFAULT), S_OK);  // slot 1 map in 3
  alloc.RootEntry()->committedOnce = true;
  ASSERT_TRUE(alloc.Map().GrowTo(8192));
  ASSERT_EQ(alloc.CommitFile(STGC_DEFAULT), S_OK);
  const std::vector<std::uint8_t>& d = static_cast<MemoryLockBytes*>(alloc.Bytes())->Data();
  const StoredFile file(d);
  EXPECT_EQ(file.slot, 0u);
  EXPECT_EQ(file.count, 8192u);
  EXPECT_EQ(U32(d, 164), static_cast<std::uint32_t>(-8192));
  // Slot 0's single cluster 2 was freed; 2 is not followed by a free 3, so the first run of two
  // consecutive free clusters is 4, 5.
  EXPECT_EQ(file.mapCluster, 4u);
  EXPECT_EQ(file.Chain(4), (std::vector<std::uint32_t>{4, 5}));
  EXPECT_TRUE(alloc.Map().IsFree(2));
  // The image covers both clusters: entry 8191 is the last free one.
  EXPECT_EQ(file.Next(8191), 0u);
  EXPECT_NE(file.Previous(8191) & 0x80000000u, 0u);
}

TEST(CompoundLayoutTest, ClustersRunningOutStopTheSizeAtWhatWasObtained) {
  MemoryLockBytes* bytes = new MemoryLockBytes;
  Qor::Compound::StorageAllocator alloc(bytes, 0);
  bytes->Release();
  std::lock_guard<std::recursive_mutex> lock(alloc.Mutex());
  alloc.Map().SetEntryLimit(4096);
  for (std::uint32_t c = 5; c < 4096; ++c) alloc.Map().TakeFree(c);  // 2, 3 and 4 are left
  Qor::Compound::Element e;
  e.rec.type = 2;
  Qor::Compound::Cursor cur;
  bool changed = false;
  EXPECT_EQ(alloc.Seek(e, cur, 200000, &changed), STG_E_MEDIUMFULL);
  EXPECT_EQ(e.rec.size, 3 * 32768);
  EXPECT_EQ(cur.position, 3 * 32768);
  EXPECT_TRUE(changed);
  const std::string more(100, 'm');
  ULONG written = 7;
  EXPECT_EQ(alloc.Write(e, cur, more.data(), 100, &written, &changed), STG_E_INSUFFICIENTMEMORY);
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(e.rec.size, 3 * 32768);
  // Shrinking gives the clusters back to the deferred list; they become usable after a commit.
  EXPECT_EQ(alloc.SetSize(e, cur, 10, &changed), S_OK);
  EXPECT_EQ(cur.position, 10);
  EXPECT_EQ(alloc.Map().FirstFree(), 0u);
  ASSERT_EQ(alloc.CommitFile(STGC_DEFAULT), STG_E_INSUFFICIENTMEMORY);  // no cluster for the map
}

TEST(CompoundLayoutTest, CommitWithoutFlushWritesTheSameBytes) {
  auto run = [](DWORD flags, int* flushes) {
    File f;
    IStream* s = f.Create(u"S");
    Put(s, 0, std::string(40000, 'q'));
    s->Release();
    EXPECT_EQ(f.root->Commit(flags), S_OK);
    *flushes = f.bytes->flushes;
    return f.bytes->Data();
  };
  int flushed = 0, unflushed = 0;
  const auto a = run(STGC_DEFAULT, &flushed);
  const auto b = run(STGC_DANGEROUSLYCOMMITMERELYTODISKCACHE, &unflushed);
  EXPECT_EQ(a, b);
  EXPECT_EQ(flushed, 2);
  EXPECT_EQ(unflushed, 0);
}

}  // namespace
