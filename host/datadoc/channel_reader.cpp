// channel_reader.cpp — reading, skipping and cloning of the host's sample reader.
#include "host/datadoc/channel_reader.h"

#include <algorithm>

namespace HostDoc {

// Hands out one channel's samples through a cursor, position_, that Next and Skip move and Clone
// copies. The sample vector is borrowed, and the document is asked again at each read whether the
// record is still sampling, so the readable end can grow between calls. A null vector acts as a
// channel of length zero.
ChannelReader::ChannelReader(const DataDocument* document, int record,
                             const std::vector<float>* samples)
    : document_(document), record_(record), samples_(samples) {}

HRESULT ChannelReader::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (riid == IID_IUnknown || riid == IID_IEnumFloatEx || riid == IID_IEnumExBase) {
    *ppv = static_cast<IEnumFloatEx*>(this);
    AddRef();
    return S_OK;
  }
  return E_NOINTERFACE;
}

ULONG ChannelReader::Release() {
  const ULONG n = --refs_;
  if (n == 0) delete this;
  return n;
}

LONG ChannelReader::Available() const {
  if (!samples_) return 0;
  const LONG size = static_cast<LONG>(samples_->size());
  return document_->IsSampling(record_) ? std::min(size, document_->Available(record_)) : size;
}

HRESULT ChannelReader::Clone(IEnumFloatEx** copy) {
  if (!copy) return E_POINTER;
  auto* c = new (std::nothrow) ChannelReader(document_, record_, samples_);
  if (!c) return E_OUTOFMEMORY;
  // The constructor starts at tick 0 with one reference, which passes to the caller.
  c->position_ = position_;
  *copy = c;
  return S_OK;
}

HRESULT ChannelReader::Skip(LONG count, LONG* skipped) {
  const LONG end = samples_ ? static_cast<LONG>(samples_->size()) : 0;
  // Added in 64 bits so a large count cannot overflow before the clamp. From tick 90 of 100, a
  // skip of 20 stops at 100, reports 10 and returns S_FALSE.
  const std::int64_t wanted = static_cast<std::int64_t>(position_) + count;
  const LONG target = static_cast<LONG>(std::clamp<std::int64_t>(wanted, 0, end));
  if (skipped) *skipped = target - position_;
  position_ = target;
  return target == wanted ? S_OK : S_FALSE;
}

HRESULT ChannelReader::GetPosition(LONG* tick) {
  if (!tick) return E_POINTER;
  *tick = position_;
  return S_OK;
}

HRESULT ChannelReader::IsFilling(SHORT* filling) {
  if (!filling) return E_POINTER;
  *filling = samples_ && document_->IsSampling(record_) ? -1 : 0;
  return S_OK;
}

HRESULT ChannelReader::GetTimeBase(CalcTimeBase* timeBase) {
  if (!timeBase) return E_POINTER;
  *timeBase = CalcTimeBase{};
  return S_OK;
}

HRESULT ChannelReader::Next(LONG count, float* buffer, LONG* delivered) {
  // During sampling, Skip can move beyond the available samples and make this difference negative;
  // the lower bound turns it into zero.
  const LONG n = std::max<LONG>(0, std::min<LONG>(count, Available() - position_));
  if (n > 0) std::copy_n(samples_->begin() + position_, n, buffer);
  position_ += n;
  if (delivered) *delivered = n;
  if (n == count) return S_OK;
  // With 10 of 20 samples delivered, S_OK tells the caller to ask again later and S_FALSE that the
  // data has ended.
  return samples_ && document_->IsSampling(record_) ? S_OK : S_FALSE;
}

}  // namespace HostDoc
