// fuzz_compound_file.cpp — the scratch compound file (foundation/storage): opens a mutated file,
// walks every storage and reads every stream.
//
// Checks beyond "no crash": opening either succeeds or gives an error and no storage; a walk only
// reads (the bytes are unchanged when the last object is released); a stream never reads more
// than the size its entry states; nested storages end (a bounded depth).
#include <cstring>
#include <string>
#include <vector>

#include "foundation/storage/qor_storage.h"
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

void WriteSeeds(const FuzzSupport::SeedWriter& seeds) {
  seeds.Write("small", BuildFile(1, 100));
  seeds.Write("two-commits", BuildFile(2, 5000));
}

// Reads every stream and walks every storage below `storage`.
void Walk(IStorage* storage, int depth, std::uint64_t& budget) {
  FUZZ_CHECK(depth < 64);
  IEnumSTATSTG* entries = nullptr;
  if (storage->EnumElements(0, nullptr, 0, &entries) != S_OK || !entries) return;
  STATSTG st;
  ULONG fetched = 0;
  int guard = 0;
  while (entries->Next(1, &st, &fetched) == S_OK && fetched == 1 && ++guard < 10000) {
    if (st.type == STGTY_STREAM) {
      IStream* s = nullptr;
      if (storage->OpenStream(st.pwcsName, nullptr, kRead, 0, &s) == S_OK) {
        std::vector<char> buffer(4096);
        std::uint64_t total = 0;
        ULONG n = 0;
        while (budget > 0 && s->Read(buffer.data(), 4096, &n) == S_OK && n > 0) {
          total += n;
          budget -= std::min<std::uint64_t>(budget, n);
          FUZZ_CHECK(total <= st.cbSize.QuadPart);
        }
        s->Release();
      }
    } else if (st.type == STGTY_STORAGE) {
      IStorage* child = nullptr;
      if (storage->OpenStorage(st.pwcsName, nullptr, kRead, nullptr, 0, &child) == S_OK) {
        Walk(child, depth + 1, budget);
        child->Release();
      }
    }
    CoTaskMemFree(st.pwcsName);
  }
  entries->Release();
}

}  // namespace

CARDYX_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> original(data, data + size);
  auto* bytes = new MemoryLockBytes(original);
  IStorage* root = reinterpret_cast<IStorage*>(0x1);
  const HRESULT hr = OpenScratchStorage(bytes, &root);
  if (FAILED(hr)) {
    FUZZ_CHECK(root == nullptr);
  } else {
    FUZZ_CHECK(root != nullptr);
    // Reading is bounded by a multiple of the input: damaged chains must not read forever.
    std::uint64_t budget = 64 * (std::uint64_t{size} + 65536);
    Walk(root, 0, budget);
    root->Release();
  }
  FUZZ_CHECK(bytes->Data() == original);
  bytes->Release();
  return 0;
}
