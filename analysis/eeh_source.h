// eeh_source.h — buffered readers over the sources of an event-detector calculation.
//
// The event-detector engine (eeh3_enumerator.h) and its algorithms never call the host's
// enumerators directly: each source is wrapped in a reader that buffers the host's data in blocks
// (1024 floats or 8 events), knows its absolute position (ticks of the current record), can be
// moved to any tick, keeps an end tick and a horizon set by the engine, and remembers when its
// source is exhausted. The engine saves and restores the readers' positions around every step.
//
// A reader holds its host enumerator with one reference, released by its destructor. A source
// without the expected interface gives a reader without host enumerator: a float reader then
// counts ticks without data, an event reader is finished at once.
#pragma once
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/block_shelf.h"
#include "hostclient/calc_interfaces.h"

namespace EEH3 {

class eeh_SourceEnum {
 public:
  eeh_SourceEnum() = default;
  eeh_SourceEnum(const eeh_SourceEnum&) = delete;
  eeh_SourceEnum& operator=(const eeh_SourceEnum&) = delete;
  virtual ~eeh_SourceEnum() = default;

  // Absolute tick of the current item.
  virtual std::int32_t Position() = 0;
  // Moves to the next item, reading the host when the block is used up. False when no item is
  // available now (finished, or a live source that has nothing yet).
  virtual bool Advance() = 0;
  // False when finished; true when the cursor is in the block; otherwise Advance.
  virtual bool HasData();
  virtual bool HasData2() { return HasData(); }
  // Moves to an absolute tick (see each reader).
  virtual void Seek(std::int32_t tick) = 0;
  // Positions the host enumerator itself; the block is left as it is.
  virtual HRESULT SetHostPosition(std::int32_t tick) = 0;
  virtual CalcTimeBase GetTimeBase() = 0;
  virtual void ResetBlock() { cursor = count = 0; }
  bool CursorInBlock() const { return cursor < count; }

  bool finished = false;
  std::int32_t horizon = kRecordEndOffset;  // event readers: end tick of the host's Next
  std::int32_t endTick = kRecordEndOffset;  // exclusive end of the deliverable ticks
  std::uint32_t cursor = 0;
  std::uint32_t count = 0;
};

// Sampled values (IEnumFloatEx), read in blocks of at most 1024. The per-sample calls (position,
// advance, data test) are inline while the cursor stays in the block; the algorithms hold the
// readers under this final type, so the calls need no virtual dispatch.
class FloatExWrapper final : public eeh_SourceEnum {
 public:
  static constexpr std::uint32_t kBlockSize = 1024;
  explicit FloatExWrapper(IUnknown* source);
  ~FloatExWrapper() override;

  std::int32_t Position() override {
    if (!host_ || finished) return baseTick_;
    if (CursorInBlock()) return baseTick_ + static_cast<std::int32_t>(cursor);
    return std::min(HostPosition(), endTick);
  }
  bool Advance() override {
    if (host_ && cursor + 1 < count) {
      ++cursor;
      return true;
    }
    return AdvanceBlock();
  }
  bool HasData() override {
    if (finished) return false;
    if (CursorInBlock()) return true;
    return Advance();
  }
  void Seek(std::int32_t tick) override;
  HRESULT SetHostPosition(std::int32_t tick) override;
  CalcTimeBase GetTimeBase() override;
  void ResetBlock() override;

  // The value at the cursor (0 without data).
  float Value() const { return block_[cursor < count ? cursor : 0]; }
  // How many values after the cursor's the block holds, its last one left out: that many
  // Advance calls stay inside the block (the last one's Advance reads the next block).
  std::uint32_t AheadInBlock() const {
    return host_ && !finished && cursor < count ? count - cursor - 1 : 0;
  }
  // The values from the cursor on, AheadInBlock() + 1 of them while the cursor is in the block.
  const float* CursorValues() const { return block_.get() + cursor; }
  // Moves the cursor `n` <= AheadInBlock() values on, as n Advance calls do.
  void AdvanceInBlock(std::uint32_t n) { cursor += n; }
  IEnumFloatEx* Host() const { return host_; }

 private:
  std::int32_t HostPosition();
  // Advance past the end of the block or without a host: reads the next block.
  bool AdvanceBlock();

  // Only the first value is set before a read (the value without data); a read fills the rest.
  using Shelf = Cardyx::BlockShelf<float, kBlockSize>;
  Shelf::Block block_;
  std::int32_t baseTick_ = 0;
  IEnumFloatEx* host_ = nullptr;
};

// Events (IEnumEventEx), read in blocks of 8. Every event begins with a QorEventBase.
class EventWrapper : public eeh_SourceEnum {
 public:
  static constexpr std::int32_t kEventsPerBlock = 8;
  explicit EventWrapper(IUnknown* source);
  ~EventWrapper() override;

  std::int32_t Position() override;
  bool Advance() override;
  void Seek(std::int32_t tick) override;
  HRESULT SetHostPosition(std::int32_t tick) override;
  CalcTimeBase GetTimeBase() override;

  // The event at the cursor (valid while CursorInBlock()).
  const void* Current() const {
    return block_ + static_cast<std::size_t>(eventSize_) * cursor;
  }
  const QorEventBase& CurrentBase() const { return *static_cast<const QorEventBase*>(Current()); }
  std::int32_t EventSize() const { return eventSize_; }
  IEnumEventEx* Host() const { return host_; }

 private:
  std::int32_t TickAt(std::uint32_t index) const;

  std::int32_t blockBytes_ = 0;
  std::int32_t eventSize_ = 0;
  // The block: from the thread's shelf when it fits there (events of up to 512 bytes), else
  // its own.
  static constexpr std::size_t kShelfBytes = 4096;
  using Shelf = Cardyx::BlockShelf<std::uint8_t, kShelfBytes>;
  Shelf::Block shelved_;
  std::vector<std::uint8_t> own_;
  std::uint8_t* block_ = nullptr;
  IEnumEventEx* host_ = nullptr;
};

// The event reader under the type of the events it delivers, so that an algorithm can check by
// dynamic type that a reader delivers its event type.
template <class TEvent>
class EventWrapperEx final : public EventWrapper {
 public:
  using EventWrapper::EventWrapper;
  const TEvent& Event() const { return *static_cast<const TEvent*>(Current()); }
};

}  // namespace EEH3
