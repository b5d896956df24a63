// Tests of the storage, stream and enumerator objects: names, limits, shared entries, objects
// that outlive their storage or file, and the operations' error codes.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "foundation/storage/element.h"
#include "foundation/storage/qor_storage.h"
#include "foundation/storage/tests/memory_lock_bytes.h"
#include "foundation/storage/tests/scratch_file.h"
#include "foundation/storage/tests/stored_file.h"

// The file's own namespace: its helpers and using-directives stay out of the other test files
// compiled with it in one unity batch.
namespace storage_objects_test {

namespace {

using StorageTesting::MemoryLockBytes;
using StorageTesting::StoredFile;

// Without STGM_CREATE, creating over an existing stream of the same name fails with
// STG_E_FILEALREADYEXISTS. kCreate below replaces that stream instead. The tests pick between the
// two on purpose.
constexpr DWORD kMode = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
constexpr DWORD kCreate = STGM_CREATE | kMode;

struct File : StorageTesting::ScratchFile {
  // Opens a copy of the bytes as they are now: the last committed state.
  IStorage* Committed() {
    // Starts as a failure, so a Reopen that leaves hr unset cannot pass the check below. The check
    // is an EXPECT because ASSERT macros return void and cannot stand in a function with a result.
    // The caller owns the returned storage and releases it.
    HRESULT hr = E_FAIL;
    IStorage* s = Reopen(&hr);
    EXPECT_EQ(hr, S_OK);
    return s;
  }
};

// Writes at the stream's current position, which lets a test seek first and overwrite part of the
// content. A failed ASSERT here leaves this helper but not the calling test, which goes on.
void WriteText(IStream* s, const std::string& text) {
  ULONG n = 0;
  ASSERT_EQ(s->Write(text.data(), static_cast<ULONG>(text.size()), &n), S_OK);
  ASSERT_EQ(n, text.size());
}

// Opens its own stream object, so the position of a stream the test still holds does not matter.
// The open also makes kMode the entry's latest mode, which StreamOperationsAndTheirErrors relies
// on.
std::string ReadAll(IStorage* storage, const char16_t* name) {
  IStream* s = nullptr;
  // The marker keeps a stream that cannot be opened apart from an empty one, which gives "".
  if (storage->OpenStream(name, nullptr, kMode, 0, &s) != S_OK) return "<missing>";
  // The buffer caps the result at 200000 bytes; a longer stream would come back cut short. The
  // threads test fills it exactly.
  std::string out(200000, '\0');
  // Stays 0 if Read fails without reporting a count, so the result then shrinks to an empty
  // string.
  ULONG n = 0;
  s->Read(out.data(), static_cast<ULONG>(out.size()), &n);
  s->Release();
  out.resize(n);
  return out;
}

// Lists the elements in the enumerator's order, which the tests compare as well as the names. A
// failed EnumElements also gives an empty list.
std::vector<std::u16string> Names(IStorage* storage) {
  IEnumSTATSTG* e = nullptr;
  std::vector<std::u16string> out;
  if (storage->EnumElements(0, nullptr, 0, &e) != S_OK) return out;
  STATSTG st;
  ULONG got = 0;
  while (e->Next(1, &st, &got) == S_OK) {
    // The name is copied before it is freed: Next hands out a string from the COM task allocator,
    // and the caller has to free it.
    out.emplace_back(st.pwcsName);
    CoTaskMemFree(st.pwcsName);
  }
  e->Release();
  return out;
}

// The text in what becomes the suffix of the test's name, so it has to be unique and made of
// letters and digits.
struct NameCase {
  const char* what;
  const char16_t* stored;
  const char16_t* given;
  bool matches;
};

class NameRuleTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(NameRuleTest, ComparesAsciiLettersWithoutCase) {
  const NameCase& c = GetParam();
  // The order of the arguments matters. A blank ends the given name but is an ordinary character
  // in the stored one, so "data" matches "data " while "a " does not match "a".
  EXPECT_EQ(Qor::Compound::NameMatches(c.stored, c.given), c.matches);
}

// Each pair in AtIsNotBacktick and BracketIsNotBrace differs by 0x20, just as upper and lower case
// letters do: '@' is 0x40 and '`' is 0x60. A comparison that ignored that bit for every character
// would wrongly match them.
INSTANTIATE_TEST_SUITE_P(
    Names, NameRuleTest,
    ::testing::Values(NameCase{"UpperFindsLower", u"DATA", u"data", true},
                      NameCase{"MixedCase", u"Trace1", u"tRACE1", true},
                      NameCase{"TrailingBlankEndsTheGivenName", u"data", u"data ", true},
                      NameCase{"AtIsNotBacktick", u"a@b", u"a`b", false},
                      NameCase{"BracketIsNotBrace", u"x[", u"x{", false},
                      NameCase{"DigitsAreExact", u"1", u"!", false},
                      NameCase{"PrefixDoesNotMatch", u"data", u"dat", false},
                      NameCase{"LongerGivenDoesNotMatch", u"dat", u"data", false},
                      NameCase{"StoredBlankIsNotAnEnd", u"a ", u"a", false},
                      NameCase{"EmptyMatchesEmpty", u"", u"", true}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(StorageObjectsTest, StreamsAndStoragesShareNamesButCreateReplacesOnlyItsOwnType) {
  File f;
  IStream* s = nullptr;
  IStorage* d = nullptr;
  ASSERT_EQ(f.root->CreateStorage(u"Item", kCreate, 0, 0, &d), S_OK);
  // Succeeds even without STGM_CREATE although "Item" exists, because that element is a storage
  // and the new one is a stream.
  ASSERT_EQ(f.root->CreateStream(u"ITEM", kMode, 0, 0, &s), S_OK);
  WriteText(s, "old");
  s->Release();
  IStream* inner = nullptr;
  ASSERT_EQ(d->CreateStream(u"inner", kCreate, 0, 0, &inner), S_OK);
  WriteText(inner, "kept");
  inner->Release();
  d->Release();
  // Now a stream of that name exists, whatever its case, so the same mode is refused.
  EXPECT_EQ(f.root->CreateStream(u"item", kMode, 0, 0, &s), STG_E_FILEALREADYEXISTS);
  // s still held the pointer released above, so this shows that a failed create clears the output
  // pointer.
  EXPECT_EQ(s, nullptr);
  // Replacing the stream also takes over the new spelling: the list below shows "item" where the
  // stream was created as "ITEM".
  ASSERT_EQ(f.root->CreateStream(u"item", kCreate, 0, 0, &s), S_OK);
  WriteText(s, "new");
  s->Release();
  // The storage that came first in the table is still there, with its content.
  EXPECT_EQ(Names(f.root), (std::vector<std::u16string>{u"Item", u"item"}));
  EXPECT_EQ(ReadAll(f.root, u"ITEM"), "new");
  // The same name passed to OpenStorage reaches the storage, since the lookup goes by type as well
  // as by name.
  ASSERT_EQ(f.root->OpenStorage(u"item", nullptr, kMode, nullptr, 0, &d), S_OK);
  EXPECT_EQ(ReadAll(d, u"inner"), "kept");
  d->Release();
  // Lookups by type: no stream named only as a storage and vice versa.
  EXPECT_EQ(f.root->OpenStream(u"nothing", nullptr, kMode, 0, &s), STG_E_FILENOTFOUND);
  ASSERT_EQ(f.root->CreateStorage(u"OnlyStorage", kCreate, 0, 0, &d), S_OK);
  d->Release();
  EXPECT_EQ(f.root->OpenStream(u"onlystorage", nullptr, kMode, 0, &s), STG_E_FILENOTFOUND);
  // The blank ends the given name, so this finds the storage "Item".
  EXPECT_EQ(f.root->OpenStorage(u"ITEM ", nullptr, kMode, nullptr, 0, &d), S_OK);
  d->Release();
}

TEST(StorageObjectsTest, NamesAndPointersAreChecked) {
  File f;
  IStream* s = nullptr;
  // 26 letters and 5 digits make 31 characters, the longest name accepted. With its terminating
  // zero it fills the 32 units that a stored entry holds for a name. The next call uses 32
  // characters and is refused.
  EXPECT_EQ(f.root->CreateStream(u"abcdefghijklmnopqrstuvwxyz01234", kCreate, 0, 0, &s), S_OK);
  s->Release();
  EXPECT_EQ(f.root->CreateStream(u"abcdefghijklmnopqrstuvwxyz012345", kCreate, 0, 0, &s),
            STG_E_INVALIDNAME);
  EXPECT_EQ(f.root->CreateStream(nullptr, kCreate, 0, 0, &s), STG_E_INVALIDPOINTER);
  EXPECT_EQ(f.root->CreateStream(u"x", kCreate, 0, 0, nullptr), STG_E_INVALIDPOINTER);
  // The element exists, so the refusal comes from the new name, which has 33 characters.
  EXPECT_EQ(f.root->RenameElement(u"abcdefghijklmnopqrstuvwxyz01234",
                                  u"abcdefghijklmnopqrstuvwxyz0123456"),
            STG_E_INVALIDNAME);
}

TEST(StorageObjectsTest, TableAcceptsThe1024thEntryAndRefusesThe1025th) {
  File f;
  IStorage* d = nullptr;
  ASSERT_EQ(f.root->CreateStorage(u"full", kCreate, 0, 0, &d), S_OK);
  for (int i = 0; i < 1024; ++i) {
    IStream* s = nullptr;
    // Builds a distinct name for each i from i % 26, the tens digit i / 26 % 10 and i / 260. For i
    // = 1023 these are 9, 9 and 3, giving "sJ93". The names must differ, since kMode refuses a
    // stream that already exists.
    const std::u16string name{u's', static_cast<char16_t>(u'A' + i % 26),
                              static_cast<char16_t>(u'0' + i / 26 % 10),
                              static_cast<char16_t>(u'0' + i / 260)};
    ASSERT_EQ(d->CreateStream(name.c_str(), kMode, 0, 0, &s), S_OK) << i;
    s->Release();
  }
  IStream* s = nullptr;
  ::testing::internal::CaptureStderr();
  // The refused call also logs, and the count in its message is 1028 rather than 1025. Standard
  // error is captured just before the call so that the text can be checked.
  EXPECT_EQ(d->CreateStream(u"one-too-many", kMode, 0, 0, &s), STG_E_INSUFFICIENTMEMORY);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find(
                "ElementTable::Resize : too many entries (1028)"),
            std::string::npos);
  IStorage* sub = nullptr;
  // The same full table gives a different code here: CreateStorage answers E_FAIL where
  // CreateStream answers STG_E_INSUFFICIENTMEMORY.
  EXPECT_EQ(d->CreateStorage(u"one-too-many", kMode, 0, 0, &sub), E_FAIL);
  ASSERT_EQ(d->Commit(STGC_DEFAULT), S_OK);
  d->Release();
  ASSERT_EQ(f.root->Commit(STGC_DEFAULT), S_OK);
  IStorage* copy = f.Committed();
  ASSERT_EQ(copy->OpenStorage(u"full", nullptr, kMode, nullptr, 0, &d), S_OK);
  // Exactly 1024 shows that neither refused call left an entry behind and that the full table
  // survives a commit and a reopen.
  EXPECT_EQ(Names(d).size(), 1024u);
  d->Release();
  copy->Release();
}

TEST(StorageObjectsTest, TwoStorageObjectsOverOneEntryShareTheirTable) {
  File f;
  IStorage* a = nullptr;
  IStorage* b = nullptr;
  ASSERT_EQ(f.root->CreateStorage(u"shared", kCreate, 0, 0, &a), S_OK);
  ASSERT_EQ(f.root->OpenStorage(u"shared", nullptr, kMode, nullptr, 0, &b), S_OK);
  IStream* s = nullptr;
  ASSERT_EQ(a->CreateStream(u"fromA", kCreate, 0, 0, &s), S_OK);
  WriteText(s, "A");
  s->Release();
  ASSERT_EQ(b->CreateStream(u"fromB", kCreate, 0, 0, &s), S_OK);
  WriteText(s, "B");
  s->Release();
  // The list is read through a, yet it holds the stream created through b, in order of creation.
  EXPECT_EQ(Names(a), (std::vector<std::u16string>{u"fromA", u"fromB"}));
  // Releasing them in either order loses neither stream.
  a->Release();
  b->Release();
  // Both child objects are gone by now. The root's commit is still needed before Committed can
  // show their streams.
  ASSERT_EQ(f.root->Commit(STGC_DEFAULT), S_OK);
  IStorage* copy = f.Committed();
  IStorage* d = nullptr;
  ASSERT_EQ(copy->OpenStorage(u"shared", nullptr, kMode, nullptr, 0, &d), S_OK);
  EXPECT_EQ(ReadAll(d, u"fromA"), "A");
  EXPECT_EQ(ReadAll(d, u"fromB"), "B");
  d->Release();
  copy->Release();
}

TEST(StorageObjectsTest, StreamsOutliveTheirStorageAndFailCleanlyAfterTheRoot) {
  File f;
  IStorage* d = nullptr;
  ASSERT_EQ(f.root->CreateStorage(u"child", kCreate, 0, 0, &d), S_OK);
  IStream* s = nullptr;
  ASSERT_EQ(d->CreateStream(u"log", kCreate, 0, 0, &s), S_OK);
  d->Release();  // the stream stays usable; its writes reach the file with the root's commit
  WriteText(s, "written after the storage was released");
  ASSERT_EQ(f.root->Commit(STGC_DEFAULT), S_OK);
  IStorage* copy = f.Committed();
  ASSERT_EQ(copy->OpenStorage(u"child", nullptr, kMode, nullptr, 0, &d), S_OK);
  EXPECT_EQ(ReadAll(d, u"log"), "written after the storage was released");
  d->Release();
  copy->Release();

  // The root goes away while the stream s is still held. Clearing the member keeps the released
  // pointer from being used through f.
  f.root->Release();
  f.root = nullptr;
  char c = 0;
  // Starts at a value other than 0 so that the check after Read proves the count was written on
  // failure too.
  ULONG n = 7;
  EXPECT_EQ(s->Read(&c, 1, &n), STG_E_REVERTED);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(s->Write("x", 1, &n), STG_E_REVERTED);
  EXPECT_EQ(s->SetSize(ULARGE_INTEGER{{0, 0}}), STG_E_REVERTED);
  // A count of 0 means that this was the last reference, so the stream can still be released
  // normally after its root.
  EXPECT_EQ(s->Release(), 0u);
}

TEST(StorageObjectsTest, DestroyedEntriesAnswerRevertedAndEnumeratorsKeepTheirSnapshot) {
  File f;
  IStorage* d = nullptr;
  ASSERT_EQ(f.root->CreateStorage(u"tree", kCreate, 0, 0, &d), S_OK);
  IStorage* leaf = nullptr;
  ASSERT_EQ(d->CreateStorage(u"leaf", kCreate, 0, 0, &leaf), S_OK);
  IStream* s = nullptr;
  ASSERT_EQ(leaf->CreateStream(u"data", kCreate, 0, 0, &s), S_OK);
  // 70000 bytes need three clusters of 32768 bytes, so the destroyed tree owns a chain and not
  // just a single cluster.
  WriteText(s, std::string(70000, 'z'));
  IEnumSTATSTG* e = nullptr;
  // The enumerator has to be created before DestroyElement; its snapshot then still lists "tree"
  // afterwards.
  ASSERT_EQ(f.root->EnumElements(0, nullptr, 0, &e), S_OK);
  ASSERT_EQ(f.root->DestroyElement(u"TREE"), S_OK);
  EXPECT_EQ(f.root->DestroyElement(u"tree"), STG_E_FILENOTFOUND);
  STATSTG st[2];
  ULONG got = 0;
  // Two elements are asked for and one exists, so Next returns S_FALSE but still fills st[0]. Only
  // that name is freed below, as st[1] was never filled.
  EXPECT_EQ(e->Next(2, st, &got), S_FALSE);
  ASSERT_EQ(got, 1u);
  EXPECT_EQ(std::u16string(st[0].pwcsName), u"tree");
  EXPECT_EQ(st[0].type, static_cast<DWORD>(STGTY_STORAGE));
  CoTaskMemFree(st[0].pwcsName);
  EXPECT_EQ(e->Skip(1), S_FALSE);
  // With no Reset, a second pass over the elements needs a new enumerator.
  EXPECT_EQ(e->Reset(), E_NOTIMPL);
  e->Release();
  ULONG n = 0;
  // The stream lies two levels below the destroyed element, so this shows that the whole subtree
  // is reverted and not just "tree" itself.
  EXPECT_EQ(s->Write("x", 1, &n), STG_E_REVERTED);
  IStream* more = nullptr;
  EXPECT_EQ(leaf->CreateStream(u"more", kCreate, 0, 0, &more), STG_E_REVERTED);
  EXPECT_EQ(more, nullptr);
  s->Release();
  leaf->Release();
  d->Release();
  // Commits after the last releases, so the checks below would also notice a destroyed object that
  // wrote its entry back when released.
  ASSERT_EQ(f.root->Commit(STGC_DEFAULT), S_OK);
  EXPECT_TRUE(Names(f.root).empty());
  IStorage* copy = f.Committed();
  EXPECT_TRUE(Names(copy).empty());
  copy->Release();
}

TEST(StorageObjectsTest, FailedFinalCommitOfAChildIsWrittenByItsParentsNextCommit) {
  File f;
  IStorage* d = nullptr;
  ASSERT_EQ(f.root->CreateStorage(u"child", kCreate, 0, 0, &d), S_OK);
  IStream* s = nullptr;
  ASSERT_EQ(d->CreateStream(u"s", kCreate, 0, 0, &s), S_OK);
  s->Release();
  // Zero makes writes fail from the next one on, and -1 below lets them through again. Release has
  // no error code to report, so the loss would go unnoticed if the parent did not write the table
  // later.
  f.bytes->failWritesAfter = 0;
  d->Release();  // its table cannot be written
  f.bytes->failWritesAfter = -1;
  // The root's commit writes the child's table with its own, and every write succeeds.
  EXPECT_EQ(f.root->Commit(STGC_DEFAULT), S_OK);
  IStorage* copy = f.Committed();
  ASSERT_EQ(copy->OpenStorage(u"child", nullptr, kMode, nullptr, 0, &d), S_OK);
  EXPECT_EQ(Names(d), (std::vector<std::u16string>{u"s"}));
  d->Release();
  copy->Release();
}

TEST(StorageObjectsTest, RewritingACommittedStreamCopiesItsClusterAndSetSizeZeroReleasesAll) {
  File f;
  IStream* s = nullptr;
  ASSERT_EQ(f.root->CreateStream(u"s", kCreate, 0, 0, &s), S_OK);
  // 40000 bytes fill one cluster of 32768 and 7232 bytes of a second.
  WriteText(s, std::string(40000, 'a'));  // two clusters
  ASSERT_EQ(f.root->Commit(STGC_DEFAULT), S_OK);
  const StoredFile before(f.bytes->Data());
  // StoredFile refers to the bytes instead of copying them, so the entry and its chain are copied
  // out here, before later commits change the file.
  const auto oldEntry = before.Table(before.root).at(0);
  const auto oldChain = before.Chain(oldEntry.first);
  ASSERT_EQ(oldChain.size(), 2u);
  LARGE_INTEGER to;
  to.QuadPart = 10;
  // Position 10 lies in the first cluster, so the write touches that one alone.
  ASSERT_EQ(s->Seek(to, STREAM_SEEK_SET, nullptr), S_OK);
  WriteText(s, "B");
  ASSERT_EQ(f.root->Commit(STGC_DEFAULT), S_OK);
  {
    const StoredFile after(f.bytes->Data());
    const auto entry = after.Table(after.root).at(0);
    const auto chain = after.Chain(entry.first);
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_NE(chain[0], oldChain[0]);  // the first cluster was copied
    EXPECT_EQ(chain[1], oldChain[1]);  // the second was not touched
    const auto data = after.Data(entry);
    // Byte 9 shows that the copied cluster kept its old content around the new byte. Byte 39999,
    // the last one, lies in the second cluster.
    EXPECT_EQ(data[9], 'a');
    EXPECT_EQ(data[10], 'B');
    EXPECT_EQ(data[39999], 'a');
  }
  ASSERT_EQ(s->SetSize(ULARGE_INTEGER{{0, 0}}), S_OK);
  STATSTG st;
  ASSERT_EQ(s->Stat(&st, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(st.cbSize.QuadPart, 0u);
  // STATFLAG_NONAME leaves the name null, so there is nothing to free.
  EXPECT_EQ(st.pwcsName, nullptr);
  ASSERT_EQ(f.root->Commit(STGC_DEFAULT), S_OK);
  {
    const StoredFile after(f.bytes->Data());
    const auto entry = after.Table(after.root).at(0);
    // Cluster number 0 means that the element has no data; it is also the value that ends a chain.
    EXPECT_EQ(entry.first, 0u);
    EXPECT_EQ(entry.size, 0);
  }
  // The write of "B" left the position at 11. Going back to 0 makes "again" the whole content
  // instead of text behind a gap.
  to.QuadPart = 0;
  ASSERT_EQ(s->Seek(to, STREAM_SEEK_SET, nullptr), S_OK);
  WriteText(s, "again");
  ASSERT_EQ(f.root->Commit(STGC_DEFAULT), S_OK);
  const StoredFile last(f.bytes->Data());
  const auto entry = last.Table(last.root).at(0);
  EXPECT_NE(entry.first, 0u);
  const auto data = last.Data(entry);
  EXPECT_EQ(std::string(data.begin(), data.end()), "again");
  s->Release();
}

TEST(StorageObjectsTest, StreamOperationsAndTheirErrors) {
  File f;
  IStream* s = nullptr;
  ASSERT_EQ(f.root->CreateStream(u"s", kCreate, 0, 0, &s), S_OK);
  WriteText(s, "0123456789");
  LARGE_INTEGER by;
  by.QuadPart = -3;
  ULARGE_INTEGER at{};
  ASSERT_EQ(s->Seek(by, STREAM_SEEK_END, &at), S_OK);
  // The stream has 10 bytes, so 3 back from the end is 7.
  EXPECT_EQ(at.QuadPart, 7u);
  IStream* clone = nullptr;
  ASSERT_EQ(s->Clone(&clone), S_OK);
  char buf[8] = {};
  ULONG n = 0;
  // The clone starts at the position of the original. It asks for 8 bytes, gets the 3 that remain,
  // and a short read still counts as S_OK.
  ASSERT_EQ(clone->Read(buf, 8, &n), S_OK);
  EXPECT_EQ(std::string(buf, n), "789");
  by.QuadPart = -8;
  // The position is still 7, since reading the clone does not move the original, so -8 would lead
  // to -1. Had s moved to 10 with the clone, the target would be 2 and the call would succeed.
  EXPECT_EQ(s->Seek(by, STREAM_SEEK_CUR, &at), STG_E_INVALIDPOINTER);
  // Valid origins are 0 to 2, and a bad one has its own error code.
  EXPECT_EQ(s->Seek(by, 3, &at), STG_E_INVALIDFUNCTION);
  EXPECT_EQ(s->Revert(), E_NOTIMPL);
  EXPECT_EQ(s->LockRegion(at, at, LOCK_WRITE), E_NOTIMPL);
  EXPECT_EQ(s->Commit(STGC_DEFAULT), S_OK);
  // CopyTo in pieces, totals reported.
  IStream* target = nullptr;
  ASSERT_EQ(f.root->CreateStream(u"t", kCreate, 0, 0, &target), S_OK);
  by.QuadPart = 2;
  ASSERT_EQ(s->Seek(by, STREAM_SEEK_SET, nullptr), S_OK);
  ULARGE_INTEGER cb, read, written;
  cb.QuadPart = 5;
  ASSERT_EQ(s->CopyTo(target, cb, &read, &written), S_OK);
  EXPECT_EQ(read.QuadPart, 5u);
  EXPECT_EQ(written.QuadPart, 5u);
  EXPECT_EQ(ReadAll(f.root, u"t"), "23456");
  STATSTG st;
  ASSERT_EQ(target->Stat(&st, STATFLAG_DEFAULT), S_OK);
  EXPECT_EQ(std::u16string(st.pwcsName), u"t");
  EXPECT_EQ(st.type, static_cast<DWORD>(STGTY_STREAM));
  EXPECT_EQ(st.grfMode, kMode);  // the mode of the latest OpenStream (in ReadAll)
  CoTaskMemFree(st.pwcsName);
  void* qi = nullptr;
  EXPECT_EQ(s->QueryInterface(IID_IStorage, &qi), E_NOINTERFACE);
  ASSERT_EQ(s->QueryInterface(Qor::IID_IQorStream, &qi), S_OK);
  // Starts as a non-null pointer so that the check below proves the call cleared it.
  const void* view = &qi;
  EXPECT_EQ(static_cast<Qor::IQorStream*>(qi)->GetDirectView(0, 1, &view), S_FALSE);
  EXPECT_EQ(view, nullptr);
  // QueryInterface added a reference, which has to be released separately from the one in s.
  static_cast<Qor::IQorStream*>(qi)->Release();
  target->Release();
  clone->Release();
  s->Release();
}

TEST(StorageObjectsTest, StorageOperationsKeepTimesClassAndCopyTrees) {
  File f;
  IStorage* d = nullptr;
  ASSERT_EQ(f.root->CreateStorage(u"dir", kCreate, 0, 0, &d), S_OK);
  const CLSID cls = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
  ASSERT_EQ(d->SetClass(cls), S_OK);
  IStream* s = nullptr;
  ASSERT_EQ(d->CreateStream(u"a", kCreate, 0, 0, &s), S_OK);
  WriteText(s, "alpha");
  s->Release();
  ASSERT_EQ(d->CreateStream(u"skip", kCreate, 0, 0, &s), S_OK);
  s->Release();
  d->Release();
  const FILETIME when = {0x11111111, 0x01D00000};
  // Sets the modification time alone; the creation and access times are passed as null.
  ASSERT_EQ(f.root->SetElementTimes(u"DIR", nullptr, nullptr, &when), S_OK);
  EXPECT_EQ(f.root->SetElementTimes(u"none", &when, nullptr, nullptr), STG_E_FILENOTFOUND);
  EXPECT_EQ(f.root->RenameElement(u"none", u"x"), STG_E_FILENOTFOUND);
  EXPECT_EQ(f.root->Revert(), E_NOTIMPL);
  EXPECT_EQ(f.root->MoveElementTo(u"dir", f.root, u"x", 0), E_NOTIMPL);
  EXPECT_EQ(f.root->SetStateBits(1, 1), S_OK);
  ASSERT_EQ(f.root->Commit(STGC_DEFAULT), S_OK);

  IStorage* copy = f.Committed();
  IEnumSTATSTG* e = nullptr;
  ASSERT_EQ(copy->EnumElements(0, nullptr, 0, &e), S_OK);
  STATSTG st;
  ULONG got = 0;
  ASSERT_EQ(e->Next(1, &st, &got), S_OK);
  CoTaskMemFree(st.pwcsName);
  // The time and the class are read from a reopened copy, so both must have reached the file.
  EXPECT_EQ(st.mtime.dwLowDateTime, when.dwLowDateTime);
  EXPECT_EQ(st.mtime.dwHighDateTime, when.dwHighDateTime);
  EXPECT_EQ(st.clsid, cls);
  e->Release();

  // A second file receives a copy of the tree without the excluded name.
  File g;
  // The first argument counts excluded interface ids; a count above 0 is refused.
  EXPECT_EQ(copy->CopyTo(1, nullptr, nullptr, g.root), STG_E_INVALIDPARAMETER);
  EXPECT_EQ(copy->CopyTo(0, nullptr, nullptr, nullptr), STG_E_INVALIDPOINTER);
  // An exclusion list is a null-terminated array of pointers to writable characters, so the name
  // needs an array of its own. Its upper case also shows that exclusion ignores case.
  OLECHAR skip[] = u"SKIP";
  OLECHAR* excluded[] = {skip, nullptr};
  IStorage* src = nullptr;
  ASSERT_EQ(copy->OpenStorage(u"dir", nullptr, kMode, nullptr, 0, &src), S_OK);
  ASSERT_EQ(g.root->CreateStorage(u"dir", kCreate, 0, 0, &d), S_OK);
  ASSERT_EQ(src->CopyTo(0, nullptr, excluded, d), S_OK);
  EXPECT_EQ(Names(d), (std::vector<std::u16string>{u"a"}));
  EXPECT_EQ(ReadAll(d, u"a"), "alpha");
  d->Release();
  src->Release();
  ASSERT_EQ(copy->CopyTo(0, nullptr, nullptr, g.root), S_OK);  // "dir" exists there: opened
  ASSERT_EQ(g.root->OpenStorage(u"dir", nullptr, kMode, nullptr, 0, &d), S_OK);
  // The second copy runs from the root without an exclusion. It replaces "a" without duplicating
  // it and adds "skip", which the first copy left out.
  EXPECT_EQ(Names(d), (std::vector<std::u16string>{u"a", u"skip"}));
  ASSERT_EQ(d->Stat(&st, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(st.clsid, cls);
  EXPECT_EQ(st.type, static_cast<DWORD>(STGTY_STORAGE));
  d->Release();
  copy->Release();
}

TEST(StorageObjectsTest, CopyIntoItselfOrADescendantIsRefused) {
  File f;
  IStorage* d = nullptr;
  ASSERT_EQ(f.root->CreateStorage(u"d", kCreate, 0, 0, &d), S_OK);
  IStream* s = nullptr;
  ASSERT_EQ(d->CreateStream(u"s", kCreate, 0, 0, &s), S_OK);
  WriteText(s, "x");
  s->Release();
  IStorage* below = nullptr;
  ASSERT_EQ(d->CreateStorage(u"below", kCreate, 0, 0, &below), S_OK);
  // Copying a storage into its own subtree would feed the copy with the elements it creates. The
  // three calls cover a destination two levels down, one level down and the source itself.
  EXPECT_EQ(f.root->CopyTo(0, nullptr, nullptr, below), STG_E_ACCESSDENIED);
  EXPECT_EQ(d->CopyTo(0, nullptr, nullptr, below), STG_E_ACCESSDENIED);
  below->Release();
  EXPECT_EQ(d->CopyTo(0, nullptr, nullptr, d), STG_E_ACCESSDENIED);
  // The refusal comes before anything is written: no element was added and the stream keeps its
  // content.
  EXPECT_EQ(Names(d), (std::vector<std::u16string>{u"s", u"below"}));
  EXPECT_EQ(ReadAll(d, u"s"), "x");
  d->Release();
}

TEST(StorageObjectsTest, RootClassReachesTheRootEntryOnCommit) {
  File f;
  const CLSID cls = {0xCAFEF00D, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
  ASSERT_EQ(f.root->SetClass(cls), S_OK);
  ASSERT_EQ(f.root->Commit(STGC_DEFAULT), S_OK);
  const std::vector<std::uint8_t>& d = f.bytes->Data();
  // The header holds the current slot at 148, and the root entries of the slots start at 184 with
  // 160 bytes each. Slot 1, for example, puts the entry at 344. The class id starts 120 bytes into
  // the entry.
  const std::size_t entry = 184 + 160 * StorageTesting::U32(d, 148);
  EXPECT_EQ(StorageTesting::U32(d, entry + 120), 0xCAFEF00Du);
  EXPECT_EQ(d[entry + 136 - 8], 3);  // Data4[0] at 128
}

TEST(StorageObjectsTest, ThreadsWritingDifferentStreamsOfOneFileAreSerialised) {
  File f;
  // 200 writes of 1000 bytes give 200000 bytes for each stream, exactly what ReadAll can return.
  // Raising either number needs a larger buffer there.
  constexpr int kThreads = 4, kWrites = 200;
  IStream* streams[kThreads];
  for (int t = 0; t < kThreads; ++t) {
    const char16_t name[] = {u't', static_cast<char16_t>(u'0' + t), 0};
    ASSERT_EQ(f.root->CreateStream(name, kCreate, 0, 0, &streams[t]), S_OK);
  }
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop changes it while the threads run. The streams and
    // the file are shared by reference and must outlive the threads.
    threads.emplace_back([&, t] {
      const std::string piece(1000, static_cast<char>('a' + t));
      for (int i = 0; i < kWrites; ++i) {
        ULONG n = 0;
        // Results are not checked inside the thread; a lost or misplaced write shows up in the
        // comparison at the end.
        streams[t]->Write(piece.data(), static_cast<ULONG>(piece.size()), &n);
        // Commits at i = 0, 50, 100 and 150, so commits from four threads fall among the writes of
        // the others.
        if (i % 50 == 0) f.root->Commit(STGC_DANGEROUSLYCOMMITMERELYTODISKCACHE);
      }
    });
  }
  // The join has to come before the releases, since the threads still use the stream pointers.
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) streams[t]->Release();
  ASSERT_EQ(f.root->Commit(STGC_DEFAULT), S_OK);
  IStorage* copy = f.Committed();
  for (int t = 0; t < kThreads; ++t) {
    const char16_t name[] = {u't', static_cast<char16_t>(u'0' + t), 0};
    // Each thread wrote its own letter, so data that landed in the wrong stream would show.
    EXPECT_EQ(ReadAll(copy, name), std::string(1000 * kWrites, static_cast<char>('a' + t)));
  }
  copy->Release();
}

}  // namespace

}  // namespace storage_objects_test
