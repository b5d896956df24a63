// fault_run.h — runs a sequence of storage and stream operations on a compound file over a
// MemoryLockBytes whose chosen disk operation fails, against a model of the tree, and checks
// what a failure may and may not leave behind:
//   - an operation either succeeds or reports the one injected failure (at most once, and only
//     when the failure happened during that operation);
//   - after it, every open stream object reads the content before the operation, except for
//     the bytes a write reported written, which read as written, and stands where it stood
//     (moved by the bytes reported written);
//   - a copy of the file's bytes opens at every point after the failure (never as damaged) and
//     holds the last committed tree (after a failed commit: that one or the tree it was
//     committing), and serves as well as a new file: written on, committed, reopened, written
//     on and committed again, it reopens with exactly what was written;
//   - after a retry (or, giving up, the next commit), the file reopens with exactly what the
//     objects read.
// Shared by the storage tests and the compound-file fuzz harness: it reports the first broken
// promise as text instead of depending on a test framework.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/storage/qor_storage.h"
#include "foundation/storage/tests/memory_lock_bytes.h"

namespace StorageTesting {

enum class FaultOp : std::uint8_t {
  CreateStream,   // in storage object a, stream "s<b>"; a new stream object
  OpenStream,     // in storage object a, stream "s<b>"; a new stream object
  Clone,          // of stream object a
  Write,          // n pattern bytes through stream object a
  Seek,           // stream object a to position n (from the start)
  SetSize,        // of stream object a to n
  Read,           // n bytes through stream object a
  ReleaseStream,  // stream object a
  CreateStorage,  // in storage object a, storage "d<b>"; a new storage object
  OpenStorage,    // in storage object a, storage "d<b>"; a new storage object
  ReleaseStorage, // storage object a (never the root, object 0)
  Rename,         // in storage object a, stream "s<b>" to "s<n>"
  Destroy,        // in storage object a, "s<b>" (n even) or "d<b>" (n odd)
  Commit,         // storage object a (0: the root and the file)
  kCount
};

struct FaultStep {
  FaultOp op;
  int a = 0;
  int b = 0;
  std::int64_t n = 0;
};

class FaultRun {
 public:
  struct Options {
    long failAt = 0;          // the disk operation that fails (1 for the first; 0: none)
    ULONG keeps = 0;          // bytes a failing write still writes
    bool retry = true;        // retry the failed operation, or go on without it
    // Write on every copy that is checked, or only on the first one after the failure and on
    // the last one (a quicker run).
    bool writeOnEveryCopy = true;
  };

  explicit FaultRun(Options options) : options_(options) {
    bytes_ = new MemoryLockBytes;
    bytes_->failAt = options.failAt;
    bytes_->failingWriteKeeps = options.keeps;
    IStorage* root = nullptr;
    if (CreateStorageOnLockBytes(bytes_, &root) != S_OK) Fail("the file could not be created");
    storages_.push_back({root, {}});
    accepted_.push_back(nullptr);  // nothing committed yet: the bytes hold no header
  }
  ~FaultRun() { Close(); }
  FaultRun(const FaultRun&) = delete;
  FaultRun& operator=(const FaultRun&) = delete;

  // Runs the steps, then commits, checks the live tree and a reopened copy against the model,
  // closes the file and checks it once more. Returns the first broken promise, or "".
  std::string Run(const std::vector<FaultStep>& steps) {
    for (std::size_t i = 0; i < steps.size() && error_.empty(); ++i) {
      step_ = static_cast<int>(i);
      Do(steps[i]);
    }
    step_ = -1;
    if (error_.empty()) Finish();
    return error_;
  }

  // Disk operations so far (for choosing failAt over the whole of a run).
  long Operations() const { return bytes_ ? bytes_->operations : operations_; }

 private:
  using Bytes = std::vector<std::uint8_t>;
  using Path = std::vector<std::u16string>;
  struct Node {
    std::map<std::u16string, Bytes> streams;
    std::map<std::u16string, Node> storages;
  };
  struct StreamObject {
    IStream* s;
    Path path;
    std::u16string name;
    std::int64_t position;
  };
  struct StorageObject {
    IStorage* s;
    Path path;
  };
  static constexpr DWORD kMode = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
  static constexpr std::size_t kMaxWrite = 1 << 18;  // longer writes are cut to this

  static std::u16string Name(char16_t kind, std::int64_t i) {
    return std::u16string{kind, static_cast<char16_t>(u'0' + i % 10)};
  }
  static std::string Text(const Path& path, const std::u16string& name = {}) {
    std::string out;
    for (const auto& p : path) out += std::string(p.begin(), p.end()) + "/";
    return out + std::string(name.begin(), name.end());
  }
  // n bytes of a pattern that no other seed's shares at the same offset, never zero.
  static Bytes Pattern(std::size_t n, int seed) {
    static const Bytes base = [] {
      Bytes b(kMaxWrite + 251);
      for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(1 + i * 13 % 251);
      return b;
    }();
    const std::size_t from = static_cast<std::size_t>(seed) * 31 % 251;
    n = std::min(n, kMaxWrite);
    return Bytes(base.begin() + static_cast<std::ptrdiff_t>(from),
                 base.begin() + static_cast<std::ptrdiff_t>(from + n));
  }

  void Fail(const std::string& what) {
    if (error_.empty())
      error_ = (step_ >= 0 ? "step " + std::to_string(step_) + ": " : "at the end: ") + what;
  }
  Node* Find(const Path& path) {
    Node* n = &model_;
    for (const auto& p : path) {
      auto it = n->storages.find(p);
      if (it == n->storages.end()) return nullptr;
      n = &it->second;
    }
    return n;
  }
  StreamObject* StreamAt(int i) {
    return i >= 0 && i < static_cast<int>(streams_.size()) && streams_[i].s ? &streams_[i]
                                                                           : nullptr;
  }
  StorageObject* StorageAt(int i) {
    return i >= 0 && i < static_cast<int>(storages_.size()) && storages_[i].s ? &storages_[i]
                                                                             : nullptr;
  }
  Bytes* ModelOf(const StreamObject& o) {
    Node* n = Find(o.path);
    if (!n) return nullptr;
    auto it = n->streams.find(o.name);
    return it == n->streams.end() ? nullptr : &it->second;
  }

  // A result: S_OK, or the injected failure, reported by the operation during which it
  // happened (an earlier failure, one that a storage object's final commit could not report
  // included, is never an operation's result: the operation's own writes are).
  bool Accept(HRESULT hr, const char* what) {
    if (hr == S_OK) return true;
    const bool own = options_.failAt > operationsBefore_ && options_.failAt <= bytes_->operations;
    if (!own || reported_) {
      Fail(std::string(what) + " failed with " + std::to_string(static_cast<unsigned long>(hr)) +
           (reported_ ? " a second time" : " though none of its disk operations failed"));
    }
    reported_ = true;
    return false;
  }

  // Objects over a destroyed or replaced entry answer STG_E_REVERTED and are dropped.
  void DropStream(const Path& path, const std::u16string& name) {
    for (auto& o : streams_) {
      if (!o.s || o.path != path || o.name != name) continue;
      char c = 0;
      ULONG n = 0;
      if (o.s->Read(&c, 1, &n) != STG_E_REVERTED) Fail("an object over a removed stream reads");
      o.s->Release();
      o.s = nullptr;
    }
  }
  void DropBelow(const Path& storage) {
    auto below = [&](const Path& p) {
      return p.size() >= storage.size() && std::equal(storage.begin(), storage.end(), p.begin());
    };
    for (auto& o : streams_) {
      if (!o.s || !below(o.path)) continue;
      o.s->Release();
      o.s = nullptr;
    }
    // Deepest first: a storage object holds its parent.
    for (std::size_t depth = 8; depth > 0; --depth) {
      for (auto& o : storages_) {
        if (!o.s || o.path.size() != depth || !below(o.path)) continue;
        STATSTG st;
        if (o.s->Stat(&st, STATFLAG_NONAME) != STG_E_REVERTED)
          Fail("an object over a removed storage answers");
        o.s->Release();
        o.s = nullptr;
      }
    }
  }

  void Do(const FaultStep& step) {
    operationsBefore_ = bytes_->operations;
    switch (step.op) {
      case FaultOp::CreateStream:
      case FaultOp::OpenStream: {
        StorageObject* o = StorageAt(step.a);
        if (!o) return;
        const std::u16string name = Name(u's', step.b);
        Node& n = *Find(o->path);
        IStream* s = nullptr;
        if (step.op == FaultOp::CreateStream) {
          if (!Accept(o->s->CreateStream(name.c_str(), STGM_CREATE | kMode, 0, 0, &s),
                      "CreateStream"))
            return;
          if (n.streams.count(name)) DropStream(o->path, name);
          n.streams[name] = Bytes();
        } else {
          const HRESULT hr = o->s->OpenStream(name.c_str(), nullptr, kMode, 0, &s);
          if (n.streams.count(name) == 0) {
            if (hr != STG_E_FILENOTFOUND) Fail("OpenStream of a missing stream");
            return;
          }
          if (!Accept(hr, "OpenStream")) return;
        }
        streams_.push_back({s, o->path, name, 0});
        break;
      }
      case FaultOp::Clone: {
        StreamObject* o = StreamAt(step.a);
        if (!o) return;
        IStream* c = nullptr;
        if (!Accept(o->s->Clone(&c), "Clone")) return;
        StreamObject copy = *o;
        copy.s = c;
        streams_.push_back(copy);
        break;
      }
      case FaultOp::Write: {
        StreamObject* o = StreamAt(step.a);
        if (!o) return;
        const Bytes data = Pattern(static_cast<std::size_t>(step.n), step_);
        ULONG written = 0;
        const HRESULT hr = o->s->Write(data.data(), static_cast<ULONG>(data.size()), &written);
        const bool ok = Accept(hr, "Write");
        if (ok && written != data.size()) Fail("Write reported fewer bytes with S_OK");
        ApplyWrite(*o, data, written);
        if (!ok) {
          Check();
          if (options_.retry && error_.empty()) {
            const Bytes rest(data.begin() + written, data.end());
            ULONG more = 0;
            if (o->s->Write(rest.data(), static_cast<ULONG>(rest.size()), &more) != S_OK ||
                more != rest.size())
              Fail("the retried Write did not finish");
            ApplyWrite(*o, rest, more);
          }
        }
        break;
      }
      case FaultOp::Seek:
      case FaultOp::SetSize: {
        StreamObject* o = StreamAt(step.a);
        if (!o) return;
        Bytes* content = ModelOf(*o);
        if (!content) return;
        auto attempt = [&]() {
          if (step.op == FaultOp::Seek) {
            LARGE_INTEGER to;
            to.QuadPart = step.n;
            ULARGE_INTEGER at{};
            const HRESULT hr = o->s->Seek(to, STREAM_SEEK_SET, &at);
            if (hr == S_OK && at.QuadPart != static_cast<std::uint64_t>(step.n))
              Fail("Seek reported another position");
            return hr;
          }
          ULARGE_INTEGER size;
          size.QuadPart = static_cast<std::uint64_t>(step.n);
          return o->s->SetSize(size);
        };
        bool ok = Accept(attempt(), step.op == FaultOp::Seek ? "Seek" : "SetSize");
        if (!ok) {
          Check();
          if (!options_.retry || !error_.empty()) break;
          ok = attempt() == S_OK;
          if (!ok) Fail("the retried Seek or SetSize failed");
        }
        if (ok) {
          // A size change moves the object's own position beyond the new end to it; other
          // objects keep theirs.
          const std::int64_t size = static_cast<std::int64_t>(content->size());
          if (step.op == FaultOp::SetSize && size != step.n)
            o->position = std::min(o->position, step.n);
          if (size < step.n || step.op == FaultOp::SetSize)
            content->resize(static_cast<std::size_t>(step.n), 0);
          if (step.op == FaultOp::Seek) o->position = step.n;
        }
        break;
      }
      case FaultOp::Read: {
        StreamObject* o = StreamAt(step.a);
        if (!o) return;
        const Bytes* content = ModelOf(*o);
        if (!content) return;
        Bytes got(static_cast<std::size_t>(step.n));
        ULONG n = 0;
        if (!Accept(o->s->Read(got.data(), static_cast<ULONG>(got.size()), &n), "Read")) return;
        const std::int64_t size = static_cast<std::int64_t>(content->size());
        const std::int64_t expected =
            std::clamp<std::int64_t>(size - o->position, 0, step.n);
        if (n != expected ||
            !std::equal(got.begin(), got.begin() + n, content->begin() + std::min(o->position, size)))
          Fail("Read of " + Text(o->path, o->name) + " differs from the model");
        o->position += n;
        break;
      }
      case FaultOp::ReleaseStream: {
        StreamObject* o = StreamAt(step.a);
        if (!o) return;
        o->s->Release();
        o->s = nullptr;
        break;
      }
      case FaultOp::CreateStorage:
      case FaultOp::OpenStorage: {
        StorageObject* o = StorageAt(step.a);
        if (!o || o->path.size() >= 2) return;
        const std::u16string name = Name(u'd', step.b);
        Path path = o->path;
        path.push_back(name);
        Node& n = *Find(o->path);
        IStorage* s = nullptr;
        if (step.op == FaultOp::CreateStorage) {
          const HRESULT hr = o->s->CreateStorage(name.c_str(), STGM_CREATE | kMode, 0, 0, &s);
          if (!Accept(hr, "CreateStorage")) return;
          if (n.storages.count(name)) DropBelow(path);
          n.storages[name] = Node();
        } else {
          const HRESULT hr = o->s->OpenStorage(name.c_str(), nullptr, kMode, nullptr, 0, &s);
          if (n.storages.count(name) == 0) {
            if (hr != STG_E_FILENOTFOUND) Fail("OpenStorage of a missing storage");
            return;
          }
          if (!Accept(hr, "OpenStorage")) return;
        }
        storages_.push_back({s, path});
        break;
      }
      case FaultOp::ReleaseStorage: {
        if (step.a == 0) return;
        StorageObject* o = StorageAt(step.a);
        if (!o) return;
        o->s->Release();  // commits; a table it failed to write goes with a later commit
        o->s = nullptr;
        break;
      }
      case FaultOp::Rename: {
        StorageObject* o = StorageAt(step.a);
        if (!o) return;
        Node& n = *Find(o->path);
        const std::u16string from = Name(u's', step.b), to = Name(u's', step.n);
        const HRESULT hr = o->s->RenameElement(from.c_str(), to.c_str());
        if (n.streams.count(to)) {
          if (hr != STG_E_FILEALREADYEXISTS) Fail("Rename onto an existing name");
          return;
        }
        if (n.streams.count(from) == 0) {
          if (hr != STG_E_FILENOTFOUND) Fail("Rename of a missing stream");
          return;
        }
        if (!Accept(hr, "RenameElement")) return;
        n.streams[to] = std::move(n.streams[from]);
        n.streams.erase(from);
        for (auto& s : streams_)
          if (s.s && s.path == o->path && s.name == from) s.name = to;
        break;
      }
      case FaultOp::Destroy: {
        StorageObject* o = StorageAt(step.a);
        if (!o) return;
        Node& n = *Find(o->path);
        const bool stream = step.n % 2 == 0;
        const std::u16string name = Name(stream ? u's' : u'd', step.b);
        const HRESULT hr = o->s->DestroyElement(name.c_str());
        // The first entry of that name of either type: streams and storages never share one
        // here.
        if (stream ? n.streams.count(name) == 0 : n.storages.count(name) == 0) {
          if (hr != STG_E_FILENOTFOUND) Fail("DestroyElement of a missing entry");
          return;
        }
        if (!Accept(hr, "DestroyElement")) return;
        if (stream) {
          DropStream(o->path, name);
          n.streams.erase(name);
        } else {
          Path path = o->path;
          path.push_back(name);
          DropBelow(path);
          n.storages.erase(name);
        }
        break;
      }
      case FaultOp::Commit: {
        StorageObject* o = StorageAt(step.a);
        if (!o) return;
        const bool root = step.a == 0;
        if (Accept(o->s->Commit(STGC_DEFAULT), "Commit")) {
          if (root) Committed();
          break;
        }
        if (root) accepted_.push_back(std::make_shared<Node>(model_));
        Check();
        if (!options_.retry || !error_.empty()) return;
        if (o->s->Commit(STGC_DEFAULT) != S_OK) Fail("the retried Commit failed");
        if (root) Committed();
        break;
      }
      case FaultOp::kCount:
        break;
    }
    // Once a disk operation has failed (reported or not: a storage object's final commit
    // reports nothing), every step checks the objects and the file; a run without a failure
    // checks every step too.
    if (error_.empty() && (bytes_->failed || options_.failAt == 0)) Check();
  }

  void ApplyWrite(StreamObject& o, const Bytes& data, ULONG written) {
    Bytes* content = ModelOf(o);
    if (!content || written == 0) return;
    const std::size_t at = static_cast<std::size_t>(o.position);
    if (content->size() < at + written) content->resize(at + written, 0);
    std::copy(data.begin(), data.begin() + written, content->begin() + at);
    o.position += written;
  }

  void Committed() {
    accepted_.clear();
    accepted_.push_back(std::make_shared<Node>(model_));
  }

  // Every stream object reads its model and stands at its position; a copy of the bytes opens
  // with an accepted committed tree.
  void Check() {
    for (auto& o : streams_) {
      if (!o.s || !error_.empty()) continue;
      const Bytes* content = ModelOf(o);
      if (!content) continue;
      IStream* c = nullptr;
      if (o.s->Clone(&c) != S_OK) {
        Fail("Clone of " + Text(o.path, o.name));
        continue;
      }
      // (A position beyond the end is left alone: a seek from it would extend the stream.)
      ULARGE_INTEGER at{};
      if (o.position <= static_cast<std::int64_t>(content->size())) {
        const HRESULT hr = c->Seek(LARGE_INTEGER{}, STREAM_SEEK_CUR, &at);
        if (hr != S_OK || at.QuadPart != static_cast<std::uint64_t>(o.position))
          Fail("the object over " + Text(o.path, o.name) + " stands at " +
               std::to_string(at.QuadPart) + " (" + std::to_string(static_cast<unsigned long>(hr)) +
               "), not " + std::to_string(o.position));
      }
      c->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr);
      const std::string differs = Compare(c, *content);
      if (!differs.empty()) Fail("the object over " + Text(o.path, o.name) + " " + differs);
      c->Release();
    }
    if (error_.empty()) CheckCopy();
  }

  // Reads a stream object from its position to the end and compares with expected.
  static std::string Compare(IStream* s, const Bytes& expected) {
    Bytes got(expected.size() + 1);
    ULONG n = 0;
    s->Read(got.data(), static_cast<ULONG>(got.size()), &n);
    if (n != expected.size())
      return "reads " + std::to_string(n) + " bytes, not " + std::to_string(expected.size());
    if (expected.empty() || std::memcmp(expected.data(), got.data(), expected.size()) == 0)
      return {};
    const auto d = std::mismatch(expected.begin(), expected.end(), got.begin());
    if (d.first != expected.end())
      return "differs from byte " + std::to_string(d.first - expected.begin());
    return {};
  }

  // The tree of storage s compared with model node n; the first difference as text.
  static std::string CompareTree(IStorage* s, const Node& n, const std::string& at) {
    IEnumSTATSTG* e = nullptr;
    if (s->EnumElements(0, nullptr, 0, &e) != S_OK) return at + " cannot be listed";
    std::size_t streams = 0, storages = 0;
    std::string out;
    STATSTG st;
    ULONG got = 0;
    while (out.empty() && e->Next(1, &st, &got) == S_OK && got == 1) {
      const std::u16string name = st.pwcsName;
      CoTaskMemFree(st.pwcsName);
      const std::string where = at + std::string(name.begin(), name.end());
      if (st.type == STGTY_STREAM) {
        ++streams;
        auto it = n.streams.find(name);
        if (it == n.streams.end()) {
          out = where + " should not be there";
          break;
        }
        IStream* x = nullptr;
        if (s->OpenStream(name.c_str(), nullptr, kMode, 0, &x) != S_OK) {
          out = where + " does not open";
          break;
        }
        const std::string differs = Compare(x, it->second);
        x->Release();
        if (!differs.empty()) out = where + " " + differs;
      } else {
        ++storages;
        auto it = n.storages.find(name);
        if (it == n.storages.end()) {
          out = where + "/ should not be there";
          break;
        }
        IStorage* x = nullptr;
        if (s->OpenStorage(name.c_str(), nullptr, kMode, nullptr, 0, &x) != S_OK) {
          out = where + "/ does not open";
          break;
        }
        out = CompareTree(x, it->second, where + "/");
        x->Release();
      }
    }
    e->Release();
    if (out.empty() && (streams != n.streams.size() || storages != n.storages.size()))
      out = at + " lacks entries";
    return out;
  }

  // A copy of the bytes opens with one of the accepted committed trees (null: no commit yet),
  // and serves as well as a new file: written, committed and reopened twice, it holds exactly
  // what was written.
  void CheckCopy() {
    auto* copy = new MemoryLockBytes(bytes_->Data());
    IStorage* s = nullptr;
    const HRESULT hr = OpenScratchStorage(copy, &s);
    std::string why;
    const Node* opened = nullptr;
    bool matched = false;
    for (const auto& tree : accepted_) {
      if (!tree) {
        matched = matched || hr == STG_E_INVALIDHEADER;
        continue;
      }
      if (hr != S_OK) continue;
      const std::string differs = CompareTree(s, *tree, "/");
      if (differs.empty() && !opened) opened = tree.get();
      matched = matched || differs.empty();
      if (!differs.empty() && why.empty()) why = differs;
    }
    if (!matched)
      Fail("a copy of the file " +
           (hr == S_OK ? "holds another tree: " + why
                       : "does not open: " + std::to_string(static_cast<unsigned long>(hr))));
    else if (opened &&
             (options_.writeOnEveryCopy || finishing_ || (bytes_->failed && !wroteAfterFailure_))) {
      wroteAfterFailure_ = bytes_->failed;
      s = WriteOnCopy(copy, s, *opened);
    }
    if (s) s->Release();
    copy->Release();
  }

  // Creates or replaces stream name of storage with data at position at; the model follows.
  static std::string Put(IStorage* storage, Node& n, const std::u16string& name, std::size_t at,
                         const Bytes& data) {
    IStream* x = nullptr;
    const bool exists = n.streams.count(name) != 0;
    const HRESULT hr = exists ? storage->OpenStream(name.c_str(), nullptr, kMode, 0, &x)
                              : storage->CreateStream(name.c_str(), STGM_CREATE | kMode, 0, 0, &x);
    if (hr != S_OK) return "stream " + Text({}, name) + " cannot be made on the copy";
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(at);
    ULONG written = 0;
    const bool ok = x->Seek(to, STREAM_SEEK_SET, nullptr) == S_OK &&
                    x->Write(data.data(), static_cast<ULONG>(data.size()), &written) == S_OK &&
                    written == data.size();
    x->Release();
    if (!ok) return "writing " + Text({}, name) + " on the copy failed";
    Bytes& content = n.streams[name];
    if (content.size() < at + data.size()) content.resize(at + data.size(), 0);
    std::copy(data.begin(), data.end(), content.begin() + static_cast<std::ptrdiff_t>(at));
    return {};
  }

  // A copy of committed bytes reopened: what it holds compared with model.
  static std::string Reopened(MemoryLockBytes* bytes, const Node& model) {
    auto* again = new MemoryLockBytes(bytes->Data());
    IStorage* s = nullptr;
    const HRESULT hr = OpenScratchStorage(again, &s);
    again->Release();
    if (hr != S_OK) return "does not open: " + std::to_string(static_cast<unsigned long>(hr));
    std::string differs = CompareTree(s, model, "/");
    s->Release();
    return differs;
  }

  // Writes on root, opened over copy and holding base: a new stream, the first stream
  // overwritten from its start with 70,000 bytes, a new stream in the first storage; commits
  // and reopens; then cuts the first stream, adds another, commits and reopens again; closes
  // and reopens once more. Returns root, or null once it has been released.
  IStorage* WriteOnCopy(MemoryLockBytes* copy, IStorage* root, const Node& base) {
    Node model = base;
    auto fail = [&](const std::string& what) {
      Fail("the copy opened after the failure, written on: " + what);
      return root;
    };
    std::string e = Put(root, model, u"w1", 0, Pattern(5000, 101));
    const std::u16string first = model.streams.begin()->first;
    if (e.empty() && first != u"w1") e = Put(root, model, first, 0, Pattern(70000, 102));
    if (e.empty() && !model.storages.empty()) {
      auto& [name, node] = *model.storages.begin();
      IStorage* sub = nullptr;
      if (root->OpenStorage(name.c_str(), nullptr, kMode, nullptr, 0, &sub) != S_OK)
        return fail("a storage does not open");
      e = Put(sub, node, u"w2", 0, Pattern(33000, 103));
      sub->Release();
    }
    if (!e.empty()) return fail(e);
    if (root->Commit(STGC_DEFAULT) != S_OK) return fail("the first commit failed");
    e = Reopened(copy, model);
    if (!e.empty()) return fail("after the first commit, " + e);
    IStream* x = nullptr;
    ULARGE_INTEGER cut;
    cut.QuadPart = 100;
    if (root->OpenStream(first.c_str(), nullptr, kMode, 0, &x) != S_OK)
      return fail("the first stream does not open");
    const HRESULT hr = x->SetSize(cut);
    x->Release();
    if (hr != S_OK) return fail("cutting the first stream failed");
    model.streams[first].resize(100);
    e = Put(root, model, u"w3", 0, Pattern(40000, 104));
    if (!e.empty()) return fail(e);
    if (root->Commit(STGC_DEFAULT) != S_OK) return fail("the second commit failed");
    e = Reopened(copy, model);
    if (!e.empty()) return fail("after the second commit, " + e);
    root->Release();
    e = Reopened(copy, model);
    if (!e.empty()) Fail("the copy opened after the failure, written on and closed: " + e);
    return nullptr;
  }

  void Finish() {
    IStorage* root = storages_[0].s;
    operationsBefore_ = bytes_->operations;
    if (!Accept(root->Commit(STGC_DEFAULT), "the last Commit") &&
        root->Commit(STGC_DEFAULT) != S_OK)
      Fail("the retried last Commit failed");
    if (!error_.empty()) return;
    if (!bytes_->failed && options_.failAt != 0 && options_.failAt <= bytes_->operations)
      Fail("the chosen disk operation never failed");
    Committed();
    const std::string live = CompareTree(root, model_, "/");
    if (!live.empty()) Fail("the live file: " + live);
    finishing_ = true;
    CheckCopy();
    if (!error_.empty()) return;
    // Closing commits once more; the bytes then reopen with the same tree.
    bytes_->AddRef();
    MemoryLockBytes* bytes = bytes_;
    Close();
    IStorage* s = nullptr;
    const HRESULT hr = OpenScratchStorage(bytes, &s);
    if (hr != S_OK) {
      Fail("the closed file does not open: " + std::to_string(static_cast<unsigned long>(hr)));
    } else {
      const std::string differs = CompareTree(s, model_, "/");
      if (!differs.empty()) Fail("the closed file: " + differs);
      s->Release();
    }
    bytes->Release();
  }

  void Close() {
    for (auto& o : streams_)
      if (o.s) o.s->Release();
    streams_.clear();
    for (std::size_t depth = 8; depth > 0; --depth)
      for (auto& o : storages_)
        if (o.s && o.path.size() == depth) {
          o.s->Release();
          o.s = nullptr;
        }
    if (!storages_.empty() && storages_[0].s) storages_[0].s->Release();
    storages_.clear();
    if (bytes_) operations_ = bytes_->operations;
    if (bytes_) bytes_->Release();
    bytes_ = nullptr;
  }

  Options options_;
  MemoryLockBytes* bytes_ = nullptr;
  std::vector<StorageObject> storages_;
  std::vector<StreamObject> streams_;
  Node model_;
  // The trees a copy of the bytes may hold: the last committed one, and after a failed commit
  // the one it was committing (null: no commit yet).
  std::vector<std::shared_ptr<Node>> accepted_;
  bool reported_ = false;
  bool wroteAfterFailure_ = false;  // a copy checked after the failure has been written on
  bool finishing_ = false;          // the last check of the run
  long operationsBefore_ = 0;  // disk operations before the step being run
  long operations_ = 0;
  int step_ = -1;
  std::string error_;
};

}  // namespace StorageTesting
