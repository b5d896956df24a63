// event_iter_merged.h — MergedEventIterator: the events of every event channel of a record,
// handed out in time order, the earliest pending event first.
//
// The record's property list names the event channels under a source key: each entry of kind
// 0x801D0001 addresses a channel whose data object offers an event source. One buffered iterator
// (QorEvent::ConstEventIterBase) is opened per such channel; a channel whose event source cannot
// be opened is left out. Each source is read ahead by exactly one event (its pending slot). Events
// whose value is not finite, or whose tick lies before the start tick, are skipped. On equal ticks
// the lower source index wins. Source 0 is reserved for comments and stays empty.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "hostclient/event_iter.h"

// ---- the host's record interfaces used here -------------------------------------------------

// One entry of a record's property list: a channel address (channel index in the low 32 bits, the
// address kind in the high 32 bits) and the entry's kind.
struct RecordPropertyEntry {
  ULONGLONG channelAddress;
  DWORD kind;
};
inline constexpr DWORD kEventChannelEntryKind = 0x801D0001u;

// The host's record data, as the merged iterator needs it.
struct IRecordData : IUnknown {
  // Entry `index` of the property list under `key`; *count receives the number of entries.
  // S_FALSE (entry untouched) when index >= count.
  virtual HRESULT EnumPropertyEntry(ULONGLONG key, ULONG index, RecordPropertyEntry* entry,
                                    ULONG* count) = 0;
  // The data object of a channel of a record (one reference), addressed by the high half of the
  // channel address, the record index and the channel index.
  virtual HRESULT GetChannelData(DWORD addressKind, ULONG record, ULONG channel,
                                 IUnknown** data) = 0;
};

// A channel data object's event source.
struct IChannelEventSource : IUnknown {
  // A new event enumerator (one reference) from `start`; flags and limit are the host's.
  virtual HRESULT CreateEventEnum(DWORD flags, LONG start, LONG limit, DWORD reserved,
                                  IEnumEventEx** result) = 0;
  // The channel's tick ratio {numerator, denominator, offset}; E_NOTIMPL leaves {1, 1, 0}.
  virtual HRESULT GetTickRatio(LONGLONG* numerator, LONGLONG* denominator, double* offset) = 0;
};

inline constexpr IID IID_IRecordData = {
    0x6A1C0101, 0x3B2D, 0x4E11, {0x9A, 0x10, 0x52, 0x45, 0x43, 0x44, 0x00, 0x01}};
inline constexpr IID IID_IChannelEventSource = {
    0x6A1C0102, 0x3B2D, 0x4E11, {0x9A, 0x10, 0x52, 0x45, 0x43, 0x44, 0x00, 0x02}};

// ---- the merged iterator ------------------------------------------------------------------------

struct MergedEventIterator {
  IRecordData* recordData = nullptr;  // not counted
  std::uint32_t recordIndex = 0;
  std::uint64_t sourceKey = 0;
  std::int32_t startTick = 0;
  std::int32_t tickLimit = 0x7FFFFFFF;
  IUnknown* comment = nullptr;
  std::vector<std::unique_ptr<QorEvent::ConstEventIterBase>> iterators;  // sources 1..n
  IUnknown* commentSource = nullptr;                                     // source 0
  std::vector<std::shared_ptr<std::vector<std::uint8_t>>> pending;       // by source index
  std::uint32_t chosenSource = 0;
  std::vector<std::uint32_t> keys;  // low 32 bits of the source key, one per iterator
};

void InitMergedEventIterator(MergedEventIterator& it, std::uint64_t sourceKey,
                             IRecordData* recordData, std::uint32_t recordIndex,
                             std::int32_t startTick);
// S_OK with the next event in a new buffer, S_FALSE when no source has an event left, E_FAIL when
// events are pending but none lies below 0x7FFFFFFF.
HRESULT MergedEventIteratorNext(MergedEventIterator& it,
                                std::shared_ptr<std::vector<std::uint8_t>>& event);
void DestroyMergedEventIterator(MergedEventIterator& it);
