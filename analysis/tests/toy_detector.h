// toy_detector.h — a small algorithm for the event-detector engine's tests: an event at every tick
// where the signal rises to or through a threshold (the previous sample below it, the first sample
// of a record counting as below). The event's value is the sample; a sample of exactly 999 gives
// an event with the value that is never delivered; the threshold -12345 makes every step throw
// std::bad_alloc. Settings items: threshold, then the limits.
#pragma once
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>

#include "analysis/eeh3_enumerator.h"

namespace calc_test {

struct ToyParams : EEH3::ParamsBase {
  double threshold = 0.0;
  void ReadText(std::istream& in) override {
    in >> threshold;
    ReadLimits(in);
  }
  void WriteText(std::ostream& out) const override {
    out << threshold;
    WriteLimits(out);
  }
  void BindSources(std::int32_t count, IUnknown* const* sources, IUnknown* const*) override {
    if (count >= 1) readers.push_back(std::make_unique<EEH3::FloatExWrapper>(sources[0]));
  }
};

struct ToyState : EEH3::StateBase {
  explicit ToyState(std::int32_t start) : next(start) {}
  std::int32_t NextTick() const override { return next; }
  std::int32_t next;
  float previous = -std::numeric_limits<float>::infinity();
};

struct ToyAlgorithm {
  using Params = ToyParams;
  using State = ToyState;
  using Event = QorEventBase;
  static LONG EventTypeId() { return 0x00070001; }
  static bool Step(ToyState& s, ToyParams& p, QorEventBase& out) {
    if (p.threshold == -12345.0) throw std::bad_alloc();  // simulates exhausted memory
    if (s.finished) {
      s.next = kRecordEndOffset;
      return false;
    }
    auto& r = static_cast<EEH3::FloatExWrapper&>(*p.readers[0]);
    while (r.HasData()) {
      const std::int32_t t = r.Position();
      if (s.stepLimit >= 0 && t >= s.stepLimit) {
        s.next = t;
        return false;
      }
      const float v = r.Value();
      const bool rises =
          s.previous < static_cast<float>(p.threshold) && v >= static_cast<float>(p.threshold);
      s.previous = v;
      r.Advance();
      s.next = t + 1;
      if (rises) {
        out.tick = t;
        out.value = v;
        if (v == 999.0f) {
          const std::uint64_t drop = EEH3::kDropValueBits;
          std::memcpy(&out.value, &drop, sizeof drop);
        }
        return true;
      }
    }
    s.next = r.Position();
    s.waitingSource = 0;
    return false;
  }
};

using ToyEngine = EEH3::EEH3Enumerator<ToyAlgorithm, 8>;

}  // namespace calc_test
