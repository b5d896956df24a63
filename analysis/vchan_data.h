// vchan_data.h — Cardyx::VChanData, the results model's connection to its internal calculated
// channels in the host.
//
// The connection registers four host calculation types — "cardyx" (loop events of the loop
// analyzer), "pva" (PVA events), "pvvolumewithoutvp" (calibrated volume without parallel volume,
// sampled) and "pveventwithoutvp" (loop events over that volume) — or the same names with the
// suffix "_echo"; it installs and removes their formulas, marks the analysed channel, and reads
// the events back with read-ahead: each reader keeps the host enumerator of one record and the
// place in that record of the event at its cursor. A read by either index space (loop or event)
// goes on from there: a read inside the buffered block of 8 events moves the cursor, a read
// further on passes over the events in between inside the host's enumerator, and only a read
// behind the block (or in another record) opens the record again. Reading the loops of a record
// in any increasing order, in either index space or both in turn, costs time linear in them.
// It also keeps the loop statistics (EventStats) that give every loop its stable index.
//
// Reads answer false for an unregistered type, missing statistics, a failed open, an empty
// record or an index beyond the data; a negative index always fails. Loop reads overwrite the
// status with 1 for a loop the user excluded (the host's events carry only 0 or 2).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analysis/event_stats.h"
#include "analysis/loop_event.h"
#include "analysis/pva_event.h"
#include "analysis/results_host.h"
#include "hostclient/event_iter.h"

namespace Cardyx {

class VChanDataInit {
 public:
  VChanDataInit() = default;
  virtual ~VChanDataInit() = default;

 protected:
  enum class IndexSpace { kLoop, kEvent };
  struct Reader {
    QorEvent::ConstEventIterBase iter;
    std::int32_t record = -2;    // the record of the open enumerator
    std::int32_t position = -2;  // the place in that record of the event at the cursor
    // The event read before the cursor last moved, and its place: a read of the event just
    // before the buffered block (the loop after its following event) needs no reopening.
    std::vector<std::uint8_t> kept;
    std::int32_t keptPosition = -2;
    void Invalidate();
  };
  std::unique_ptr<EventStatsBase> stats_;
  Reader loopReader_;
  Reader pvaReader_;
  Reader withoutVpReader_;
};

class VChanData final : public VChanDataInit {
 public:
  // The host may be null (a connection that reads nothing). It is not owned.
  explicit VChanData(ResultsHost* host);
  // The host, the four types and the installed flag; no statistics and no readers.
  VChanData(const VChanData& other);
  VChanData& operator=(const VChanData&) = delete;

  // Registers the four types (with "_echo" appended when echo is set) unless the loop type is
  // already registered; right after the loop type, sets its properties (0xFFFF, "Cardyx").
  void RegisterCalcTypes(bool echo);
  // Unregisters the four types (the ids stay stored).
  void UnregisterCalcTypes();
  // Installs the analyzer text on the loop type; when that succeeds, the non-empty volume and
  // event texts on their types. Sets the installed flag in any case.
  bool InstallAnalysisCalculations(const std::u16string& analyzer, const std::u16string& volume,
                                   const std::u16string& event);
  // False when nothing is installed; otherwise removes the channel's analysed-channel mark (when
  // the host reports one), the four calculations, clears the flag and Clear().
  bool RemoveAnalysisCalculations(std::int32_t channel);
  // Moves the analysed-channel mark from oldChannel (unless -1) to newChannel (when flag is set
  // and the loop type is registered).
  void RetagAnalysisChannel(std::int32_t newChannel, std::int32_t oldChannel, bool flag);
  // Deletes the statistics and releases the readers.
  void Clear();
  // Counts an event of a record (statistics created on first use).
  void AddLoopToStats(std::int32_t record, const CardyxEvent& event);

  bool GetLoop(std::int32_t loopIndex, CardyxEvent& out, std::int32_t* record = nullptr);
  bool GetLoopByEventIndex(std::int32_t eventIndex, CardyxEvent& out,
                           std::int32_t* record = nullptr);
  bool GetPva(std::int32_t loopIndex, PVAEvent& out);
  bool GetPvaByEventIndex(std::int32_t eventIndex, PVAEvent& out);
  bool GetLoopWithoutVp(std::int32_t loopIndex, CardyxEvent& out);
  // The event computed without parallel volume at an event index, status 1 when the loop event
  // of that index is excluded.
  bool GetLoopWithoutVpByEventIndex(std::int32_t eventIndex, CardyxEvent& out);
  // Global event index of the loop event of `record` that starts at `tick`; -1 when none. Reads
  // through the loop reader: from its place when that lies in the record at or before the tick,
  // else from the record's first event, up to the first event at or past the tick. Asking for
  // the events of a record in increasing tick order costs one pass over them.
  std::int32_t EventIndexAt(std::int32_t record, std::int32_t tick);
  // 0 none, 1 excluded, 2 invalid; 3 for index -1 (0 without statistics).
  std::int32_t GetLoopState(std::int32_t eventIndex) const;
  void SetEventState(std::int32_t eventIndex, std::int32_t state);

  // Least-squares line of PVA (y) against getter(loop event) (x) over the events of status 0;
  // points with a NaN or infinite value are left out. False, with NaN outputs, for fewer than 2
  // points, all x equal or a result that is not finite; a constant PVA gives the level line
  // with r² NaN (LineSums::FitRelation).
  bool FitPvaAgainst(const std::function<double(const CardyxEvent&)>& getter, double& intercept,
                     double& slope, double& rSquared);

  const EventStats* Stats() const { return static_cast<const EventStats*>(stats_.get()); }
  std::int32_t LoopCount() const { return Stats() ? Stats()->TotalLoops() : 0; }
  std::int32_t EventCount() const { return Stats() ? Stats()->TotalEvents() : 0; }
  std::int32_t LoopIndexToEventIndex(std::int32_t loopIndex) const;
  std::int32_t LoopIndexOfEvent(std::int32_t eventIndex) const;

  ResultsHost* Host() const { return host_; }
  CalcType LoopType() const { return loopType_; }
  CalcType PvaType() const { return pvaType_; }
  CalcType VolumeWithoutVpType() const { return volumeType_; }
  CalcType EventWithoutVpType() const { return eventType_; }
  bool Installed() const { return installed_; }

 private:
  bool ReadIndex(Reader& reader, CalcType type, IndexSpace space, std::int32_t index, void* out,
                 std::size_t size, std::int32_t* record);

  ResultsHost* host_;
  CalcType loopType_, pvaType_, volumeType_, eventType_;
  bool installed_ = false;
};

}  // namespace Cardyx
