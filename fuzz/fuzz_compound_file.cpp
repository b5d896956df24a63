// fuzz_compound_file.cpp — the scratch compound file (foundation/storage), two ways chosen by the
// first byte of the input:
//   even: the rest is a file; it is opened, every storage walked and every stream read. Opening
//     either succeeds or gives an error and no storage; a walk only reads (the bytes are
//     unchanged when the last object is released); a stream never reads more than the size its
//     entry states; nested storages end (a bounded depth). A file that opened and read whole
//     then serves as a new one: written on and committed twice, a copy reopens each time with
//     what the live file holds, and what was not written keeps its content.
//   odd: the rest is a program of storage and stream operations on a new file whose byte array
//     fails the disk operation the program chooses (foundation/storage/tests/fault_run.h): after
//     the failure every object reads what it read before, except the bytes a write reported
//     written; the file always reopens, with the last committed tree; after the retry or the
//     next commit it reopens with exactly what the objects read.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "foundation/storage/element.h"
#include "foundation/storage/qor_storage.h"
#include "foundation/storage/tests/fault_run.h"
#include "foundation/storage/tests/memory_lock_bytes.h"
#include "fuzz/fuzz_support.h"

namespace {

using StorageTesting::MemoryLockBytes;
constexpr DWORD kCreate = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
constexpr DWORD kRead = STGM_READ | STGM_SHARE_EXCLUSIVE;

void AddStream(IStorage* storage, const char16_t* name, const std::string& bytes) {
  IStream* s = nullptr;
  FUZZ_CHECK(storage->CreateStream(name, kCreate, 0, 0, &s) == S_OK);
  ULONG n = 0;
  s->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &n);
  s->Release();
}

// A file made by the storage's own writer: streams of a few sizes, a nested storage, committed
// `commits` times (later commits add a stream and rewrite one).
std::string BuildFile(int commits, std::size_t bigBytes) {
  auto* bytes = new MemoryLockBytes;
  IStorage* root = nullptr;
  FUZZ_CHECK(CreateStorageOnLockBytes(bytes, &root) == S_OK);
  AddStream(root, u"one", "0123456789");
  AddStream(root, u"big", std::string(bigBytes, 'x'));
  IStorage* sub = nullptr;
  FUZZ_CHECK(root->CreateStorage(u"sub", kCreate, 0, 0, &sub) == S_OK);
  AddStream(sub, u"inner", "in");
  IStorage* deeper = nullptr;
  FUZZ_CHECK(sub->CreateStorage(u"deeper", kCreate, 0, 0, &deeper) == S_OK);
  AddStream(deeper, u"leaf", "leaf");
  deeper->Release();
  sub->Release();
  for (int i = 0; i < commits; ++i) {
    FUZZ_CHECK(root->Commit(STGC_DEFAULT) == S_OK);
    AddStream(root, u"one", "rewritten " + std::to_string(i));
  }
  const std::vector<std::uint8_t>& d = bytes->Data();
  std::string out(d.begin(), d.end());
  root->Release();
  bytes->Release();
  return out;
}

// ---- Programs. Three bytes of options (the failing disk operation, 1 for the first and 0 for
// none; the bytes a failing write still writes, in steps of 300, and whether the failed
// operation is retried in the top bit), then four bytes per step: operation, object, name, and
// a size from kSizes plus a small offset (for Rename the new name, for Destroy the type).
using StorageTesting::FaultOp;
using StorageTesting::FaultRun;
using StorageTesting::FaultStep;

constexpr std::int64_t kSizes[] = {0, 1, 100, 4000, 32767, 32768, 32769, 40000, 65536, 70000,
                                   100000};
constexpr std::size_t kSizeCount = sizeof(kSizes) / sizeof(kSizes[0]);
constexpr std::size_t kMaxSteps = 48;

// The steps whose count is a size, coded as an index into kSizes (the others code it as is).
constexpr bool TakesSize(FaultOp op) {
  return op == FaultOp::Write || op == FaultOp::Seek || op == FaultOp::SetSize ||
         op == FaultOp::Read;
}

std::string Program(std::uint8_t failAt, std::uint8_t keeps, bool retry,
                    const std::vector<FaultStep>& steps) {
  std::string out{'\x01', static_cast<char>(failAt),
                  static_cast<char>((keeps & 0x7F) | (retry ? 0x80 : 0))};
  for (const FaultStep& s : steps) {
    std::size_t size = 0;
    while (size + 1 < kSizeCount && kSizes[size] != s.n) ++size;
    const bool table = TakesSize(s.op);
    out += static_cast<char>(s.op);
    out += static_cast<char>(s.a);
    out += static_cast<char>(s.b);
    out += static_cast<char>(table ? size : static_cast<std::size_t>(s.n));
  }
  return out;
}

void RunProgram(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return;
  FaultRun::Options options;
  options.failAt = data[0];
  options.keeps = static_cast<ULONG>(data[1] & 0x7F) * 300;
  options.retry = (data[1] & 0x80) != 0;
  options.writeOnEveryCopy = false;  // the copy after the failure and the last one
  std::vector<FaultStep> steps;
  for (std::size_t at = 2; at + 4 <= size && steps.size() < kMaxSteps; at += 4) {
    FaultStep s;
    s.op = static_cast<FaultOp>(data[at] % static_cast<int>(FaultOp::kCount));
    s.a = data[at + 1] % 6;
    s.b = data[at + 2] % 4;
    const bool table = TakesSize(s.op);
    s.n = table ? kSizes[data[at + 3] % kSizeCount] + data[at + 3] / kSizeCount : data[at + 3];
    steps.push_back(s);
  }
  FaultRun run(options);
  const std::string error = run.Run(steps);
  if (!error.empty()) std::fprintf(stderr, "%s\n", error.c_str());
  FUZZ_CHECK(error.empty());
}

// A file committed once, then committed again with disk operation k of that commit failing:
// depending on k its header names the second commit's map run without having switched to it.
std::string BuildFailedCommitFile(long k) {
  auto* bytes = new MemoryLockBytes;
  IStorage* root = nullptr;
  FUZZ_CHECK(CreateStorageOnLockBytes(bytes, &root) == S_OK);
  AddStream(root, u"a", std::string(1000, 'a'));
  FUZZ_CHECK(root->Commit(STGC_DEFAULT) == S_OK);
  AddStream(root, u"b", std::string(40000, 'b'));
  bytes->failAt = bytes->operations + k;
  root->Commit(STGC_DEFAULT);
  const std::vector<std::uint8_t>& d = bytes->Data();
  std::string out(d.begin(), d.end());
  bytes->failAt = 0;
  root->Release();
  bytes->Release();
  return out;
}

void WriteSeeds(const FuzzSupport::SeedWriter& seeds) {
  seeds.Write("small", std::string(1, '\0') + BuildFile(1, 100));
  seeds.Write("two-commits", std::string(1, '\0') + BuildFile(2, 5000));
  for (long k = 1; k <= 7; ++k)
    seeds.Write("failed-commit-" + std::to_string(k),
                std::string(1, '\0') + BuildFailedCommitFile(k));
  const std::vector<FaultStep> across = {{FaultOp::CreateStream, 0, 0},
                                         {FaultOp::Write, 0, 0, 100000},
                                         {FaultOp::Commit, 0},
                                         {FaultOp::Seek, 0, 0, 4000},
                                         {FaultOp::Write, 0, 0, 40000},
                                         {FaultOp::Commit, 0}};
  seeds.Write("program-write", Program(3, 0, true, across));
  seeds.Write("program-commit", Program(9, 4, false, across));
  const std::vector<FaultStep> handles = {{FaultOp::CreateStream, 0, 0},
                                          {FaultOp::Write, 0, 0, 70000},
                                          {FaultOp::Commit, 0},
                                          {FaultOp::OpenStream, 0, 0},
                                          {FaultOp::Seek, 0, 0, 65536},
                                          {FaultOp::SetSize, 1, 0, 100},
                                          {FaultOp::Write, 0, 0, 4000},
                                          {FaultOp::Clone, 0},
                                          {FaultOp::Write, 2, 0, 32769},
                                          {FaultOp::Commit, 0}};
  seeds.Write("program-handles", Program(6, 0, true, handles));
  const std::vector<FaultStep> storages = {{FaultOp::CreateStorage, 0, 0},
                                           {FaultOp::CreateStorage, 1, 1},
                                           {FaultOp::CreateStream, 2, 0},
                                           {FaultOp::ReleaseStorage, 2},
                                           {FaultOp::Write, 0, 0, 40000},
                                           {FaultOp::ReleaseStream, 0},
                                           {FaultOp::CreateStream, 0, 1},
                                           {FaultOp::Write, 1, 0, 4000},
                                           {FaultOp::Rename, 0, 1, 2},
                                           {FaultOp::Commit, 1},
                                           {FaultOp::Destroy, 0, 0, 1},
                                           {FaultOp::Commit, 0}};
  seeds.Write("program-storages", Program(2, 0, false, storages));
}

// What a walk saw: every entry by its path of names, with the type (1 storage, 2 stream) and,
// for a stream, its content.
using Path = std::vector<std::u16string>;
using Tree = std::map<Path, std::pair<DWORD, std::string>>;

// Reads every stream and walks every storage below `storage`, recording them in *tree when it
// is given. False when something could not be opened or read whole (the budget ran out).
bool Walk(IStorage* storage, int depth, std::uint64_t& budget, Tree* tree = nullptr,
          const Path& at = {}) {
  FUZZ_CHECK(depth < 64);
  IEnumSTATSTG* entries = nullptr;
  if (storage->EnumElements(0, nullptr, 0, &entries) != S_OK || !entries) return false;
  bool whole = true;
  STATSTG st;
  ULONG fetched = 0;
  int guard = 0;
  while (entries->Next(1, &st, &fetched) == S_OK && fetched == 1 && ++guard < 10000) {
    Path path = at;
    path.emplace_back(st.pwcsName ? st.pwcsName : u"");
    if (st.type == STGTY_STREAM) {
      IStream* s = nullptr;
      std::string content;
      if (storage->OpenStream(st.pwcsName, nullptr, kRead, 0, &s) == S_OK) {
        std::vector<char> buffer(4096);
        ULONG n = 0;
        while (budget > 0 && s->Read(buffer.data(), 4096, &n) == S_OK && n > 0) {
          content.append(buffer.data(), n);
          budget -= std::min<std::uint64_t>(budget, n);
          FUZZ_CHECK(content.size() <= st.cbSize.QuadPart);
        }
        whole = whole && content.size() == st.cbSize.QuadPart;
        s->Release();
      } else {
        whole = false;
      }
      if (tree) (*tree)[path] = {STGTY_STREAM, std::move(content)};
    } else if (st.type == STGTY_STORAGE) {
      IStorage* child = nullptr;
      if (storage->OpenStorage(st.pwcsName, nullptr, kRead, nullptr, 0, &child) == S_OK) {
        if (tree) (*tree)[path] = {STGTY_STORAGE, {}};
        whole = Walk(child, depth + 1, budget, tree, path) && whole;
        child->Release();
      } else {
        whole = false;
      }
    }
    CoTaskMemFree(st.pwcsName);
  }
  entries->Release();
  return whole;
}

Tree TreeOf(IStorage* storage) {
  Tree tree;
  std::uint64_t budget = ~0ull;
  FUZZ_CHECK(Walk(storage, 0, budget, &tree));
  return tree;
}

// The tree of a copy of bytes as they are now (the last committed state).
Tree Reopened(MemoryLockBytes* bytes) {
  auto* copy = new MemoryLockBytes(bytes->Data());
  IStorage* root = nullptr;
  FUZZ_CHECK(OpenScratchStorage(copy, &root) == S_OK);
  copy->Release();
  Tree tree = TreeOf(root);
  root->Release();
  return tree;
}

// Writes the pattern of seed over bytes [at, at + n) of stream name (created when missing).
void Put(IStorage* storage, const char16_t* name, std::int64_t at, std::size_t n, int seed) {
  IStream* s = nullptr;
  if (storage->OpenStream(name, nullptr, kCreate & ~STGM_CREATE, 0, &s) != S_OK)
    FUZZ_CHECK(storage->CreateStream(name, kCreate, 0, 0, &s) == S_OK);
  std::string data(n, '\0');
  for (std::size_t i = 0; i < n; ++i) data[i] = static_cast<char>(1 + (i * 7 + seed) % 251);
  LARGE_INTEGER to;
  to.QuadPart = at;
  ULONG written = 0;
  FUZZ_CHECK(s->Seek(to, STREAM_SEEK_SET, nullptr) == S_OK);
  FUZZ_CHECK(s->Write(data.data(), static_cast<ULONG>(n), &written) == S_OK && written == n);
  s->Release();
}

// A file that opened serves as a new one: on a copy, a stream is added and the first stream
// overwritten with 70,000 bytes, committed; then that stream is cut and another added,
// committed; each time, and once more after closing, the bytes reopen with exactly the tree the
// live file holds, and everything not written keeps what the file held (`before`).
void WriteOnOpened(const std::vector<std::uint8_t>& original, const Tree& before) {
  // A root table near its limit of entries refuses the streams added here.
  std::size_t top = 0;
  for (const auto& [path, entry] : before) top += path.size() == 1 ? 1 : 0;
  if (top > 1000) return;
  auto* bytes = new MemoryLockBytes(original);
  IStorage* root = nullptr;
  FUZZ_CHECK(OpenScratchStorage(bytes, &root) == S_OK);
  const char16_t* added[] = {u"fuzz added 1", u"fuzz added 2"};
  std::u16string first;  // the first stream of the root, by the enumerator
  for (const auto& [path, entry] : before)
    if (path.size() == 1 && entry.first == STGTY_STREAM && first.empty()) first = path[0];
  auto touched = [&](const Path& path) {
    if (path.empty()) return false;
    for (const char16_t* name : added)
      if (Qor::Compound::NameMatches(path[0].c_str(), name)) return true;
    return !first.empty() && Qor::Compound::NameMatches(path[0].c_str(), first.c_str());
  };
  Put(root, added[0], 0, 5000, 1);
  if (!first.empty()) Put(root, first.c_str(), 0, 70000, 2);
  FUZZ_CHECK(root->Commit(STGC_DEFAULT) == S_OK);
  Tree live = TreeOf(root);
  FUZZ_CHECK(Reopened(bytes) == live);
  for (const auto& [path, entry] : before)
    if (!touched(path)) FUZZ_CHECK(live.count(path) == 1 && live.at(path) == entry);
  if (!first.empty()) {
    IStream* s = nullptr;
    FUZZ_CHECK(root->OpenStream(first.c_str(), nullptr, kCreate & ~STGM_CREATE, 0, &s) == S_OK);
    FUZZ_CHECK(s->SetSize(ULARGE_INTEGER{{100, 0}}) == S_OK);
    s->Release();
  }
  Put(root, added[1], 0, 40000, 3);
  FUZZ_CHECK(root->Commit(STGC_DEFAULT) == S_OK);
  live = TreeOf(root);
  FUZZ_CHECK(Reopened(bytes) == live);
  for (const auto& [path, entry] : before)
    if (!touched(path)) FUZZ_CHECK(live.count(path) == 1 && live.at(path) == entry);
  root->Release();
  FUZZ_CHECK(Reopened(bytes) == live);
  bytes->Release();
}

}  // namespace

CARDYX_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t inputSize) {
  if (inputSize == 0) return 0;
  if (input[0] & 1) {
    RunProgram(input + 1, inputSize - 1);
    return 0;
  }
  const std::uint8_t* data = input + 1;
  const std::size_t size = inputSize - 1;
  const std::vector<std::uint8_t> original(data, data + size);
  auto* bytes = new MemoryLockBytes(original);
  IStorage* root = reinterpret_cast<IStorage*>(0x1);
  const HRESULT hr = OpenScratchStorage(bytes, &root);
  bool whole = false;
  Tree before;
  if (FAILED(hr)) {
    FUZZ_CHECK(root == nullptr);
  } else {
    FUZZ_CHECK(root != nullptr);
    // Reading is bounded by a multiple of the input: damaged chains must not read forever.
    std::uint64_t budget = 64 * (std::uint64_t{size} + 65536);
    Tree tree;
    whole = Walk(root, 0, budget, &tree);
    root->Release();
    before = std::move(tree);
  }
  FUZZ_CHECK(bytes->Data() == original);
  bytes->Release();
  if (whole) WriteOnOpened(original, before);
  return 0;
}
