// float_source.h — a host-like sampled channel over a float vector, as tests and benchmarks feed
// the engine.
//
// VectorFloatSource is an IEnumFloatEx over a float vector it owns, or over floats the caller
// keeps alive (Borrowing). `available` limits how much of it exists yet (a live source while
// sampling): Next past it delivers nothing and answers S_OK while `filling`, S_FALSE once the data
// is complete. Skip clamps to the data and answers S_FALSE when it had to. It counts references
// (one for its creator) and deletes itself; Clone copies the position and the limits.
#pragma once
#include <atomic>
#include <span>
#include <vector>

#include "hostclient/calc_interfaces.h"

namespace TestSuite {

class VectorFloatSource final : public IEnumFloatEx {
 public:
  explicit VectorFloatSource(std::vector<float> data);
  // Over floats that outlive the source (a long recording that must not be copied).
  static VectorFloatSource* Borrowing(std::span<const float> data);

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override;
  HRESULT Clone(IEnumFloatEx** copy) override;
  HRESULT Skip(LONG count, LONG* skipped) override;
  HRESULT GetPosition(LONG* tick) override;
  HRESULT IsFilling(SHORT* filling) override;
  HRESULT GetTimeBase(CalcTimeBase* timeBase) override;
  HRESULT Next(LONG count, float* buffer, LONG* delivered) override;

  LONG Size() const { return static_cast<LONG>(data_.size()); }
  LONG available = 0;
  bool filling = false;
  CalcTimeBase timeBase{};
  int nextCalls = 0;

 private:
  VectorFloatSource() = default;
  std::vector<float> owned_;
  std::span<const float> data_;
  LONG position_ = 0;
  std::atomic<ULONG> refs_{1};
};

}  // namespace TestSuite
