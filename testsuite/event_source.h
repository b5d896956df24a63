// event_source.h — a host-like event enumerator over records of one size, as tests and
// benchmarks feed the engine and the results model.
//
// RecordEventSource is an IEnumEventEx over fixed-size records (each begins with its int32 tick,
// as QorEventBase does), in tick order. Next copies whole records below its end tick, as many as
// the byte count holds, and reports the next record's tick (clamped to the end tick) or
// kRecordEndOffset at the end, where it answers S_FALSE. The fakes it stands for differ in a few
// answers, which are its options: how Find answers, how Clone copies, whether the first position
// is 0 or the first record's tick, and the time base. It counts references (one for its creator)
// and deletes itself, and records what it was asked (Next calls, the byte counts, Find calls and
// the last Find's start tick).
#pragma once
#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

#include "hostclient/calc_interfaces.h"

namespace TestSuite {

class RecordEventSource : public IEnumEventEx {
 public:
  enum class FindAnswer {
    kSearch,         // positions at the first record at or after max(from, start), S_OK below end
    kRecordNoMatch,  // records `from` and answers S_FALSE
    kNotImplemented  // E_NOTIMPL
  };
  enum class CloneAnswer { kCopyPosition, kFromStart, kNotImplemented };

  // Records of `size` bytes each, read from the first whose tick is at least `startTick`.
  RecordEventSource(std::vector<std::uint8_t> bytes, LONG size, LONG startTick = 0);
  // QorEventBase records (searchable, cloned with their position, first position 0).
  explicit RecordEventSource(const std::vector<QorEventBase>& events);
  // QorEventBase records at the given ticks (value 0).
  static RecordEventSource* AtTicks(const std::vector<LONG>& ticks);
  // The bytes of a vector of records of type T.
  template <class T>
  static std::vector<std::uint8_t> BytesOf(const std::vector<T>& records) {
    std::vector<std::uint8_t> bytes(records.size() * sizeof(T));
    if (!records.empty()) std::memcpy(bytes.data(), records.data(), bytes.size());
    return bytes;
  }

  FindAnswer findAnswer = FindAnswer::kNotImplemented;
  CloneAnswer cloneAnswer = CloneAnswer::kCopyPosition;
  CalcTimeBase timeBase{};
  int* sharedNextCalls = nullptr;  // also counted here when set (a host's count of all sources)
  // Whether the source answers IEnumEventSkip; the events it passed over (also counted in
  // *sharedSkipped when set).
  bool skips = false;
  int skipped = 0;
  int* sharedSkipped = nullptr;

  int nextCalls = 0;
  int findCalls = 0;
  std::vector<LONG> askedBytes;
  LONG findFrom = -1;

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override;
  HRESULT Next(LONG bytes, LONG endTick, void* buffer, LONG* count, LONG* nextTick) override;
  HRESULT Find(LONG direction, LONG from, LONG start, LONG end) override;
  HRESULT GetPosition(LONG* tick) override;
  HRESULT Unsupported1(LONG* v) override;
  HRESULT Clone(IEnumEventEx** copy) override;
  HRESULT GetEventSize(LONG* bytes) override;
  HRESULT GetEventTypeId(LONG* id) override;
  HRESULT Unsupported2(LONG* v) override;
  HRESULT GetTimeBase(CalcTimeBase* tb) override;
  // What the IEnumEventSkip face does.
  HRESULT Skip(LONG count, LONG* skipped);
  virtual ~RecordEventSource() = default;

 protected:
  // The position before the first Next is 0 rather than the first record's tick.
  void StartAtZero() { position_ = 0; }

 private:
  // The IEnumEventSkip face, a part of the source (its references are the source's).
  struct SkipFace final : IEnumEventSkip {
    RecordEventSource* owner;
    explicit SkipFace(RecordEventSource* o) : owner(o) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
      return owner->QueryInterface(riid, ppv);
    }
    ULONG AddRef() override { return owner->AddRef(); }
    ULONG Release() override { return owner->Release(); }
    HRESULT Skip(LONG count, LONG* skipped) override { return owner->Skip(count, skipped); }
  };
  SkipFace skipFace_{this};
  std::size_t Count() const;
  LONG Tick(std::size_t i) const;

  std::vector<std::uint8_t> bytes_;
  LONG size_;
  std::size_t index_ = 0;
  LONG position_ = 0;
  std::atomic<ULONG> refs_{1};
};

// QorEventBase records: searchable, cloned with their position.
class VectorEventSource final : public RecordEventSource {
 public:
  explicit VectorEventSource(const std::vector<QorEventBase>& events) : RecordEventSource(events) {}
};

// Records of type T (loop or PVA events) as a calculation's output: Find records its start and
// finds nothing, Clone starts over, the time base is {7, 3, 0}.
template <class T>
class TypedRecordSource final : public RecordEventSource {
 public:
  explicit TypedRecordSource(const std::vector<T>& events)
      : RecordEventSource(BytesOf(events), static_cast<LONG>(sizeof(T))) {
    findAnswer = FindAnswer::kRecordNoMatch;
    cloneAnswer = CloneAnswer::kFromStart;
    timeBase = CalcTimeBase{7, 3, 0};
    StartAtZero();
  }
};

}  // namespace TestSuite
