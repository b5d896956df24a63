// Failures in the middle of an operation and handles released or positioned in unusual orders:
// a failed write, copy or commit keeps what was there, a retry finishes the job, changed tables
// survive their objects, and a handle beyond a size another handle set writes where it stands.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "foundation/storage/qor_storage.h"
#include "foundation/storage/tests/fault_run.h"
#include "foundation/storage/tests/memory_lock_bytes.h"
#include "foundation/storage/tests/scratch_file.h"
#include "foundation/storage/tests/stored_file.h"

// The file's own namespace: its helpers stay out of the other test files of its unity batch.
namespace failed_write_test {

namespace {

using StorageTesting::MemoryLockBytes;
using Bytes = std::vector<std::uint8_t>;

constexpr DWORD kMode = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
constexpr DWORD kCreate = STGM_CREATE | kMode;

// Bytes that differ from their neighbours and from zero: byte i of a pattern with seed s.
Bytes Pattern(std::size_t n, std::uint8_t seed) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(1 + (i * 7 + seed) % 251);
  return b;
}

using File = StorageTesting::ScratchFile;

// Everything a stream object reads from the start (through a clone: its own position stays).
Bytes Content(IStream* s) {
  IStream* c = nullptr;
  if (s->Clone(&c) != S_OK) return {};
  LARGE_INTEGER zero{};
  c->Seek(zero, STREAM_SEEK_SET, nullptr);
  Bytes out(300000);
  ULONG n = 0;
  c->Read(out.data(), static_cast<ULONG>(out.size()), &n);
  out.resize(n);
  c->Release();
  return out;
}

Bytes Content(IStorage* storage, const char16_t* name) {
  IStream* s = nullptr;
  if (storage->OpenStream(name, nullptr, kMode, 0, &s) != S_OK) return {'?'};
  Bytes out = Content(s);
  s->Release();
  return out;
}

std::uint64_t SizeOf(IStream* s) {
  STATSTG st{};
  EXPECT_EQ(s->Stat(&st, STATFLAG_NONAME), S_OK);
  return st.cbSize.QuadPart;
}

HRESULT Put(IStream* s, const Bytes& b, std::size_t from, std::size_t n, ULONG* written) {
  return s->Write(b.data() + from, static_cast<ULONG>(n), written);
}

void SeekTo(IStream* s, std::int64_t at) {
  LARGE_INTEGER to;
  to.QuadPart = at;
  ASSERT_EQ(s->Seek(to, STREAM_SEEK_SET, nullptr), S_OK);
}

TEST(FailedWriteTest, WriteFailingAfterAddedClustersKeepsItsEndAndARetryContinues) {
  File f;
  IStream* s = nullptr;
  ASSERT_EQ(f.root->CreateStream(u"s", kCreate, 0, 0, &s), S_OK);
  const Bytes data = Pattern(100000, 3);
  // The file has no header yet: the disk writes are the pieces of this write, one per cluster.
  f.bytes->failAt = 3;
  ULONG written = 0;
  EXPECT_EQ(Put(s, data, 0, data.size(), &written), STG_E_WRITEFAULT);
  ASSERT_EQ(written, 65536u);
  EXPECT_EQ(SizeOf(s), 65536u);
  EXPECT_EQ(Content(s), Bytes(data.begin(), data.begin() + 65536));
  ASSERT_EQ(Put(s, data, 65536, 100000 - 65536, &written), S_OK);
  EXPECT_EQ(written, 34464u);
  EXPECT_EQ(SizeOf(s), 100000u);
  EXPECT_EQ(Content(s), data);
  s->Release();
  ASSERT_EQ(f.root->Commit(STGC_DEFAULT), S_OK);
  IStorage* copy = f.Reopen();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(Content(copy, u"s"), data);
  copy->Release();
}

TEST(FailedWriteTest, FailedCopyBeforeOverwriteKeepsTheCommittedContent) {
  File f;
  IStream* s = nullptr;
  ASSERT_EQ(f.root->CreateStream(u"s", kCreate, 0, 0, &s), S_OK);
  const Bytes data = Pattern(40000, 5);
  ULONG written = 0;
  ASSERT_EQ(Put(s, data, 0, data.size(), &written), S_OK);
  ASSERT_EQ(f.root->Commit(STGC_DEFAULT), S_OK);
  IStream* other = nullptr;
  ASSERT_EQ(f.root->OpenStream(u"s", nullptr, kMode, 0, &other), S_OK);
  SeekTo(s, 10);
  // The next disk write copies the first cluster's bytes into a fresh cluster: it fails.
  f.bytes->failAt = f.bytes->operations + 1;
  const Bytes b{0xEE};
  EXPECT_EQ(Put(s, b, 0, 1, &written), STG_E_WRITEFAULT);
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(Content(other), data);
  ASSERT_EQ(f.root->Commit(STGC_DEFAULT), S_OK);
  IStorage* copy = f.Reopen();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(Content(copy, u"s"), data);
  copy->Release();
  // The retry writes the byte at the handle's position.
  ASSERT_EQ(Put(s, b, 0, 1, &written), S_OK);
  Bytes expected = data;
  expected[10] = 0xEE;
  EXPECT_EQ(Content(other), expected);
  ASSERT_EQ(f.root->Commit(STGC_DEFAULT), S_OK);
  copy = f.Reopen();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(Content(copy, u"s"), expected);
  copy->Release();
  other->Release();
  s->Release();
}

TEST(FailedWriteTest, WritesThroughAStreamWhoseStorageWasReleasedReachTheFile) {
  File f;
  IStorage* c = nullptr;
  ASSERT_EQ(f.root->CreateStorage(u"C", kCreate, 0, 0, &c), S_OK);
  IStream* s = nullptr;
  ASSERT_EQ(c->CreateStream(u"s", kCreate, 0, 0, &s), S_OK);
  c->Release();
  const Bytes data = Pattern(1000, 7);
  ULONG written = 0;
  ASSERT_EQ(Put(s, data, 0, data.size(), &written), S_OK);
  s->Release();  // the last object over C's table
  ASSERT_EQ(f.root->Commit(STGC_DEFAULT), S_OK);
  IStorage* copy = f.Reopen();
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(copy->OpenStorage(u"C", nullptr, kMode, nullptr, 0, &c), S_OK);
  EXPECT_EQ(Content(c, u"s"), data);
  c->Release();
  copy->Release();
  // The live root reads the same.
  ASSERT_EQ(f.root->OpenStorage(u"C", nullptr, kMode, nullptr, 0, &c), S_OK);
  EXPECT_EQ(Content(c, u"s"), data);
  c->Release();
}

// A handle stands at 50,000 when another cuts the stream to 100 bytes; then the first handle
// reads, writes or seeks from where it stands.
enum class Next { Read, Write, SeekFromCurrent };

struct BeyondCase {
  const char* what;
  Next next;
};

void PrintTo(const BeyondCase& c, std::ostream* os) { *os << c.what; }

class BeyondTheSizeTest : public ::testing::TestWithParam<BeyondCase> {};

TEST_P(BeyondTheSizeTest, HandleKeepsItsOwnPositionAndFillsTheGapWithZeros) {
  File f;
  IStream* a = nullptr;
  IStream* b = nullptr;
  ASSERT_EQ(f.root->CreateStream(u"s", kCreate, 0, 0, &a), S_OK);
  const Bytes data = Pattern(60000, 9);
  ULONG n = 0;
  ASSERT_EQ(Put(a, data, 0, data.size(), &n), S_OK);
  ASSERT_EQ(f.root->OpenStream(u"s", nullptr, kMode, 0, &b), S_OK);
  SeekTo(a, 50000);
  ASSERT_EQ(b->SetSize(ULARGE_INTEGER{{100, 0}}), S_OK);
  ASSERT_EQ(SizeOf(a), 100u);

  Bytes expected(data.begin(), data.begin() + 100);
  switch (GetParam().next) {
    case Next::Read: {
      Bytes got(10);
      ASSERT_EQ(a->Read(got.data(), 10, &n), S_OK);
      EXPECT_EQ(n, 0u);
      EXPECT_EQ(SizeOf(a), 100u);  // reading changes nothing; the position stays at 50,000
      break;
    }
    case Next::Write:
      break;
    case Next::SeekFromCurrent: {
      ULARGE_INTEGER at{};
      ASSERT_EQ(a->Seek(LARGE_INTEGER{}, STREAM_SEEK_CUR, &at), S_OK);
      EXPECT_EQ(at.QuadPart, 50000u);
      EXPECT_EQ(SizeOf(a), 50000u);
      Bytes zeros = expected;
      zeros.resize(50000, 0);
      EXPECT_EQ(Content(b), zeros);
      break;
    }
  }
  // Whatever came first, a write from the handle lands at 50,000 behind a zero-filled gap.
  const Bytes tail{0xA1, 0xA2, 0xA3, 0xA4};
  ASSERT_EQ(Put(a, tail, 0, 4, &n), S_OK);
  expected.resize(50000, 0);
  expected.insert(expected.end(), tail.begin(), tail.end());
  EXPECT_EQ(SizeOf(b), 50004u);
  EXPECT_EQ(Content(b), expected);
  ASSERT_EQ(f.root->Commit(STGC_DEFAULT), S_OK);
  IStorage* copy = f.Reopen();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(Content(copy, u"s"), expected);
  copy->Release();
  b->Release();
  a->Release();
}

INSTANTIATE_TEST_SUITE_P(
    After, BeyondTheSizeTest,
    ::testing::Values(BeyondCase{"Read", Next::Read}, BeyondCase{"Write", Next::Write},
                      BeyondCase{"SeekFromCurrent", Next::SeekFromCurrent}),
    [](const auto& info) { return std::string(info.param.what); });

// A commit whose only change is the root's class id: six disk operations (the map, header bytes
// 152..503, flush, header bytes 0..147, the slot, flush), each failing in turn.
class FailedRootCommitTest : public ::testing::TestWithParam<int> {};

TEST_P(FailedRootCommitTest, RetryWritesTheRootEntryIntoTheSameSlot) {
  File f;
  ASSERT_EQ(f.root->Commit(STGC_DEFAULT), S_OK);
  const std::uint32_t firstSlot = StorageTesting::U32(f.bytes->Data(), 148);
  const CLSID cls = {0x5EED0001, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  ASSERT_EQ(f.root->SetClass(cls), S_OK);
  const long before = f.bytes->operations;
  f.bytes->failAt = before + GetParam();
  EXPECT_EQ(f.root->Commit(STGC_DEFAULT), STG_E_WRITEFAULT);
  ASSERT_TRUE(f.bytes->failed);
  HRESULT hr = S_OK;
  IStorage* copy = f.Reopen(&hr);
  EXPECT_EQ(hr, S_OK);  // the first commit's state or the new one, never a damaged file
  if (copy) copy->Release();
  ASSERT_EQ(f.root->Commit(STGC_DEFAULT), S_OK);
  const std::vector<std::uint8_t>& d = f.bytes->Data();
  const std::uint32_t slot = StorageTesting::U32(d, 148);
  EXPECT_EQ(slot, 1 - firstSlot);
  EXPECT_EQ(StorageTesting::U32(d, 184 + 160 * slot + 120), 0x5EED0001u);
  copy = f.Reopen(&hr);
  EXPECT_EQ(hr, S_OK);
  if (copy) copy->Release();
}

INSTANTIATE_TEST_SUITE_P(Operation, FailedRootCommitTest, ::testing::Range(1, 7));

// Every stream below storage, by path ("dir/name"), with its content.
using Streams = std::map<std::u16string, Bytes>;

Streams AllStreams(IStorage* storage, const std::u16string& at = {}) {
  Streams out;
  IEnumSTATSTG* e = nullptr;
  if (storage->EnumElements(0, nullptr, 0, &e) != S_OK) return {{u"?", {}}};
  STATSTG st;
  ULONG got = 0;
  while (e->Next(1, &st, &got) == S_OK && got == 1) {
    const std::u16string name = st.pwcsName;
    CoTaskMemFree(st.pwcsName);
    if (st.type == STGTY_STREAM) {
      out[at + name] = Content(storage, name.c_str());
      continue;
    }
    IStorage* sub = nullptr;
    if (storage->OpenStorage(name.c_str(), nullptr, kMode, nullptr, 0, &sub) != S_OK) {
      out[at + name + u"/?"] = {};
      continue;
    }
    out[at + name + u"/"] = {};
    out.merge(AllStreams(sub, at + name + u"/"));
    sub->Release();
  }
  e->Release();
  return out;
}

// The streams of a copy of the bytes as they are now (the last committed state).
Streams Reopened(MemoryLockBytes* bytes) {
  auto* copy = new MemoryLockBytes(bytes->Data());
  IStorage* s = nullptr;
  const HRESULT hr = OpenScratchStorage(copy, &s);
  copy->Release();
  if (hr != S_OK) return {{u"does not open", {}}};
  Streams out = AllStreams(s);
  s->Release();
  return out;
}

void WriteStream(IStorage* storage, const char16_t* name, std::int64_t at, const Bytes& data) {
  IStream* s = nullptr;
  ASSERT_EQ(storage->OpenStream(name, nullptr, kMode, 0, &s) == S_OK
                ? S_OK
                : storage->CreateStream(name, kCreate, 0, 0, &s),
            S_OK);
  SeekTo(s, at);
  ULONG written = 0;
  EXPECT_EQ(Put(s, data, 0, data.size(), &written), S_OK);
  EXPECT_EQ(written, data.size());
  s->Release();
}

// Stream a written and committed; stream b written and the commit failing at each of its disk
// operations in turn. A copy of the bytes then opens with a alone, or with a and b; on it c is
// written and a overwritten with 70,000 bytes, committed, and the copy reopens with exactly that;
// then a is cut, d written and committed, and it reopens with that; closed, once more.
TEST(FailedWriteTest, CopyOpenedAfterEachFailingStepOfACommitServesAsANewFile) {
  const Bytes a = Pattern(1000, 1), b = Pattern(1000, 2), c = Pattern(5000, 3),
              a2 = Pattern(70000, 4), d = Pattern(40000, 5);
  for (long k = 1;; ++k) {
    SCOPED_TRACE("disk operation " + std::to_string(k) + " of the second commit failing");
    File f;
    WriteStream(f.root, u"a", 0, a);
    ASSERT_EQ(f.root->Commit(STGC_DEFAULT), S_OK);
    WriteStream(f.root, u"b", 0, b);
    f.bytes->failAt = f.bytes->operations + k;
    const HRESULT failed = f.root->Commit(STGC_DEFAULT);
    if (!f.bytes->failed) {
      EXPECT_EQ(failed, S_OK);
      EXPECT_GE(k, 8);  // the table, the map, two header parts, a slot, two flushes, the cut
      break;
    }
    // A failed cut of the file only leaves it longer: the commit has completed.
    EXPECT_EQ(failed, k == 8 ? S_OK : STG_E_WRITEFAULT);
    auto* copy = new MemoryLockBytes(f.bytes->Data());
    IStorage* s = nullptr;
    ASSERT_EQ(OpenScratchStorage(copy, &s), S_OK);
    Streams expected{{u"a", a}};
    if (AllStreams(s).count(u"b")) expected[u"b"] = b;
    EXPECT_EQ(AllStreams(s), expected);
    WriteStream(s, u"c", 0, c);
    WriteStream(s, u"a", 0, a2);
    expected[u"c"] = c;
    expected[u"a"] = a2;
    ASSERT_EQ(s->Commit(STGC_DEFAULT), S_OK);
    EXPECT_EQ(Reopened(copy), expected);
    IStream* x = nullptr;
    ASSERT_EQ(s->OpenStream(u"a", nullptr, kMode, 0, &x), S_OK);
    ASSERT_EQ(x->SetSize(ULARGE_INTEGER{{100, 0}}), S_OK);
    x->Release();
    WriteStream(s, u"d", 0, d);
    expected[u"a"].resize(100);
    expected[u"d"] = d;
    ASSERT_EQ(s->Commit(STGC_DEFAULT), S_OK);
    EXPECT_EQ(Reopened(copy), expected);
    s->Release();
    EXPECT_EQ(Reopened(copy), expected);
    copy->Release();
  }
}

// A storage and its child released while their tables cannot be written, at each disk operation
// of their final commits in turn: the root's next commit, none of whose writes fail, writes both
// tables and succeeds, and so does the one after it.
TEST(FailedWriteTest, ChildWhoseFinalCommitFailsIsWrittenByTheRootsNextCommit) {
  const Bytes x = Pattern(1000, 6), y = Pattern(40000, 7);
  for (long k = 1;; ++k) {
    SCOPED_TRACE("disk operation " + std::to_string(k) + " of the child's final commit failing");
    File f;
    IStorage* child = nullptr;
    ASSERT_EQ(f.root->CreateStorage(u"child", kCreate, 0, 0, &child), S_OK);
    IStorage* inner = nullptr;
    ASSERT_EQ(child->CreateStorage(u"inner", kCreate, 0, 0, &inner), S_OK);
    WriteStream(child, u"x", 0, x);
    WriteStream(inner, u"y", 0, y);
    inner->Release();
    ASSERT_EQ(f.root->Commit(STGC_DEFAULT), S_OK);
    // Changes in both tables: a new stream in each.
    ASSERT_EQ(child->OpenStorage(u"inner", nullptr, kMode, nullptr, 0, &inner), S_OK);
    WriteStream(child, u"x2", 0, x);
    WriteStream(inner, u"y2", 0, y);
    f.bytes->failAt = f.bytes->operations + k;
    inner->Release();
    child->Release();
    if (!f.bytes->failed) {
      EXPECT_GE(k, 3);  // each of the two tables written
      break;
    }
    const Streams expected{{u"child/", {}},        {u"child/inner/", {}}, {u"child/inner/y", y},
                           {u"child/inner/y2", y}, {u"child/x", x},       {u"child/x2", x}};
    EXPECT_EQ(f.root->Commit(STGC_DEFAULT), S_OK);
    EXPECT_EQ(Reopened(f.bytes), expected);
    EXPECT_EQ(AllStreams(f.root), expected);
    EXPECT_EQ(f.root->Commit(STGC_DEFAULT), S_OK);
    EXPECT_EQ(Reopened(f.bytes), expected);
  }
}

// A tree copied into another file whose disk operations fail in turn during the copy: the copy
// reports the failure (and is repeated) or, when only a sub-storage's table could not be written
// on its release, succeeds; either way the next commit succeeds and writes the whole tree.
TEST(FailedWriteTest, CopyToWhoseWritesFailIsCompletedByTheNextCommit) {
  File source;
  WriteStream(source.root, u"a", 0, Pattern(40000, 8));
  IStorage* dir = nullptr;
  ASSERT_EQ(source.root->CreateStorage(u"dir", kCreate, 0, 0, &dir), S_OK);
  WriteStream(dir, u"x", 0, Pattern(1000, 9));
  IStorage* deeper = nullptr;
  ASSERT_EQ(dir->CreateStorage(u"deeper", kCreate, 0, 0, &deeper), S_OK);
  WriteStream(deeper, u"y", 0, Pattern(33000, 10));
  deeper->Release();
  dir->Release();
  const Streams tree = AllStreams(source.root);
  ASSERT_EQ(tree.size(), 5u);
  for (long k = 1;; ++k) {
    SCOPED_TRACE("disk operation " + std::to_string(k) + " of the copy failing");
    File g;
    WriteStream(g.root, u"kept", 0, Pattern(100, 11));
    ASSERT_EQ(g.root->Commit(STGC_DEFAULT), S_OK);
    g.bytes->failAt = g.bytes->operations + k;
    HRESULT hr = source.root->CopyTo(0, nullptr, nullptr, g.root);
    if (!g.bytes->failed) {
      EXPECT_EQ(hr, S_OK);
      EXPECT_GE(k, 3);
      break;
    }
    if (hr != S_OK) {
      EXPECT_EQ(hr, STG_E_WRITEFAULT);
      hr = source.root->CopyTo(0, nullptr, nullptr, g.root);
      ASSERT_EQ(hr, S_OK);
    }
    Streams expected = tree;
    expected[u"kept"] = Pattern(100, 11);
    EXPECT_EQ(g.root->Commit(STGC_DEFAULT), S_OK);
    EXPECT_EQ(Reopened(g.bytes), expected);
    EXPECT_EQ(g.root->Commit(STGC_DEFAULT), S_OK);
    EXPECT_EQ(Reopened(g.bytes), expected);
  }
}

// Sequences of operations, each run once for every disk operation failing in turn, twice: a
// failing write writing none of its bytes and the failed operation retried, then a failing write
// writing its first 1000 bytes and the failed operation left for the next commit. fault_run.h states what is checked after the failure and at the end.
using StorageTesting::FaultOp;
using StorageTesting::FaultRun;
using StorageTesting::FaultStep;

struct Sequence {
  const char* what;
  std::vector<FaultStep> steps;
};

void PrintTo(const Sequence& s, std::ostream* os) { *os << s.what; }

// Stream objects are numbered in order of creation, storage objects too (0 is the root).
const Sequence kSequences[] = {
    {"NewStreamAcrossClusters",
     {{FaultOp::CreateStream, 0, 0},
      {FaultOp::Write, 0, 0, 100000},
      {FaultOp::Commit, 0},
      {FaultOp::Write, 0, 0, 40000},
      {FaultOp::Commit, 0}}},
    {"OverwriteCommittedData",
     {{FaultOp::CreateStream, 0, 0},
      {FaultOp::Write, 0, 0, 70000},
      {FaultOp::Commit, 0},
      {FaultOp::Seek, 0, 0, 10},
      {FaultOp::Write, 0, 0, 40000},
      {FaultOp::Commit, 0},
      {FaultOp::Seek, 0, 0, 40000},  // the middle cluster alone: only the map changes
      {FaultOp::Write, 0, 0, 100},
      {FaultOp::Commit, 0}}},
    {"TwoHandlesAndACut",
     {{FaultOp::CreateStream, 0, 0},
      {FaultOp::Write, 0, 0, 60000},
      {FaultOp::Commit, 0},
      {FaultOp::OpenStream, 0, 0},
      {FaultOp::Seek, 0, 0, 50000},
      {FaultOp::SetSize, 1, 0, 100},
      {FaultOp::Write, 0, 0, 4},  // at 50,000, behind zeros
      {FaultOp::Read, 1, 0, 50},
      {FaultOp::Clone, 0},
      {FaultOp::Write, 2, 0, 33000},
      {FaultOp::Commit, 0},
      {FaultOp::SetSize, 1, 0, 0},
      {FaultOp::Write, 1, 0, 10},
      {FaultOp::Commit, 0}}},
    {"SetSizeAndSeekPastTheEnd",
     {{FaultOp::CreateStream, 0, 0},
      {FaultOp::SetSize, 0, 0, 100000},
      {FaultOp::Commit, 0},
      {FaultOp::SetSize, 0, 0, 20000},
      {FaultOp::Seek, 0, 0, 70000},
      {FaultOp::Write, 0, 0, 5},
      {FaultOp::Commit, 0},
      {FaultOp::Clone, 0},
      {FaultOp::SetSize, 1, 0, 0},
      {FaultOp::SetSize, 0, 0, 40000},  // below its own position: the object moves to the end
      {FaultOp::Write, 0, 0, 5},
      {FaultOp::Commit, 0}}},
    {"StoragesReleasedBeforeTheirStreams",
     {{FaultOp::CreateStorage, 0, 0},
      {FaultOp::CreateStream, 1, 0},
      {FaultOp::ReleaseStorage, 1},
      {FaultOp::Write, 0, 0, 50000},
      {FaultOp::ReleaseStream, 0},
      {FaultOp::CreateStorage, 0, 1},
      {FaultOp::CreateStream, 2, 1},
      {FaultOp::Write, 1, 0, 1000},
      {FaultOp::Commit, 2},
      {FaultOp::ReleaseStorage, 2},
      {FaultOp::Commit, 0},
      {FaultOp::OpenStorage, 0, 0},
      {FaultOp::OpenStream, 3, 0},
      {FaultOp::Seek, 2, 0, 50000},
      {FaultOp::Write, 2, 0, 20000},
      {FaultOp::ReleaseStorage, 3},
      {FaultOp::Commit, 0}}},
    {"RenameAndDestroy",
     {{FaultOp::CreateStream, 0, 0},
      {FaultOp::Write, 0, 0, 40000},
      {FaultOp::CreateStream, 0, 1},
      {FaultOp::Write, 1, 0, 1000},
      {FaultOp::CreateStorage, 0, 0},
      {FaultOp::CreateStream, 1, 2},
      {FaultOp::Write, 2, 0, 33000},
      {FaultOp::ReleaseStorage, 1},
      {FaultOp::Commit, 0},
      {FaultOp::Rename, 0, 0, 3},
      {FaultOp::Destroy, 0, 1, 0},
      {FaultOp::Destroy, 0, 0, 1},
      {FaultOp::CreateStream, 0, 1},
      {FaultOp::Write, 3, 0, 35000},
      {FaultOp::Commit, 0}}},
    {"NestedStorageCommits",
     {{FaultOp::CreateStorage, 0, 0},
      {FaultOp::CreateStorage, 1, 1},
      {FaultOp::CreateStream, 2, 0},
      {FaultOp::Write, 0, 0, 33000},
      {FaultOp::Commit, 2},
      {FaultOp::Commit, 1},
      {FaultOp::Commit, 0},
      {FaultOp::Write, 0, 0, 1000},
      {FaultOp::ReleaseStorage, 2},
      {FaultOp::ReleaseStorage, 1},
      {FaultOp::Commit, 0},
      {FaultOp::Commit, 0}}},
};

class FaultInjectionTest : public ::testing::TestWithParam<Sequence> {};

TEST_P(FaultInjectionTest, EachDiskOperationFailingInTurnLosesNothing) {
  const std::vector<FaultStep>& steps = GetParam().steps;
  long total = 0;
  {
    FaultRun clean(FaultRun::Options{});
    ASSERT_EQ(clean.Run(steps), "");
    total = clean.Operations();
  }
  ASSERT_GT(total, 5);
  for (long k = 1; k <= total; ++k) {
    for (const bool retry : {true, false}) {
      const ULONG keeps = retry ? 0 : 1000;
      FaultRun run(FaultRun::Options{k, keeps, retry});
      EXPECT_EQ(run.Run(steps), "") << "disk operation " << k << " failing, keeping " << keeps
                                    << " bytes, " << (retry ? "retried" : "not retried");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sequences, FaultInjectionTest, ::testing::ValuesIn(kSequences),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace

}  // namespace failed_write_test
