// A randomised model test: thousands of operations on storages and streams of one compound file,
// checked against an in-memory model of the same tree. The committed model (the state at the
// last root commit) is checked by opening a copy of the file's bytes, which must show exactly
// that state whatever happened since; the file is also closed and reopened along the way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "foundation/storage/qor_storage.h"
#include "foundation/storage/tests/memory_lock_bytes.h"
#include "platform/base/utf.h"

namespace {

using StorageTesting::MemoryLockBytes;
using Bytes = std::vector<std::uint8_t>;

// Runs random operations on a real compound file and repeats each change on a plain tree of maps,
// then compares the two. ModelRun::Step picks an operation, which chooses a path in the current
// model, calls the storage and updates the model to match. A root commit or a reopening copies the
// current model into the committed one, and CheckCommittedCopy holds that against a copy of the
// bytes. Storage and stream objects stay open between steps under path keys, so operations that
// remove, replace or rename entries must also bring those tables up to date.
struct ModelNode {
  std::map<std::u16string, Bytes> streams;       // by lower-case name
  // Nodes are held by value, so copying one copies its whole subtree; that makes a plain
  // assignment enough for a snapshot.
  std::map<std::u16string, ModelNode> storages;  // by lower-case name
};

std::u16string Lower(std::u16string s) {
  // Folding A to Z is enough, since the names made in this test are one ASCII letter and a digit.
  for (char16_t& c : s)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 0x20);
  return s;
}

constexpr DWORD kMode = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

// Compares a storage with a model node, recursively; adds a failure naming the path on mismatch.
void ExpectSame(IStorage* storage, const ModelNode& model, const std::string& path) {
  IEnumSTATSTG* e = nullptr;
  ASSERT_EQ(storage->EnumElements(0, nullptr, 0, &e), S_OK) << path;
  std::map<std::u16string, std::uint64_t> streams;
  std::vector<std::u16string> storages;
  STATSTG st;
  ULONG got = 0;
  while (e->Next(1, &st, &got) == S_OK && got == 1) {
    const std::u16string name = Lower(st.pwcsName);
    // Stat names from the enumerator belong to the caller, who frees each after copying it.
    CoTaskMemFree(st.pwcsName);
    if (st.type == STGTY_STREAM) {
      // Names are folded first, so two entries differing just in case are reported as duplicates
      // here.
      EXPECT_TRUE(streams.emplace(name, st.cbSize.QuadPart).second)
          << path << " dup " << Utf16ToUtf8(name);
    } else {
      storages.push_back(name);
    }
  }
  e->Release();
  // Equal counts, together with finding each model name below, rule out extra entries without a
  // search in the other direction.
  ASSERT_EQ(streams.size(), model.streams.size()) << path;
  ASSERT_EQ(storages.size(), model.storages.size()) << path;
  for (const auto& [name, data] : model.streams) {
    ASSERT_EQ(streams.count(name), 1u) << path << "/" << Utf16ToUtf8(name);
    EXPECT_EQ(streams[name], data.size()) << path << "/" << Utf16ToUtf8(name);
    IStream* s = nullptr;
    ASSERT_EQ(storage->OpenStream(name.c_str(), nullptr, kMode, 0, &s), S_OK);
    // One byte more than expected, so that a stream longer than the model shows up: for an empty
    // model stream, 1 byte is requested and 0 must arrive.
    Bytes content(data.size() + 1);
    ULONG read = 0;
    EXPECT_EQ(s->Read(content.data(), static_cast<ULONG>(content.size()), &read), S_OK);
    content.resize(read);
    EXPECT_TRUE(content == data) << path << "/" << Utf16ToUtf8(name) << " differs";
    s->Release();
  }
  for (const auto& [name, child] : model.storages) {
    // The run may hold this same storage open in its own table while the check runs, so a second
    // open must succeed and see the same contents.
    IStorage* sub = nullptr;
    ASSERT_EQ(storage->OpenStorage(name.c_str(), nullptr, kMode, nullptr, 0, &sub), S_OK)
        << path << "/" << Utf16ToUtf8(name);
    ExpectSame(sub, child, path + "/" + Utf16ToUtf8(name));
    sub->Release();
  }
}

class ModelRun {
 public:
  explicit ModelRun(unsigned seed) : rng_(seed) {
    // The new object starts with one reference, which the run keeps until its destructor. That
    // keeps the bytes alive in Reopen between closing the root and opening it again.
    bytes_ = new MemoryLockBytes;
    EXPECT_EQ(CreateStorageOnLockBytes(bytes_, &root_), S_OK);
  }
  ~ModelRun() {
    CloseHandles();
    // Null when a reopening failed after the old root was released.
    if (root_) root_->Release();
    bytes_->Release();
  }

  void Step() {
    // The limits below are cumulative percentages: a value from 10 to 34 writes, a 25 percent
    // share, while 97 alone reopens. An operation that finds no fitting entry in the chosen
    // storage does nothing.
    const int op = Pick(100);
    if (op < 10) {
      CreateStream();
    } else if (op < 35) {
      WriteStream();
    } else if (op < 50) {
      ReadStream();
    } else if (op < 58) {
      ResizeStream();
    } else if (op < 62) {
      SeekBeyondEnd();
    } else if (op < 67) {
      Destroy();
    } else if (op < 72) {
      CreateStorage();
    } else if (op < 78) {
      CommitChild();
    } else if (op < 84) {
      CommitRoot();
    } else if (op < 88) {
      CloseStorageHandle();
    } else if (op < 93) {
      HandleWriteRead();
    } else if (op < 97) {
      CheckCommittedCopy();
    } else if (op < 98) {
      Reopen();
    } else {
      Rename();
    }
  }

  void CheckCurrent() { ExpectSame(root_, model_, "root"); }
  void CheckCommittedCopy() {
    // Works on a copy, so that opening and closing the second storage cannot alter the bytes under
    // the live root.
    auto* copy = new MemoryLockBytes(bytes_->Data());
    IStorage* reopened = nullptr;
    const HRESULT hr = OpenScratchStorage(copy, &reopened);
    if (!everCommitted_) {
      // Nothing committed yet: the bytes hold no header.
      EXPECT_EQ(hr, STG_E_INVALIDHEADER);
    } else {
      ASSERT_EQ(hr, S_OK);
      ExpectSame(reopened, committed_, "committed");
      reopened->Release();
    }
    copy->Release();
  }
  void Reopen() {
    // Objects below the root go first; one still open could keep the root alive past the Release
    // that is meant to close it.
    CloseHandles();
    root_->Release();  // the final commit makes everything durable
    // Cleared so that the destructor does not release the old root again if opening fails.
    root_ = nullptr;
    committed_ = model_;
    everCommitted_ = true;
    ASSERT_EQ(OpenScratchStorage(bytes_, &root_), S_OK);
    CheckCurrent();
  }

 private:
  using Path = std::vector<std::u16string>;

  // Gives 0 to n - 1 and needs n of at least 1, so callers check for empty maps first, or add 1 to
  // a size.
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  std::u16string RandomCase(std::u16string name) {
    // Raises each letter with even chance, so that lookups are tried with a spelling other than
    // the stored one.
    for (char16_t& c : name)
      if (c >= u'a' && c <= u'z' && Pick(2)) c = static_cast<char16_t>(c - 0x20);
    return name;
  }
  std::u16string Key(const Path& p) const {
    std::u16string k;
    // The slash after each name makes a storage key a safe prefix: {d0, d1} gives "d0/d1/", and
    // the root gives an empty key. A stream key adds its name without a slash, as in "d0/s3".
    for (const auto& n : p) k += n + u"/";
    return k;
  }
  ModelNode& NodeAt(const Path& p) {
    ModelNode* n = &model_;
    // The path must exist in the model, since at() throws otherwise. The reference stays valid
    // while other entries come and go, but not once its own node is erased.
    for (const auto& name : p) n = &n->storages.at(name);
    return *n;
  }
  // A random existing storage path (the root included).
  Path RandomStoragePath() {
    Path p;
    ModelNode* n = &model_;
    // At each level with children the walk stops with a chance of one in three, so the root and
    // shallow storages are chosen more often.
    while (!n->storages.empty() && Pick(3) != 0) {
      auto it = n->storages.begin();
      std::advance(it, Pick(static_cast<int>(n->storages.size())));
      p.push_back(it->first);
      n = &it->second;
    }
    return p;
  }
  // The storage object at p, opening (and caching) the ones on the way.
  IStorage* StorageAt(const Path& p) {
    if (p.empty()) return root_;
    auto it = open_.find(Key(p));
    if (it != open_.end()) return it->second;
    // The recursion opens and caches missing ancestors first. The table owns the reference it
    // stores, so callers must not release what they get back.
    IStorage* parent = StorageAt(Path(p.begin(), p.end() - 1));
    IStorage* s = nullptr;
    EXPECT_EQ(parent->OpenStorage(RandomCase(p.back()).c_str(), nullptr, kMode, nullptr, 0, &s),
              S_OK);
    open_[Key(p)] = s;
    return s;
  }
  bool RandomStream(Path* storage, std::u16string* name) {
    *storage = RandomStoragePath();
    ModelNode& n = NodeAt(*storage);
    // On false the name is left unset, and callers return without touching storage or model.
    if (n.streams.empty()) return false;
    auto it = n.streams.begin();
    std::advance(it, Pick(static_cast<int>(n.streams.size())));
    *name = it->first;
    return true;
  }
  IStream* Open(const Path& storage, const std::u16string& name) {
    // Makes a new object on each call; the caller releases it or hands it to the table of held
    // streams.
    IStream* s = nullptr;
    EXPECT_EQ(StorageAt(storage)->OpenStream(RandomCase(name).c_str(), nullptr, kMode, 0, &s),
              S_OK);
    return s;
  }
  Bytes RandomBytes(std::size_t n) {
    Bytes b(n);
    for (auto& x : b) x = static_cast<std::uint8_t>(Pick(256));
    return b;
  }
  std::size_t RandomLength() {
    switch (Pick(4)) {
      case 0:
        return Pick(16);
      case 1:
        return Pick(4000);
      case 2:
        // Gives 32760 to 32775, lengths on both sides of 32768. The other cases give 0 to 15, 0 to
        // 3999 and 0 to 89999, so empty transfers occur too.
        return 32768 - 8 + Pick(16);
      default:
        return Pick(90000);
    }
  }
  // Drops handles whose entry lies at or below key (it was destroyed or replaced): each must
  // answer STG_E_REVERTED first.
  void ForgetBelow(const std::u16string& key, bool isStream) {
    // Call this after the storage call that removed the entry, since the objects are expected to
    // be reverted already. A stream key must match exactly; a storage key ends in a slash and
    // matches as a prefix, so "d1/" takes in "d1/s0" and "d1/d2/s3".
    for (auto it = handles_.begin(); it != handles_.end();) {
      if (it->key == key || (!isStream && it->key.rfind(key, 0) == 0)) {
        ULONG n = 0;
        char c;
        EXPECT_EQ(it->stream->Read(&c, 1, &n), STG_E_REVERTED);
        it->stream->Release();
        it = handles_.erase(it);
      } else {
        ++it;
      }
    }
    if (isStream) return;
    for (auto it = open_.begin(); it != open_.end();) {
      // Keys in this table end in a slash as well, so the prefix test also catches the removed
      // storage itself.
      if (it->first.rfind(key, 0) == 0) {
        STATSTG st;
        EXPECT_EQ(it->second->Stat(&st, STATFLAG_NONAME), STG_E_REVERTED);
        it->second->Release();
        it = open_.erase(it);
      } else {
        ++it;
      }
    }
  }
  void CloseHandles() {
    for (auto& h : handles_) h.stream->Release();
    handles_.clear();
    // Children first: a child holds its parent.
    std::vector<std::u16string> keys;
    for (auto& [k, s] : open_) keys.push_back(k);
    // A child's key extends its parent's, so descending length puts "d0/d1/" before "d0/".
    std::sort(keys.begin(), keys.end(),
              [](const auto& a, const auto& b) { return a.size() > b.size(); });
    for (const auto& k : keys) open_[k]->Release();
    open_.clear();
  }

  void CreateStream() {
    Path p = RandomStoragePath();
    // Just six names, so creation often hits an existing stream and exercises replacement.
    const std::u16string name{u's', static_cast<char16_t>(u'0' + Pick(6))};
    IStream* s = nullptr;
    ASSERT_EQ(StorageAt(p)->CreateStream(RandomCase(name).c_str(), STGM_CREATE | kMode, 0, 0, &s),
              S_OK);
    // Replacing a stream reverts the objects held on the old one, so they leave the table before
    // the name stands for the new, empty stream.
    if (NodeAt(p).streams.count(name)) ForgetBelow(Key(p) + name, true);
    NodeAt(p).streams[name] = Bytes();
    s->Release();
  }
  void WriteStream() {
    Path p;
    std::u16string name;
    if (!RandomStream(&p, &name)) return;
    Bytes& data = NodeAt(p).streams[name];
    // May equal the size, which appends; it never lies beyond it, so a write leaves no gap.
    const std::size_t at = Pick(static_cast<int>(data.size()) + 1);
    const Bytes b = RandomBytes(RandomLength());
    IStream* s = Open(p, name);
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(at);
    ASSERT_EQ(s->Seek(to, STREAM_SEEK_SET, nullptr), S_OK);
    ULONG written = 0;
    ASSERT_EQ(s->Write(b.data(), static_cast<ULONG>(b.size()), &written), S_OK);
    ASSERT_EQ(written, b.size());
    s->Release();
    // Grows the model before copying: 5 bytes at 8 in a stream of 10 make it 13 long. A write
    // inside the old size leaves the tail alone.
    if (at + b.size() > data.size()) data.resize(at + b.size());
    std::copy(b.begin(), b.end(), data.begin() + static_cast<std::ptrdiff_t>(at));
  }
  void ReadStream() {
    Path p;
    std::u16string name;
    if (!RandomStream(&p, &name)) return;
    const Bytes& data = NodeAt(p).streams[name];
    const std::size_t at = Pick(static_cast<int>(data.size()) + 1);
    const std::size_t n = RandomLength();
    IStream* s = Open(p, name);
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(at);
    ASSERT_EQ(s->Seek(to, STREAM_SEEK_SET, nullptr), S_OK);
    Bytes got(n);
    ULONG read = 0;
    ASSERT_EQ(s->Read(got.data(), static_cast<ULONG>(n), &read), S_OK);
    // A read stops at the end without failing: at 90 in a stream of 100, a request for 4000 yields
    // 10.
    const std::size_t expected = std::min(n, data.size() - at);
    ASSERT_EQ(read, expected);
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(read),
                           data.begin() + static_cast<std::ptrdiff_t>(at)));
    s->Release();
  }
  void ResizeStream() {
    Path p;
    std::u16string name;
    if (!RandomStream(&p, &name)) return;
    // At least a third of the resizes empty the stream; the rest may shrink or grow it, and growth
    // must read back as zeros.
    const std::size_t size = Pick(3) == 0 ? 0 : Pick(150000);
    IStream* s = Open(p, name);
    ULARGE_INTEGER to;
    to.QuadPart = size;
    ASSERT_EQ(s->SetSize(to), S_OK);
    s->Release();
    NodeAt(p).streams[name].resize(size, 0);
  }
  void SeekBeyondEnd() {
    Path p;
    std::u16string name;
    if (!RandomStream(&p, &name)) return;
    Bytes& data = NodeAt(p).streams[name];
    const std::size_t extra = Pick(50000);
    IStream* s = Open(p, name);
    LARGE_INTEGER by;
    by.QuadPart = static_cast<LONGLONG>(extra);
    ULARGE_INTEGER at{};
    // The seek alone extends the stream: 50 past the end of 100 bytes gives position 150, and the
    // model takes size 150 with zeros although nothing was written.
    ASSERT_EQ(s->Seek(by, STREAM_SEEK_END, &at), S_OK);
    EXPECT_EQ(at.QuadPart, data.size() + extra);
    s->Release();
    data.resize(data.size() + extra, 0);
  }
  void Destroy() {
    Path p = RandomStoragePath();
    ModelNode& n = NodeAt(p);
    const bool stream = Pick(3) != 0;
    if (stream ? n.streams.empty() : n.storages.empty()) return;
    // A copy of the name, because the map entry it comes from is erased further down.
    std::u16string name;
    if (stream) {
      auto it = n.streams.begin();
      std::advance(it, Pick(static_cast<int>(n.streams.size())));
      name = it->first;
    } else {
      auto it = n.storages.begin();
      std::advance(it, Pick(static_cast<int>(n.storages.size())));
      name = it->first;
    }
    ASSERT_EQ(StorageAt(p)->DestroyElement(RandomCase(name).c_str()), S_OK);
    if (stream) {
      ForgetBelow(Key(p) + name, true);
      n.streams.erase(name);
    } else {
      // The added slash makes this a storage key, which covers everything beneath the destroyed
      // storage.
      ForgetBelow(Key(p) + name + u"/", false);
      n.storages.erase(name);
    }
  }
  void CreateStorage() {
    Path p = RandomStoragePath();
    // Keeps storages at most two levels below the root.
    if (p.size() >= 2) return;
    const std::u16string name{u'd', static_cast<char16_t>(u'0' + Pick(3))};
    IStorage* s = nullptr;
    ASSERT_EQ(StorageAt(p)->CreateStorage(RandomCase(name).c_str(), STGM_CREATE | kMode, 0, 0, &s),
              S_OK);
    p.push_back(name);
    // Must come before the new object is stored under this key: the old pointer would otherwise be
    // overwritten without a Release. If nothing was open there, it finds nothing.
    ForgetBelow(Key(p), false);
    p.pop_back();
    NodeAt(p).storages[name] = ModelNode();
    p.push_back(name);
    open_[Key(p)] = s;
  }
  void CommitChild() {
    Path p = RandomStoragePath();
    if (p.empty()) return;
    // The committed model stays as it was: a child's commit must not reach the file's committed
    // state until the root commits.
    EXPECT_EQ(StorageAt(p)->Commit(STGC_DEFAULT), S_OK);
  }
  void CommitRoot() {
    ASSERT_EQ(root_->Commit(Pick(2) ? STGC_DEFAULT : STGC_DANGEROUSLYCOMMITMERELYTODISKCACHE),
              S_OK);
    // Takes the whole current tree, so a root commit has to include changes in open children that
    // were never committed themselves. Both commit flags must give the same result.
    committed_ = model_;
    everCommitted_ = true;
  }
  void CloseStorageHandle() {
    if (open_.empty()) return;
    // Release a storage object that no open child depends on (the longest key).
    auto longest = std::max_element(open_.begin(), open_.end(), [](const auto& a, const auto& b) {
      return a.first.size() < b.first.size();
    });
    // Names have two characters, so a key has three per level and the longest is a deepest
    // storage. The model is left alone: closing without a commit must lose no changes.
    longest->second->Release();
    open_.erase(longest);
  }
  // Two handles over one stream see each other's writes.
  void HandleWriteRead() {
    Path p;
    std::u16string name;
    if (!RandomStream(&p, &name)) return;
    const std::u16string key = Key(p) + name;
    Handle* h = nullptr;
    for (auto& x : handles_)
      if (x.key == key) h = &x;
    if (h == nullptr) {
      handles_.push_back(Handle{key, Open(p, name)});
      // Taken after push_back, which may move the elements and invalidate earlier pointers into
      // the vector.
      h = &handles_.back();
    }
    Bytes& data = NodeAt(p).streams[name];
    const std::size_t at = Pick(static_cast<int>(data.size()) + 1);
    const Bytes b = RandomBytes(Pick(40000));
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(at);
    ASSERT_EQ(h->stream->Seek(to, STREAM_SEEK_SET, nullptr), S_OK);
    ULONG written = 0;
    ASSERT_EQ(h->stream->Write(b.data(), static_cast<ULONG>(b.size()), &written), S_OK);
    if (at + b.size() > data.size()) data.resize(at + b.size());
    std::copy(b.begin(), b.end(), data.begin() + static_cast<std::ptrdiff_t>(at));
    // A fresh object over the same entry reads what the held one wrote.
    IStream* other = Open(p, name);
    Bytes got(data.size());
    ULONG read = 0;
    ASSERT_EQ(other->Read(got.data(), static_cast<ULONG>(got.size()), &read), S_OK);
    EXPECT_EQ(read, data.size());
    EXPECT_TRUE(got == data);
    other->Release();
  }
  void Rename() {
    Path p = RandomStoragePath();
    ModelNode& n = NodeAt(p);
    if (n.streams.empty()) return;
    // Copied, since the key it comes from is erased at the end.
    const std::u16string from = n.streams.begin()->first;
    const std::u16string to{u's', static_cast<char16_t>(u'0' + Pick(6))};
    const HRESULT hr = StorageAt(p)->RenameElement(RandomCase(from).c_str(), to.c_str());
    // Also true when the new name equals the old one, so renaming a stream to itself must fail as
    // well.
    if (n.streams.count(to)) {
      EXPECT_EQ(hr, STG_E_FILEALREADYEXISTS);
      return;
    }
    ASSERT_EQ(hr, S_OK);
    for (auto& h : handles_)  // held objects follow their entry
      if (h.key == Key(p) + from) h.key = Key(p) + to;
    // The names differ here, as an equal one returned above, so erasing the old entry cannot
    // remove the moved data.
    n.streams[to] = std::move(n.streams[from]);
    n.streams.erase(from);
  }

  // Holds one reference to the stream, given up by ForgetBelow or CloseHandles. The key must
  // follow renames, or later checks would compare against the wrong model stream.
  struct Handle {
    std::u16string key;
    IStream* stream;
  };

  std::mt19937 rng_;
  MemoryLockBytes* bytes_;
  IStorage* root_ = nullptr;
  // Opened storages by path key, one owned reference each; the root is kept apart. An entry's
  // ancestors are present too, because opening goes downwards and closing starts with the longest
  // key.
  std::map<std::u16string, IStorage*> open_;
  std::vector<Handle> handles_;
  ModelNode model_;
  ModelNode committed_;
  // Until this is set, a copy of the bytes is expected not to open.
  bool everCommitted_ = false;
};

class StorageModelTest : public ::testing::TestWithParam<unsigned> {};

TEST_P(StorageModelTest, ThousandsOfOperationsMatchTheModel) {
  ModelRun run(GetParam());
  for (int i = 0; i < 1500; ++i) {
    run.Step();
    // A fatal assertion leaves just the helper it is in, so the loop must stop itself before
    // storage and model drift further apart.
    if (::testing::Test::HasFatalFailure()) FAIL() << "after operation " << i;
    // Compares the full tree after operations 249, 499 and so on up to 1499, six times per run.
    if (i % 250 == 249) run.CheckCurrent();
  }
  // Has to precede Reopen, which commits everything and would hide a difference between committed
  // and current state.
  run.CheckCommittedCopy();
  run.Reopen();
  run.CheckCurrent();
}

// Each seed fixes its sequence of operations for a given standard library, so a failure can be
// repeated.
INSTANTIATE_TEST_SUITE_P(Seeds, StorageModelTest, ::testing::Values(1u, 2u, 3u, 4u));

}  // namespace
