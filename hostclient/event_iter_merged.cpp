// event_iter_merged.cpp — opening the event channels of a record and merging them by tick.
#include "hostclient/event_iter_merged.h"

#include <cmath>
#include <cstring>

namespace {

// Tests the double stored 8 bytes into the event: infinities and NaNs are exactly the values whose
// exponent bits are all ones.
bool ValueIsFinite(const void* event) {
  std::uint64_t bits;
  std::memcpy(&bits, static_cast<const std::uint8_t*>(event) + 8, sizeof bits);
  return (bits & 0x7FF0000000000000ull) != 0x7FF0000000000000ull;
}

std::int32_t TickOf(const std::uint8_t* event) {
  std::int32_t tick;
  std::memcpy(&tick, event, sizeof tick);
  return tick;
}

// Opens the buffered iterator of one channel, or null.
std::unique_ptr<QorEvent::ConstEventIterBase> OpenChannel(MergedEventIterator& it,
                                                          ULONGLONG address) {
  IUnknown* data = nullptr;
  if (FAILED(it.recordData->GetChannelData(static_cast<DWORD>(address >> 32), it.recordIndex,
                                           static_cast<ULONG>(address & 0xFFFFFFFFu), &data)) ||
      !data) {
    return nullptr;
  }
  IChannelEventSource* source = nullptr;
  data->QueryInterface(IID_IChannelEventSource, reinterpret_cast<void**>(&source));
  data->Release();
  if (!source) return nullptr;
  LONGLONG num = 1, den = 1;
  double offset = 0.0;
  // A failed call or a zero denominator falls back to the identity mapping, overwriting whatever
  // the call had already stored.
  if (FAILED(source->GetTickRatio(&num, &den, &offset)) || den == 0) {
    num = den = 1;
    offset = 0.0;
  }
  std::int32_t start = it.startTick;
  const double f = static_cast<double>(num) / static_cast<double>(den);
  const double g = start * f + offset;
  // When the start tick falls between two whole channel positions, the enumerator starts later.
  // With ratio 1/2, offset 0 and start 5, g is 2.5, the next whole position is 3, and 3 / 0.5 + 1
  // gives 7. A zero ratio is excluded because it is the divisor. Only this local start moves;
  // FillPending still compares against it.startTick.
  if (f != 0 && g != std::floor(g)) {
    start = static_cast<std::int32_t>(std::trunc((std::floor(g) + 1 - offset) / f + 1));
  }
  IEnumEventEx* events = nullptr;
  source->CreateEventEnum(0x80000000u, start, 0x7FFFFFFF, 0, &events);
  source->Release();
  if (!events) return nullptr;
  auto iter = std::make_unique<QorEvent::ConstEventIterBase>(events);
  events->Release();
  LONG p = 0;
  iter->Source()->GetPosition(&p);
  iter->SeekTo(p);
  return iter;
}

// Tops up the empty slots only, so an event that lost an earlier comparison keeps waiting.
// Iterator i feeds slot i + 1 because slot 0 belongs to the comment source.
void FillPending(MergedEventIterator& it) {
  for (std::size_t i = 0; i < it.iterators.size(); ++i) {
    auto& slot = it.pending[i + 1];
    if (slot) continue;
    QorEvent::ConstEventIterBase& iter = *it.iterators[i];
    const std::int32_t size = iter.EventSize();
    if (size < static_cast<std::int32_t>(sizeof(QorEventBase))) continue;
    iter.SetTickLimit(it.tickLimit);
    for (const void* e = iter.Current(); e; e = iter.Step() ? iter.Peek() : nullptr) {
      const auto* bytes = static_cast<const std::uint8_t*>(e);
      if (!ValueIsFinite(e) || TickOf(bytes) < it.startTick) continue;
      slot = std::make_shared<std::vector<std::uint8_t>>(bytes, bytes + size);
      // Moves past the copied event, so the next refill of this slot begins with the one after it.
      iter.Step();
      break;
    }
  }
}

}  // namespace

void InitMergedEventIterator(MergedEventIterator& it, std::uint64_t sourceKey,
                             IRecordData* recordData, std::uint32_t recordIndex,
                             std::int32_t startTick) {
  // Drops the state of an earlier use first. The fields set next must be in place before
  // OpenChannel runs, as it reads the record, its index and the start tick from the iterator.
  DestroyMergedEventIterator(it);
  it.recordData = recordData;
  it.recordIndex = recordIndex;
  it.sourceKey = sourceKey;
  it.startTick = startTick;
  it.tickLimit = 0x7FFFFFFF;
  if (recordData) {
    ULONG count = 0;
    for (ULONG index = 0;; ++index) {
      RecordPropertyEntry entry{};
      // Compared with S_OK because the end of the list is reported as S_FALSE, which FAILED would
      // not catch.
      if (recordData->EnumPropertyEntry(sourceKey, index, &entry, &count) != S_OK) break;
      if (entry.kind != kEventChannelEntryKind) continue;
      if (auto iter = OpenChannel(it, entry.channelAddress)) {
        // Source numbers count opened channels, not list entries: if the second of three channels
        // fails to open, the third becomes source 2.
        it.iterators.push_back(std::move(iter));
        it.keys.push_back(static_cast<std::uint32_t>(sourceKey & 0xFFFFFFFFu));
      }
    }
  }
  it.pending.assign(it.iterators.size() + 1, nullptr);
}

HRESULT MergedEventIteratorNext(MergedEventIterator& it,
                                std::shared_ptr<std::vector<std::uint8_t>>& event) {
  event.reset();
  if (it.pending.size() != it.iterators.size() + 1) it.pending.resize(it.iterators.size() + 1);
  FillPending(it);
  std::int32_t best = 0x7FFFFFFF;
  std::size_t chosen = it.pending.size();
  bool any = false;
  for (std::size_t i = 0; i < it.pending.size(); ++i) {
    if (!it.pending[i]) continue;
    any = true;
    const std::int32_t tick = TickOf(it.pending[i]->data());
    // With ticks 40, 25 and 25 in slots 1 to 3, slot 2 is chosen. An event at 0x7FFFFFFF never
    // passes this test, so it stays pending and leads to E_FAIL once it is all that remains.
    if (tick < best) {
      best = tick;
      chosen = i;
    }
  }
  if (!any) return S_FALSE;
  if (chosen == it.pending.size()) return E_FAIL;
  event = std::make_shared<std::vector<std::uint8_t>>(*it.pending[chosen]);
  it.chosenSource = static_cast<std::uint32_t>(chosen);
  it.pending[chosen].reset();
  return S_OK;
}

void DestroyMergedEventIterator(MergedEventIterator& it) {
  it.keys.clear();
  it.pending.clear();
  it.iterators.clear();
  if (it.commentSource) it.commentSource->Release();
  it.commentSource = nullptr;
  if (it.comment) it.comment->Release();
  it.comment = nullptr;
}
