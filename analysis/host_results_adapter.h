// host_results_adapter.h — Cardyx::HostResultsAdapter, the results model's host
// (ResultsHost) over the host's data document (hostclient/recording_interfaces.h).
//
// Every operation forwards to the data document's faces: the data-type registry (types by name,
// value and display name set through the type's key text), the calculation manager (formula
// texts installed on types, removed through their holders), the property lists (the
// analysed-channel mark is the entry {{type id, 0xC0000000}, 0x801D0001, 0} under the channel's
// key {channel, 0xC0000000}), the event enumerators by type and record, the sample readers, the
// online data source's sampling state, the unit conversions, the modified mark and the host's
// derivative filter. The host reports a conversion as display = scale x raw + offset; the
// results model's form is display = (raw + offset') x scale, so offset' = offset / scale (a
// conversion of scale 0 has no such form and is reported as none).
// A failed host call gives the "nothing" answer of ResultsHost (kNotRegistered, false, null,
// none). Runs on the host's user-interface thread.
#pragma once
#include "analysis/results_host.h"
#include "hostclient/recording_interfaces.h"

namespace Cardyx {

class HostResultsAdapter final : public ResultsHost {
 public:
  // Holds a reference to the data document (null: every call answers "nothing").
  explicit HostResultsAdapter(ITrellDataDocument* dataDocument);
  ~HostResultsAdapter() override;
  HostResultsAdapter(const HostResultsAdapter&) = delete;
  HostResultsAdapter& operator=(const HostResultsAdapter&) = delete;

  // The block whose unit conversions GetChannelUnitsConversion reports (the analysed block: the
  // block of the analysis-region start once an analysis exists); 0 until set.
  void SetAnalysedBlock(std::int32_t block) { analysedBlock_ = block; }

  std::int32_t RegisterCalcType(const std::u16string& name) override;
  void SetCalcTypeProperties(std::int32_t typeId, std::int32_t value,
                             const std::u16string& displayName) override;
  void UnregisterCalcType(std::int32_t typeId) override;
  bool InstallCalculationText(CalcType type, const std::u16string& formula) override;
  void RemoveCalculation(CalcType type) override;
  bool HasAnalysedChannelMark(std::int32_t channel, CalcType type) override;
  void RemoveAnalysedChannelMark(std::int32_t channel) override;
  void SetAnalysedChannelMark(std::int32_t channel, CalcType type) override;
  IEnumEventEx* OpenEvents(CalcType type, std::int32_t record, std::int32_t startTick) override;
  IEnumFloatEx* OpenSamples(std::int32_t channel, std::int32_t record,
                            std::int32_t startTick) override;
  double SampleInterval(std::int32_t record) override;
  std::int32_t RecordLength(std::int32_t record) override;
  bool IsSampling() override;
  std::optional<UnitsConversion> GetChannelUnitsConversion(std::int32_t channel) override;
  UnitsConversion StoredToBase(std::int32_t channel) override;
  void SetSettingsModified() override;
  std::shared_ptr<ExtLib::DerivativeFilter> CreateDerivativeFilter() override;

 private:
  template <class T>
  T* Face(REFIID iid) const;  // one reference, or null
  ITrellDataDocument* document_;
  std::int32_t analysedBlock_ = 0;
};

}  // namespace Cardyx
