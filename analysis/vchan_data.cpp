// vchan_data.cpp — registration, installation and buffered reading of the internal channels.
#include "analysis/vchan_data.h"

#include <algorithm>
#include <cstring>

#include "analysis/line_fit.h"

namespace Cardyx {

// Connects the results model to its calculated channels: types are registered first, then formulas
// installed on them, and AddLoopToStats builds the statistics without which no read succeeds. The
// public getters go through ReadIndex, which asks the statistics for the record and place of an
// index and fetches the event through one of three readers, one per event type. Exclusion by the
// user lives only in the statistics and is laid over the status after the read. Clear drops
// statistics and readers together.
void VChanDataInit::Reader::Invalidate() {
  iter.SetSource(nullptr);
  iter.EmptyBuffer();
  record = -2;
  position = -2;
  keptPosition = -2;
}

VChanData::VChanData(ResultsHost* host) : host_(host) { Clear(); }

VChanData::VChanData(const VChanData& other)
    : VChanDataInit(),
      host_(other.host_),
      loopType_(other.loopType_),
      pvaType_(other.pvaType_),
      volumeType_(other.volumeType_),
      eventType_(other.eventType_),
      installed_(other.installed_) {}

void VChanData::RegisterCalcTypes(bool echo) {
  // The loop type stands for all four: once it is registered, a further call does nothing, even
  // with a different echo setting.
  if (!host_ || loopType_.Registered()) return;
  const std::u16string suffix = echo ? u"_echo" : u"";
  loopType_.id = host_->RegisterCalcType(u"cardyx" + suffix);
  if (loopType_.Registered()) host_->SetCalcTypeProperties(loopType_.id, 0xFFFF, u"Cardyx");
  pvaType_.id = host_->RegisterCalcType(u"pva" + suffix);
  volumeType_.id = host_->RegisterCalcType(u"pvvolumewithoutvp" + suffix);
  eventType_.id = host_->RegisterCalcType(u"pveventwithoutvp" + suffix);
}

void VChanData::UnregisterCalcTypes() {
  if (!host_) return;
  for (const CalcType* t : {&loopType_, &pvaType_, &volumeType_, &eventType_})
    if (t->Registered()) host_->UnregisterCalcType(t->id);
}

bool VChanData::InstallAnalysisCalculations(const std::u16string& analyzer,
                                            const std::u16string& volume,
                                            const std::u16string& event) {
  // Set before any check, so that RemoveAnalysisCalculations also cleans up after an installation
  // that failed or got only part of the way.
  installed_ = true;
  if (!host_ || !loopType_.Registered()) return false;
  if (!host_->InstallCalculationText(loopType_, analyzer)) return false;
  // The results of these two are not passed on; a true return speaks for the analyzer text alone.
  if (!volume.empty()) host_->InstallCalculationText(volumeType_, volume);
  if (!event.empty()) host_->InstallCalculationText(eventType_, event);
  return true;
}

bool VChanData::RemoveAnalysisCalculations(std::int32_t channel) {
  if (!installed_) return false;
  if (host_) {
    if (host_->HasAnalysedChannelMark(channel, loopType_))
      host_->RemoveAnalysedChannelMark(channel);
    for (const CalcType* t : {&loopType_, &volumeType_, &eventType_, &pvaType_})
      if (t->Registered()) host_->RemoveCalculation(*t);
  }
  installed_ = false;
  Clear();
  return true;
}

void VChanData::RetagAnalysisChannel(std::int32_t newChannel, std::int32_t oldChannel, bool flag) {
  if (!host_) return;
  // The old mark goes before the new one is set, so passing the same channel twice with the flag
  // on leaves it marked. A mark belonging to another type is not touched.
  if (oldChannel != -1 && host_->HasAnalysedChannelMark(oldChannel, loopType_))
    host_->RemoveAnalysedChannelMark(oldChannel);
  if (flag && loopType_.Registered()) host_->SetAnalysedChannelMark(newChannel, loopType_);
}

void VChanData::Clear() {
  // Readers recognise their open enumerator by record number alone, so they must not outlive the
  // statistics: new ones may use the same number for different data.
  stats_.reset();
  loopReader_.Invalidate();
  pvaReader_.Invalidate();
  withoutVpReader_.Invalidate();
}

void VChanData::AddLoopToStats(std::int32_t record, const CardyxEvent& event) {
  if (!stats_) stats_ = std::make_unique<EventStats>();
  // The base pointer is filled only here, and with an EventStats, which is what makes this and the
  // other downcasts valid.
  static_cast<EventStats*>(stats_.get())->AddEvent(record, event.status);
}

std::int32_t VChanData::LoopIndexToEventIndex(std::int32_t loopIndex) const {
  return Stats() ? Stats()->LoopIndexToEventIndex(loopIndex) : -1;
}

std::int32_t VChanData::LoopIndexOfEvent(std::int32_t eventIndex) const {
  return Stats() ? Stats()->LoopIndexOfEvent(eventIndex) : -1;
}

std::int32_t VChanData::GetLoopState(std::int32_t eventIndex) const {
  if (eventIndex == -1) return 3;
  return Stats() ? Stats()->GetEventState(eventIndex) : kLoopStateNone;
}

void VChanData::SetEventState(std::int32_t eventIndex, std::int32_t state) {
  if (stats_) static_cast<EventStats*>(stats_.get())->SetEventState(eventIndex, state);
}

// Tries the cheapest way first: the kept copy, then the open enumerator, then opening the record
// again. Once the reader has been moved, a failure invalidates it, so the next read starts from a
// fresh enumerator and not from an unknown place.
bool VChanData::ReadIndex(Reader& reader, CalcType type, IndexSpace space, std::int32_t index,
                          void* out, std::size_t size, std::int32_t* record) {
  const EventStats* stats = Stats();
  if (!stats || !host_ || index < 0 || !type.Registered()) return false;
  const auto place =
      space == IndexSpace::kLoop ? stats->RecordOfLoop(index) : stats->RecordOfEvent(index);
  if (!place) return false;
  // Written before the event is fetched, so it may be set even when the read then fails.
  if (record) *record = place->record;

  const std::int32_t p = place->position;
  if (reader.iter.Source() && reader.record == place->record && p == reader.keptPosition &&
      reader.kept.size() >= size) {
    std::memcpy(out, reader.kept.data(), size);
    return true;
  }
  bool placed = false;
  if (reader.iter.Source() && reader.record == place->record && reader.iter.HasBufferedEvent()) {
    // The open enumerator serves every event from the first one buffered on.
    const std::int32_t blockFirst =
        reader.position - static_cast<std::int32_t>(reader.iter.CursorIndex());
    // With position 10 at cursor index 2 and 8 events buffered, the block covers 8 to 15. A read
    // of 12 moves the cursor to index 4; a read of 20 keeps event 15 and advances by 5; a read of
    // 5 opens the record again.
    const std::int32_t blockEnd = blockFirst + static_cast<std::int32_t>(reader.iter.Count());
    if (p >= blockEnd) {
      // Leaving the block: its last event stays at hand (read after the event that follows it,
      // as a loop after its following event).
      reader.iter.MoveCursorTo(reader.iter.Count() - 1);
      // Advance below counts from this position, so it has to follow the cursor to the last
      // buffered event.
      reader.position = blockEnd - 1;
      const auto* last = static_cast<const std::uint8_t*>(reader.iter.Peek());
      reader.kept.assign(last, last + std::max(reader.iter.EventSize(), 0));
      reader.keptPosition = reader.position;
    }
    if (p >= blockFirst) {
      const bool moved = p < blockEnd
                             ? reader.iter.MoveCursorTo(static_cast<std::uint32_t>(p - blockFirst))
                             : reader.iter.Advance(static_cast<std::uint32_t>(p - reader.position));
      if (!moved) {
        reader.Invalidate();
        return false;
      }
      placed = true;
    }
  }
  if (!placed) {
    reader.Invalidate();
    IEnumEventEx* source = host_->OpenEvents(type, place->record, 0);
    if (!source) return false;
    reader.iter.SetSource(source);
    source->Release();  // the iterator holds its own reference
    reader.record = place->record;
    if (!reader.iter.Current() || (p > 0 && !reader.iter.Advance(static_cast<std::uint32_t>(p)))) {
      reader.Invalidate();
      return false;
    }
  }
  reader.position = p;
  const void* current = reader.iter.Peek();
  // An event shorter than the caller's structure is refused, as the copy would run past its end.
  if (!current || reader.iter.EventSize() < static_cast<std::int32_t>(size)) {
    reader.Invalidate();
    return false;
  }
  std::memcpy(out, current, size);
  return true;
}

bool VChanData::GetLoop(std::int32_t loopIndex, CardyxEvent& out, std::int32_t* record) {
  if (!ReadIndex(loopReader_, loopType_, IndexSpace::kLoop, loopIndex, &out, sizeof out, record))
    return false;
  // States are stored by event index, so the loop index is translated first.
  if (GetLoopState(LoopIndexToEventIndex(loopIndex)) == kLoopStateExcluded)
    out.status = kLoopStatusExcluded;
  return true;
}

bool VChanData::GetLoopByEventIndex(std::int32_t eventIndex, CardyxEvent& out,
                                    std::int32_t* record) {
  if (!ReadIndex(loopReader_, loopType_, IndexSpace::kEvent, eventIndex, &out, sizeof out, record))
    return false;
  if (GetLoopState(eventIndex) == kLoopStateExcluded) out.status = kLoopStatusExcluded;
  return true;
}

bool VChanData::GetPva(std::int32_t loopIndex, PVAEvent& out) {
  // No exclusion is applied here: the PVA of an excluded loop is returned like any other.
  return ReadIndex(pvaReader_, pvaType_, IndexSpace::kLoop, loopIndex, &out, sizeof out, nullptr);
}

bool VChanData::GetPvaByEventIndex(std::int32_t eventIndex, PVAEvent& out) {
  return ReadIndex(pvaReader_, pvaType_, IndexSpace::kEvent, eventIndex, &out, sizeof out, nullptr);
}

bool VChanData::GetLoopWithoutVp(std::int32_t loopIndex, CardyxEvent& out) {
  if (!ReadIndex(withoutVpReader_, eventType_, IndexSpace::kLoop, loopIndex, &out, sizeof out,
                 nullptr))
    return false;
  CardyxEvent scratch;
  // This also moves the loop reader. If the loop event can't be read, the status stays as the
  // event carried it.
  if (GetLoop(loopIndex, scratch) && scratch.status == kLoopStatusExcluded)
    out.status = kLoopStatusExcluded;
  return true;
}

bool VChanData::GetLoopWithoutVpByEventIndex(std::int32_t eventIndex, CardyxEvent& out) {
  if (!ReadIndex(withoutVpReader_, eventType_, IndexSpace::kEvent, eventIndex, &out, sizeof out,
                 nullptr))
    return false;
  if (GetLoopState(eventIndex) == kLoopStateExcluded) out.status = kLoopStatusExcluded;
  return true;
}

std::int32_t VChanData::EventIndexAt(std::int32_t record, std::int32_t tick) {
  const EventStats* stats = Stats();
  if (!stats || !host_ || !loopType_.Registered() || record < 0 ||
      static_cast<std::size_t>(record) >= stats->Records().size())
    return -1;
  const EventStats::RecordStats& rs = stats->Records()[static_cast<std::size_t>(record)];
  // The events of a record come in tick order. The search goes on from the loop reader's place
  // when that lies in this record at or before the tick (the loops of a stretch asked for in
  // order, as a trace labels them, cost one pass), otherwise from the record's first event.
  std::int32_t k = 0;
  if (loopReader_.iter.Source() && loopReader_.record == record &&
      loopReader_.iter.HasBufferedEvent() && loopReader_.position > 0 &&
      loopReader_.position < rs.events && loopReader_.iter.CurrentTick() <= tick)
    k = loopReader_.position;
  for (; k < rs.events; ++k) {
    // Only the common event header is read, which is enough for the tick.
    QorEventBase event{};
    if (!ReadIndex(loopReader_, loopType_, IndexSpace::kEvent, rs.firstEventIndex + k, &event,
                   sizeof event, nullptr))
      return -1;
    // With firstEventIndex 40 and ticks 100, 220 and 340, tick 220 gives 41, while tick 300 stops
    // at 340 and gives -1.
    if (event.tick == tick) return rs.firstEventIndex + k;
    if (event.tick > tick) return -1;
  }
  return -1;
}

bool VChanData::FitPvaAgainst(const std::function<double(const CardyxEvent&)>& getter,
                              double& intercept, double& slope, double& rSquared) {
  LineSums sums;
  const std::int32_t events = EventCount();
  for (std::int32_t e = 0; e < events; ++e) {
    CardyxEvent loop;
    PVAEvent pva;
    // Excluded and invalid loops drop out here, before the getter sees them. Loop and PVA have
    // separate readers, so alternating between them keeps both moving forward.
    if (!GetLoopByEventIndex(e, loop) || loop.status != kLoopStatusComputed) continue;
    if (!GetPvaByEventIndex(e, pva)) continue;
    sums.Add(getter(loop), pva.pva);
  }
  LineFit fit;
  const bool ok = sums.FitRelation(fit);
  intercept = fit.intercept;
  slope = fit.slope;
  rSquared = fit.rSquared;
  return ok;
}

}  // namespace Cardyx
