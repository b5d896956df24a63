// scripted_events.h — events a test or a command hands the data document for a calculation type
// in one record, read instead of the type's calculation (HostDataDocument::ScriptCalcEvents).
//
// ScriptedEvents is the enumerator over them: fixed-size records in tick order (each begins with
// its int32 tick). Next copies whole records below its end tick, as many as the byte count holds,
// and reports the next record's tick (never beyond the end tick), or kRecordEndOffset once every
// record has been handed out, where it answers S_FALSE. Find positions at the first record at or
// after max(from, start) (direction 0) or at the last one before `from`, within [start, end).
// Clone copies the position. It answers IEnumEventEx only.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "host/host_views.h"
#include "hostclient/calc_interfaces.h"

namespace Kiv {

class ScriptedEvents final : public HostObject<IEnumEventEx> {
 public:
  // `bytes` holds whole records of `eventSize` bytes (a trailing part is ignored).
  ScriptedEvents(std::shared_ptr<const std::vector<std::uint8_t>> bytes, LONG eventSize,
                 LONG typeId);
  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override { return HostObject::AddRef(); }
  ULONG Release() override { return HostObject::Release(); }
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
  std::size_t Count() const;
  LONG TickAt(std::size_t index) const;

  std::shared_ptr<const std::vector<std::uint8_t>> bytes_;
  LONG size_;
  LONG typeId_;
  std::size_t index_ = 0;
};

}  // namespace Kiv
