// mem_stream.cpp — IStream over a global memory block.
#include "platform/com/mem_stream.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/com/hglobal.h"

namespace {

// The bytes shared by a stream and its clones.
struct SharedBlock {
  // Starts at 1 for the first stream; each clone adds one, and each stream's destructor gives one
  // back.
  std::atomic<LONG> refs{1};
  HGLOBAL block = nullptr;
  bool deleteOnRelease = false;
  ULONGLONG size = 0;  // logical size; the block may be larger

  void Release() {
    if (--refs == 0) {
      if (deleteOnRelease) GlobalFree(block);
      delete this;
    }
  }

  // Makes the block hold at least `bytes`, growing by half again to amortise writes.
  bool Reserve(ULONGLONG bytes) {
    // With 100 bytes held, a request for 120 grows to 150 and one for 400 to 400. Added bytes are
    // not zeroed, so callers must clear any gap they expose.
    const SIZE_T have = GlobalSize(block);
    if (bytes <= have) return true;
    if (bytes > (1ull << 40)) return false;
    const ULONGLONG grown = std::max<ULONGLONG>(bytes, have + have / 2);
    return GlobalReAlloc(block, static_cast<SIZE_T>(grown), GMEM_MOVEABLE) != nullptr;
  }
};

class HGlobalStream final : public IStream {
 public:
  // Adds no reference: the caller supplies the one that the destructor releases.
  explicit HGlobalStream(SharedBlock* shared) : shared_(shared) {}

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_ISequentialStream || riid == IID_IStream) {
      *ppv = static_cast<IStream*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return static_cast<ULONG>(++refs_); }
  ULONG Release() override {
    const LONG n = --refs_;
    if (n == 0) delete this;
    return static_cast<ULONG>(n);
  }

  HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override {
    if (pcbRead) *pcbRead = 0;
    if (pv == nullptr && cb != 0) return STG_E_INVALIDPOINTER;
    ULONG n = 0;
    // Past the end the subtraction would wrap, so nothing is read. With size 10 and position 8, a
    // request for 4 gives 2 bytes and still S_OK, so callers must look at the count.
    if (position_ < shared_->size)
      n = static_cast<ULONG>(std::min<ULONGLONG>(cb, shared_->size - position_));
    if (n) {
      // Locked only for the copy, since growth through a clone may move the bytes later.
      auto* data = static_cast<const BYTE*>(GlobalLock(shared_->block));
      std::memcpy(pv, data + position_, n);
      GlobalUnlock(shared_->block);
    }
    position_ += n;
    if (pcbRead) *pcbRead = n;
    return S_OK;
  }

  HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
    if (pcbWritten) *pcbWritten = 0;
    if (pv == nullptr && cb != 0) return STG_E_INVALIDPOINTER;
    // An empty write past the end must not extend the stream or fill a gap.
    if (cb == 0) return S_OK;
    const ULONGLONG end = position_ + cb;
    if (!shared_->Reserve(end)) return STG_E_MEDIUMFULL;
    // Fetched after Reserve, which may have moved the bytes.
    auto* data = static_cast<BYTE*>(GlobalLock(shared_->block));
    // With size 4 and position 10, writing 2 bytes clears bytes 4 to 9, fills 10 and 11, and makes
    // the size 12.
    if (position_ > shared_->size) std::memset(data + shared_->size, 0, position_ - shared_->size);
    std::memcpy(data + position_, pv, cb);
    GlobalUnlock(shared_->block);
    position_ = end;
    shared_->size = std::max(shared_->size, end);
    if (pcbWritten) *pcbWritten = cb;
    return S_OK;
  }

  HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override {
    long long base;
    switch (origin) {
      case STREAM_SEEK_SET:
        base = 0;
        break;
      case STREAM_SEEK_CUR:
        base = static_cast<long long>(position_);
        break;
      case STREAM_SEEK_END:
        base = static_cast<long long>(shared_->size);
        break;
      default:
        return STG_E_INVALIDFUNCTION;
    }
    // The move is signed: from the end of 10 bytes, -4 gives 6. A refused seek leaves the position
    // and the out-parameter untouched.
    const long long target = base + move.QuadPart;
    if (target < 0) return STG_E_INVALIDFUNCTION;
    position_ = static_cast<ULONGLONG>(target);
    if (newPosition) newPosition->QuadPart = position_;
    return S_OK;
  }

  HRESULT SetSize(ULARGE_INTEGER newSize) override {
    if (!shared_->Reserve(newSize.QuadPart)) return STG_E_MEDIUMFULL;
    if (newSize.QuadPart > shared_->size) {
      auto* data = static_cast<BYTE*>(GlobalLock(shared_->block));
      // Bytes past the logical size may be left from before a shrink or from a reallocation, so
      // they are cleared before they become readable.
      std::memset(data + shared_->size, 0, newSize.QuadPart - shared_->size);
      GlobalUnlock(shared_->block);
    }
    // Shrinking keeps the block's capacity, and no stream's position is moved, so one may now lie
    // past the end.
    shared_->size = newSize.QuadPart;
    return S_OK;
  }

  HRESULT CopyTo(IStream* target, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                 ULARGE_INTEGER* pcbWritten) override {
    if (target == nullptr) return STG_E_INVALIDPOINTER;
    ULONGLONG read = 0, written = 0;
    BYTE chunk[4096];
    HRESULT hr = S_OK;
    // Copies through a local buffer, so the target may be a clone over the same bytes. For 10000
    // bytes the chunks are 4096, 4096 and 1808; running out of source bytes ends the loop early
    // without an error.
    while (read < cb.QuadPart) {
      ULONG got = 0;
      Read(chunk, static_cast<ULONG>(std::min<ULONGLONG>(sizeof chunk, cb.QuadPart - read)), &got);
      if (got == 0) break;
      read += got;
      ULONG put = 0;
      hr = target->Write(chunk, got, &put);
      written += put;
      // On a short write this stream has still advanced by the whole chunk, so the two totals can
      // differ.
      if (FAILED(hr) || put < got) break;
    }
    if (pcbRead) pcbRead->QuadPart = read;
    if (pcbWritten) pcbWritten->QuadPart = written;
    return hr;
  }

  HRESULT Commit(DWORD) override { return S_OK; }
  HRESULT Revert() override { return S_OK; }
  HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return STG_E_INVALIDFUNCTION;
  }
  HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return STG_E_INVALIDFUNCTION;
  }

  HRESULT Stat(STATSTG* statstg, DWORD) override {
    if (statstg == nullptr) return STG_E_INVALIDPOINTER;
    std::memset(statstg, 0, sizeof *statstg);
    statstg->type = STGTY_STREAM;
    statstg->cbSize.QuadPart = shared_->size;
    statstg->grfMode = STGM_READWRITE;
    return S_OK;
  }

  HRESULT Clone(IStream** ppstm) override {
    if (ppstm == nullptr) return STG_E_INVALIDPOINTER;
    auto* clone = new (std::nothrow) HGlobalStream(shared_);
    if (clone == nullptr) return E_OUTOFMEMORY;
    // Counted only once the clone exists, so a failed allocation leaves the count right.
    ++shared_->refs;
    clone->position_ = position_;
    *ppstm = clone;
    return S_OK;
  }

  HGLOBAL Block() const { return shared_->block; }

 private:
  // Private, so that outside code can end a stream only through Release.
  ~HGlobalStream() { shared_->Release(); }

  std::atomic<LONG> refs_{1};
  SharedBlock* shared_;
  ULONGLONG position_ = 0;
};

}  // namespace

HRESULT CreateStreamOnHGlobal(HGLOBAL block, BOOL deleteOnRelease, IStream** stream) {
  if (stream == nullptr) return E_INVALIDARG;
  *stream = nullptr;
  auto* shared = new (std::nothrow) SharedBlock;
  if (shared == nullptr) return E_OUTOFMEMORY;
  if (block == nullptr) {
    block = GlobalAlloc(GMEM_MOVEABLE, 0);
    if (block == nullptr) {
      delete shared;
      return E_OUTOFMEMORY;
    }
    shared->size = 0;
  } else {
    shared->size = GlobalSize(block);
  }
  shared->block = block;
  shared->deleteOnRelease = deleteOnRelease != FALSE;
  auto* s = new (std::nothrow) HGlobalStream(shared);
  if (s == nullptr) {
    shared->Release();
    return E_OUTOFMEMORY;
  }
  *stream = s;
  return S_OK;
}

HRESULT GetHGlobalFromStream(IStream* stream, HGLOBAL* block) {
  if (stream == nullptr || block == nullptr) return E_INVALIDARG;
  // Only HGlobalStream has a block to give; any other IStream is refused.
  auto* s = dynamic_cast<HGlobalStream*>(stream);
  if (s == nullptr) return E_INVALIDARG;
  *block = s->Block();
  return S_OK;
}

IStream* SHCreateMemStream(const BYTE* bytes, UINT count) {
  // Zeroing is asked for only when there are no bytes to copy in.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | (bytes ? 0 : GMEM_ZEROINIT), count);
  if (block == nullptr) return nullptr;
  if (bytes != nullptr && count != 0) {
    std::memcpy(GlobalLock(block), bytes, count);
    GlobalUnlock(block);
  }
  IStream* stream = nullptr;
  if (FAILED(CreateStreamOnHGlobal(block, TRUE, &stream))) {
    GlobalFree(block);
    return nullptr;
  }
  return stream;
}

void* CoTaskMemAlloc(SIZE_T bytes) { return std::malloc(bytes ? bytes : 1); }
// A size of 0 asks for 1 byte, because realloc with 0 may free the block and return null.
void* CoTaskMemRealloc(void* block, SIZE_T bytes) { return std::realloc(block, bytes ? bytes : 1); }
void CoTaskMemFree(void* block) { std::free(block); }
