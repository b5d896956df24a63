/*
 * Feeds floats through the IEnumFloatEx calls from a span that views either the source's own
 * vector or floats the caller keeps. Skip and Next move one shared position; Skip is bounded by
 * the data's size, Next by the limit of what is available so far.
 */
#include "testsuite/float_source.h"

#include <algorithm>

namespace TestSuite {

VectorFloatSource::VectorFloatSource(std::vector<float> data) : owned_(std::move(data)) {
  data_ = owned_;
  available = Size();
}

VectorFloatSource* VectorFloatSource::Borrowing(std::span<const float> data) {
  auto* source = new VectorFloatSource();
  source->data_ = data;
  source->available = source->Size();
  return source;
}

HRESULT VectorFloatSource::QueryInterface(REFIID riid, void** ppv) {
  *ppv = nullptr;
  if (riid == IID_IUnknown || riid == IID_IEnumFloatEx || riid == IID_IEnumExBase) {
    *ppv = static_cast<IEnumFloatEx*>(this);
    AddRef();
    return S_OK;
  }
  return E_NOINTERFACE;
}

ULONG VectorFloatSource::Release() {
  const ULONG n = --refs_;
  if (n == 0) delete this;
  return n;
}

// A copy of an owning source must view its own vector, since a span into this one would dangle
// once this source is deleted. A borrowing source shares the caller's floats, which must then
// outlive the copy too.
HRESULT VectorFloatSource::Clone(IEnumFloatEx** copy) {
  auto* c = new VectorFloatSource();
  if (owned_.empty()) {
    c->data_ = data_;
  } else {
    c->owned_ = owned_;
    c->data_ = c->owned_;
  }
  c->position_ = position_;
  c->available = available;
  c->filling = filling;
  *copy = c;
  return S_OK;
}

HRESULT VectorFloatSource::Skip(LONG count, LONG* skipped) {
  // With 100 floats at position 90, Skip(20) stops at 100, reports 10 and answers S_FALSE. A
  // negative count moves back, at most to 0.
  const LONG target = std::clamp<LONG>(position_ + count, 0, Size());
  if (skipped) *skipped = target - position_;
  const bool clipped = target != position_ + count;
  position_ = target;
  return clipped ? S_FALSE : S_OK;
}

HRESULT VectorFloatSource::GetPosition(LONG* tick) {
  *tick = position_;
  return S_OK;
}

// Answers in VARIANT_BOOL style, where true is -1.
HRESULT VectorFloatSource::IsFilling(SHORT* f) {
  *f = filling ? -1 : 0;
  return S_OK;
}

HRESULT VectorFloatSource::GetTimeBase(CalcTimeBase* tb) {
  *tb = timeBase;
  return S_OK;
}

HRESULT VectorFloatSource::Next(LONG count, float* buffer, LONG* delivered) {
  ++nextCalls;
  // Skip may have moved past `available`, which makes the difference negative; the outer max turns
  // that into 0 floats.
  const LONG n = std::max<LONG>(0, std::min<LONG>(count, available - position_));
  std::copy_n(data_.begin() + position_, n, buffer);
  position_ += n;
  if (delivered) *delivered = n;
  if (n == count) return S_OK;
  return filling ? S_OK : S_FALSE;
}

}  // namespace TestSuite
