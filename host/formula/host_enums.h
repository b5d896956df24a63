// host_enums.h — the formula engine's own enumerators: arithmetic over sampled values and the
// host's event detectors over a sampled source.
//
// SampledExpr (IEnumFloatEx) computes one value per tick of the record: a constant, the time t in
// seconds, seeded pseudo-random numbers in [0, 1) (a hash of seed and tick, so any tick can be
// read again), a shifted source, sin of a source, or + - * / of two sources read in lockstep.
// Constants, time and random numbers last as long as the record's available data; while the record
// is sampled a short read answers S_OK (more will come), else S_FALSE. Without a document an
// expression runs free: every tick asked has a value (at the interval given).
//
// EventHold (IEnumFloatEx) turns events into sampled values: each tick holds the value of the last
// event at or before it, 0 before the first. A tick is delivered once the event source has examined
// it, so online reading gives the values of the finished record.
//
// DetectorEvents (IEnumEventEx, 16-byte QorEventBase events) runs an incremental detector over
// everything its source has delivered so far and hands out the events found: ThresholdDetector
// (upward crossings of a level; the event value is the sample) and PeakDetector (one event per
// cycle, see below). The position is the tick of the next event, or how far the data has been
// examined; S_FALSE exactly when the source has ended and every event has been handed out.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "foundation/block_shelf.h"
#include "host/datadoc/data_document.h"

namespace HostFormula {

// How many times an interface operation of the host met refused memory in this process. A caller
// may take the E_OUTOFMEMORY it was given for the end of its data; a command that reports a
// verdict (a self-test case) asks this to tell refused memory from a wrong result.
unsigned MemoryRefusals();
void NoteMemoryRefused();

// Runs an interface operation's body; allocation failure becomes E_OUTOFMEMORY (noted) and any
// other exception E_FAIL, so that nothing escapes into the caller.
template <class F>
HRESULT HostGuard(F&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    NoteMemoryRefused();
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

class SampledExpr final : public IEnumFloatEx {
 public:
  enum class Op {
    kConstant,
    kTime,
    kRandom,
    kShift,
    kNegate,
    kSin,
    kScale,  // the child's values times the constant, in double, rounded once to float
    kAdd,
    kSubtract,
    kMultiply,
    kDivide
  };
  // children are taken over (their references become the expression's).
  SampledExpr(Op op, const HostDoc::DataDocument* document, int record,
              std::vector<IEnumFloatEx*> children, double constant = 0.0, std::uint64_t seed = 0,
              LONG shift = 0);
  ~SampledExpr();
  // Seconds per tick instead of the document's (required without a document).
  void SetSampleInterval(double seconds) { interval_ = seconds; }

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override;
  HRESULT Clone(IEnumFloatEx** copy) override;
  HRESULT Skip(LONG count, LONG* skipped) override;
  HRESULT GetPosition(LONG* tick) override;
  HRESULT IsFilling(SHORT* filling) override;
  HRESULT GetTimeBase(CalcTimeBase* timeBase) override;
  HRESULT Next(LONG count, float* buffer, LONG* delivered) override;

 private:
  HRESULT DoNext(LONG count, float* buffer, LONG* delivered);
  LONG Available() const;
  LONG Length() const;
  bool Sampling() const;
  double Interval() const;
  float Random(LONG tick) const;

  Op op_;
  const HostDoc::DataDocument* document_;
  int record_;
  std::vector<IEnumFloatEx*> children_;
  double constant_;
  std::uint64_t seed_;
  LONG shift_;
  double interval_ = 0.0;  // 0: the document's
  LONG position_ = 0;
  bool aligned_ = false;  // the shift's child has been moved to position - shift
  std::atomic<ULONG> refs_{1};
};

class EventHold final : public IEnumFloatEx {
 public:
  // Takes over the events reference. `document` (may be null: no record limit) gives the record's
  // available ticks.
  EventHold(IEnumEventEx* events, const HostDoc::DataDocument* document, int record);
  ~EventHold();

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override;
  HRESULT Clone(IEnumFloatEx** copy) override;
  HRESULT Skip(LONG count, LONG* skipped) override;
  HRESULT GetPosition(LONG* tick) override;
  HRESULT IsFilling(SHORT* filling) override;
  HRESULT GetTimeBase(CalcTimeBase* timeBase) override;
  HRESULT Next(LONG count, float* buffer, LONG* delivered) override;

 private:
  void Pull(LONG endTick);
  LONG Available() const;
  bool Sampling() const;

  IEnumEventEx* events_;
  const HostDoc::DataDocument* document_;
  int record_;
  std::vector<std::pair<LONG, double>> seen_;  // every event read so far: tick, value
  LONG known_ = 0;                             // all events below this tick have been read
  LONG position_ = 0;
  std::atomic<ULONG> refs_{1};
};

// An incremental event detector fed one sample at a time.
class EventDetector {
 public:
  virtual ~EventDetector() = default;
  virtual void Feed(LONG tick, float value, std::vector<QorEventBase>& events) = 0;
  // Feeds `count` samples at ticks firstTick, firstTick + 1, ... in order.
  virtual void FeedBlock(LONG firstTick, const float* values, LONG count,
                         std::vector<QorEventBase>& events) {
    for (LONG i = 0; i < count; ++i) Feed(firstTick + i, values[i], events);
  }
  virtual std::unique_ptr<EventDetector> Clone() const = 0;
  // The first tick at which an event may still be found once `examined` ticks were fed.
  virtual LONG Settled(LONG examined) const { return examined; }
};

// An event where the signal rises from below `level` to `level` or above.
class ThresholdDetector final : public EventDetector {
 public:
  explicit ThresholdDetector(double level) : level_(level) {}
  void Feed(LONG tick, float value, std::vector<QorEventBase>& events) override;
  void FeedBlock(LONG firstTick, const float* values, LONG count,
                 std::vector<QorEventBase>& events) override;
  std::unique_ptr<EventDetector> Clone() const override {
    return std::make_unique<ThresholdDetector>(*this);
  }

 private:
  double level_;
  bool havePrevious_ = false;
  double previous_ = 0.0;
};

// Cyclic peak detector with hysteresis: a cycle starts when the signal has risen at least h above
// the minimum since the previous peak; its peak is the maximum until the signal has fallen at least
// h below that maximum; the event lies at the maximum, with the maximum as value. A peak closer
// than the minimum period (in ticks; 0: none) to the previous reported peak is not reported.
class PeakDetector final : public EventDetector {
 public:
  PeakDetector(double h, LONG minPeriodTicks) : h_(h), minPeriod_(minPeriodTicks) {}
  void Feed(LONG tick, float value, std::vector<QorEventBase>& events) override;
  void FeedBlock(LONG firstTick, const float* values, LONG count,
                 std::vector<QorEventBase>& events) override;
  std::unique_ptr<EventDetector> Clone() const override {
    return std::make_unique<PeakDetector>(*this);
  }
  // While a maximum is tracked, its peak may still be reported.
  LONG Settled(LONG examined) const override { return rising_ ? examined : maxTick_; }

 private:
  double h_;
  LONG minPeriod_;
  bool rising_ = true;  // looking for the rise; false: tracking the maximum
  bool haveMin_ = false;
  double min_ = 0.0;
  double max_ = 0.0;
  LONG maxTick_ = 0;
  LONG lastPeak_ = -1;
};

class DetectorEvents final : public IEnumEventEx {
 public:
  // Takes over the source reference.
  DetectorEvents(IEnumFloatEx* source, std::unique_ptr<EventDetector> detector);
  ~DetectorEvents();

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override;
  HRESULT Next(LONG bufferBytes, LONG endTick, void* buffer, LONG* count, LONG* nextTick) override;
  HRESULT Find(LONG direction, LONG from, LONG start, LONG end) override;
  HRESULT GetPosition(LONG* tick) override;
  HRESULT Unsupported1(LONG* value) override;
  HRESULT Clone(IEnumEventEx** copy) override;
  HRESULT GetEventSize(LONG* bytes) override;
  HRESULT GetEventTypeId(LONG* typeId) override;
  HRESULT Unsupported2(LONG* value) override;
  HRESULT GetTimeBase(CalcTimeBase* timeBase) override;

 private:
  void Pull(LONG limit);
  LONG PositionAfter(LONG endTick) const;

  IEnumFloatEx* source_;
  std::unique_ptr<EventDetector> detector_;
  std::vector<QorEventBase> events_;
  // The samples of one read of the source (room kept between reads; only what a read gave is
  // looked at, so the room is not zeroed), from the thread's shelf of such buffers.
  static constexpr LONG kBlock = 4096;
  using BlockShelf = Cardyx::BlockShelf<float, kBlock>;
  BlockShelf::Block block_;
  LONG examined_ = 0;  // ticks fed to the detector
  bool ended_ = false;
  std::size_t index_ = 0;  // next event to hand out
  LONG position_ = 0;
  std::atomic<ULONG> refs_{1};
};

}  // namespace HostFormula
