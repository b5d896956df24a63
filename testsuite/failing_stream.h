// failing_stream.h — FailingStream: an IStream over memory whose writes and reads fail once a
// given number of bytes has gone through them (header only; its users link platform::com).
//
// The bytes live in a memory stream (platform/com/mem_stream.h); seeking, sizes and Stat are its.
// Write limit w: the first w bytes written (counted over all writes) succeed; a write that would
// pass the limit writes the bytes up to it, reports them in its count and returns the write
// failure (STG_E_WRITEFAULT unless set otherwise); every later write writes nothing and fails.
// Read limit r: the same for reads (STG_E_READFAULT). kNever: no limit. Limits can be changed at
// any time; the counts go on. Clone, CopyTo and region locks are not offered (E_NOTIMPL).
//
// TestSuite::FailingStream::Create gives one reference; Release deletes at zero.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "platform/com/mem_stream.h"
#include "platform/com/unknown.h"

namespace TestSuite {

class FailingStream final : public IStream {
 public:
  static constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();

  // A stream holding `bytes`, positioned at 0, with the given limits (one reference).
  static FailingStream* Create(const std::vector<BYTE>& bytes = {},
                               std::uint64_t writeLimit = kNever,
                               std::uint64_t readLimit = kNever) {
    return new FailingStream(bytes, writeLimit, readLimit);
  }

  void SetWriteLimit(std::uint64_t limit) { writeLimit_ = limit; }
  void SetReadLimit(std::uint64_t limit) { readLimit_ = limit; }
  void SetWriteFailure(HRESULT failure) { writeFailure_ = failure; }
  void SetReadFailure(HRESULT failure) { readFailure_ = failure; }
  std::uint64_t BytesWritten() const { return written_; }
  std::uint64_t BytesRead() const { return read_; }
  // Number of Write calls that failed.
  int FailedWrites() const { return failedWrites_; }

  // Everything the stream holds, whatever its position (which is kept).
  std::vector<BYTE> Bytes() const {
    STATSTG stat{};
    if (FAILED(inner_->Stat(&stat, STATFLAG_NONAME))) return {};
    std::vector<BYTE> out(static_cast<std::size_t>(stat.cbSize.QuadPart));
    ULARGE_INTEGER position{};
    LARGE_INTEGER zero{};
    inner_->Seek(zero, STREAM_SEEK_CUR, &position);
    inner_->Seek(zero, STREAM_SEEK_SET, nullptr);
    ULONG got = 0;
    if (!out.empty()) inner_->Read(out.data(), static_cast<ULONG>(out.size()), &got);
    out.resize(got);
    LARGE_INTEGER back{};
    back.QuadPart = static_cast<LONGLONG>(position.QuadPart);
    inner_->Seek(back, STREAM_SEEK_SET, nullptr);
    return out;
  }
  // The stream's position.
  std::uint64_t Position() const {
    ULARGE_INTEGER position{};
    LARGE_INTEGER zero{};
    inner_->Seek(zero, STREAM_SEEK_CUR, &position);
    return position.QuadPart;
  }

  // IUnknown
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_ISequentialStream || iid == IID_IStream) {
      *out = static_cast<IStream*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return static_cast<ULONG>(++refs_); }
  ULONG Release() override {
    const LONG left = --refs_;
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

  // ISequentialStream
  HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override {
    if (pcbRead != nullptr) *pcbRead = 0;
    const ULONG allowed = Allowed(read_, readLimit_, cb);
    ULONG got = 0;
    HRESULT hr = S_OK;
    if (allowed > 0) hr = inner_->Read(pv, allowed, &got);
    read_ += got;
    if (pcbRead != nullptr) *pcbRead = got;
    if (FAILED(hr)) return hr;
    // A read that would pass the limit fails (a read ending at the end of the bytes does not).
    if (allowed < cb && got == allowed) return readFailure_;
    return S_OK;
  }
  HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
    if (pcbWritten != nullptr) *pcbWritten = 0;
    const ULONG allowed = Allowed(written_, writeLimit_, cb);
    ULONG put = 0;
    HRESULT hr = S_OK;
    if (allowed > 0) hr = inner_->Write(pv, allowed, &put);
    written_ += put;
    if (pcbWritten != nullptr) *pcbWritten = put;
    if (FAILED(hr)) return hr;
    if (allowed < cb) {
      ++failedWrites_;
      return writeFailure_;
    }
    return S_OK;
  }

  // IStream
  HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override {
    return inner_->Seek(move, origin, newPosition);
  }
  HRESULT SetSize(ULARGE_INTEGER newSize) override { return inner_->SetSize(newSize); }
  HRESULT CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override {
    return E_NOTIMPL;
  }
  HRESULT Commit(DWORD) override { return S_OK; }
  HRESULT Revert() override { return S_OK; }
  HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT Stat(STATSTG* statstg, DWORD statFlag) override {
    return inner_->Stat(statstg, statFlag);
  }
  HRESULT Clone(IStream** ppstm) override {
    if (ppstm != nullptr) *ppstm = nullptr;
    return E_NOTIMPL;
  }

 private:
  FailingStream(const std::vector<BYTE>& bytes, std::uint64_t writeLimit, std::uint64_t readLimit)
      : inner_(SHCreateMemStream(bytes.empty() ? nullptr : bytes.data(),
                                 static_cast<UINT>(bytes.size()))),
        writeLimit_(writeLimit),
        readLimit_(readLimit) {}
  ~FailingStream() {
    if (inner_ != nullptr) inner_->Release();
  }
  FailingStream(const FailingStream&) = delete;
  FailingStream& operator=(const FailingStream&) = delete;

  // How many of `asked` bytes may still go through when `done` went through before.
  static ULONG Allowed(std::uint64_t done, std::uint64_t limit, ULONG asked) {
    if (done >= limit) return 0;
    const std::uint64_t left = limit - done;
    return left < asked ? static_cast<ULONG>(left) : asked;
  }

  std::atomic<LONG> refs_{1};
  IStream* inner_;
  std::uint64_t writeLimit_;
  std::uint64_t readLimit_;
  HRESULT writeFailure_ = STG_E_WRITEFAULT;
  HRESULT readFailure_ = STG_E_READFAULT;
  std::uint64_t written_ = 0;
  std::uint64_t read_ = 0;
  int failedWrites_ = 0;
};

}  // namespace TestSuite
