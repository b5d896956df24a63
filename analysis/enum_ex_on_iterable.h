// enum_ex_on_iterable.h — Qor::EnumExOnIterable, a sampled-value enumerator over an in-memory
// float sequence, through which the module feeds its own arrays to host calculations.
//
// Positions run from 0 to leading + length + trailing; positions before the data read as the
// first element, positions after it as the last. The sequence (std::vector<float>,
// std::deque<float>, anything with size() and operator[]) is not owned and must outlive the
// enumerator. The enumerator is not reference counted (AddRef and Release return 1): its owner
// keeps it alive while the host uses it. It answers IUnknown and IEnumFloatEx only.
#pragma once
#include <algorithm>
#include <cstdint>

#include "hostclient/calc_interfaces.h"

namespace Qor {

template <class TSequence>
class EnumExOnIterable final : public IEnumFloatEx {
 public:
  EnumExOnIterable(const TSequence* sequence, std::int32_t leading, std::int32_t trailing,
                   std::int32_t position = 0)
      : sequence_(sequence), position_(position), leading_(leading), trailing_(trailing) {}

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IEnumFloatEx || riid == IID_IEnumExBase) {
      *ppv = static_cast<IEnumFloatEx*>(this);
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }

  HRESULT Clone(IEnumFloatEx** copy) override {
    if (copy) *copy = nullptr;
    return E_NOTIMPL;
  }
  HRESULT Skip(LONG count, LONG* skipped) override {
    const std::int64_t wanted = static_cast<std::int64_t>(position_) + count;
    const std::int64_t target = std::clamp<std::int64_t>(wanted, 0, End());
    if (skipped) *skipped = static_cast<LONG>(target - position_);
    position_ = static_cast<std::int32_t>(target);
    return target == wanted ? S_OK : S_FALSE;
  }
  HRESULT GetPosition(LONG* tick) override {
    if (!tick) return E_POINTER;
    *tick = position_;
    return S_OK;
  }
  HRESULT IsFilling(SHORT* filling) override {
    if (!filling) return E_POINTER;
    *filling = 0;
    return S_OK;
  }
  HRESULT GetTimeBase(CalcTimeBase* timeBase) override {
    if (!timeBase) return E_POINTER;
    *timeBase = CalcTimeBase{};
    return S_OK;
  }
  HRESULT Next(LONG count, float* buffer, LONG* delivered) override {
    const std::int32_t length = Length();
    LONG n = 0;
    // An empty sequence has no first or last element to pad with.
    if (length > 0) {
      while (n < count && position_ < End()) {
        const std::int32_t i = position_ - leading_;
        if (i >= 0 && i < length) {
          // A run of the sequence itself, element by element without the padding's test.
          const std::int32_t run =
              static_cast<std::int32_t>(std::min<std::int64_t>(count - n, length - i));
          for (std::int32_t j = 0; j < run; ++j)
            buffer[n + j] = static_cast<float>((*sequence_)[static_cast<std::size_t>(i + j)]);
          n += run;
          position_ += run;
          continue;
        }
        buffer[n++] =
            static_cast<float>((*sequence_)[static_cast<std::size_t>(i < 0 ? 0 : length - 1)]);
        ++position_;
      }
    }
    if (delivered) *delivered = n;
    return n == count ? S_OK : S_FALSE;
  }

 private:
  std::int32_t Length() const {
    return sequence_ ? static_cast<std::int32_t>(sequence_->size()) : 0;
  }
  std::int32_t End() const { return leading_ + Length() + trailing_; }

  const TSequence* sequence_;
  std::int32_t position_;
  std::int32_t leading_;
  std::int32_t trailing_;
};

}  // namespace Qor
