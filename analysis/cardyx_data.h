// cardyx_data.h — Cardyx::CardyxData, the per-document model of the analysis results.
//
// The loop analyzer runs inside the host's formula engine and writes its loop events into the
// module's internal calculated channels; this model reaches them through two channel
// connections (VChanData: the loop, PVA and without-Vp types, and their "_echo" twins). It is the
// COM face (the document's child data) over its parts, and adds the settings that choose among
// them:
//  - the loop feed (loop_feed.h) and what it keeps from the loops: the extents of their
//    parameters and cached per-parameter summaries (loop_summaries.h);
//  - the user's exclusions, in the first connection's statistics (loop_exclusions.h);
//  - the pressure–volume relations over the loops' corner points (pv_relations.h: ESPVR linear,
//    quadratic, perpendicular; EDPVR linear and exponential), the tangent ESPVR and its cache
//    (tangent_espvr.h), and here their intersection, the saline line and PVA against ESP;
//  - the gates that decide whether the tangent ESPVR is used and whether the analysis is online.
// Units: pressures and volumes are those of the channels' base units unless an operation says
// "display units", where display = (value + offset) x scale with the channel's units conversion.
// A relation that cannot be fitted (too few points, degenerate sums, a minimiser failure, a
// result that is not finite) returns false and leaves its outputs NaN.
#pragma once
#include <atomic>
#include <cfloat>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "analysis/loop_feed.h"
#include "analysis/loop_summaries.h"
#include "analysis/pv_relations.h"
#include "analysis/results_host.h"
#include "analysis/settings_source.h"
#include "analysis/tangent_espvr.h"
#include "analysis/vchan_data.h"
#include "hostclient/trell_data_child.h"
#include "hostclient/view_interfaces.h"

namespace Cardyx {

// A position in the recording {sample, record}; {0x7FFFFFFF, 0x7FFFFFFF} is unset.
struct LoopPosition {
  std::int32_t sample = 0x7FFFFFFF;
  std::int32_t record = 0x7FFFFFFF;
};

// The model is the document's child data in the host (ITrellDataChildData): it starts with a
// reference count of 0, the creator takes the first reference and the last Release deletes it
// (a model that is never handed out by reference may also live on the stack or in a member).
// It also answers the loop-ordinal query of the event labels (ILoopOrdinalSource).
class CardyxData final : public ITrellDataChildData, public ILoopOrdinalSource {
 public:
  // host and settings are not owned and must outlive the model (null host: nothing is read).
  CardyxData(ResultsHost* host, const SettingsReader* settings);
  // A copy for the host's copy of the recording: the same extents, caches, flags and summaries;
  // the connections keep their host, types and installed flag but no statistics or readers.
  CardyxData(const CardyxData& other);
  CardyxData& operator=(const CardyxData&) = delete;
  virtual ~CardyxData();

  // --- ITrellDataChildData
  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;
  // The module's document data type id (GetCardyxDocumentTypeId).
  HRESULT GetDataTypeId(DWORD* typeId) override;
  // A copy (see the copy constructor) with one reference in *copy.
  HRESULT Clone(IUnknown* newDataDocument, ITrellDataChildData** copy) override;
  HRESULT Reserved1() override { return E_NOTIMPL; }
  HRESULT Reserved2() override { return E_NOTIMPL; }
  HRESULT Reserved3() override { return E_NOTIMPL; }

  // --- ILoopOrdinalSource
  // The loop index (0-based over all records) of the first connection's loop event of `record`
  // that starts at `tick`. S_FALSE and -1 when there are no statistics or no such loop event;
  // E_POINTER for a null out pointer.
  HRESULT GetLoopIndex(LONG record, LONG tick, LONG* loopIndex) override;

  // --- connections
  // Registers the first connection's types and the second's "_echo" types (once in each life).
  void RegisterInternalChannels();
  void UnregisterInternalChannels();
  bool RemoveAnalysisCalculations(std::int32_t channel);
  void RetagAnalysisChannel(std::int32_t newChannel, std::int32_t oldChannel, bool flag);
  VChanData& First() { return first_; }
  VChanData& Second() { return second_; }

  // --- feeding the model
  // The start of an analysis run: both connections cleared, extents reset, parameter summaries
  // emptied, the tangent cache reset.
  void BeginAnalysis();
  // Opens the loop event reader of a record from startTick (events of `type`). False when the
  // host gives no enumerator.
  bool StartLoopEventReader(CalcType type, std::int32_t record, std::int32_t startTick);
  // Reads every event the reader has before endTick: events of status other than 2 widen the
  // extents and the summaries; every event goes into both connections' statistics. Returns the
  // number read (0 without a reader).
  std::int32_t ReadNewLoopEvents(std::int32_t endTick);
  void ReleaseLoopEventReader();
  bool ReaderOpen() const { return feed_.Open(); }
  void ResetExtents();
  // Builds the PVA formula (through the builder, when one is set), installs it on the "pva"
  // type when the loop type is registered, and recomputes the PVA extents. Resets the
  // intersection, the tangent cache and the derived summaries first.
  void InstallPvaCalculation();
  using PvaFormulaBuilder = std::function<std::u16string(CardyxData&)>;
  void SetPvaFormulaBuilder(PvaFormulaBuilder builder) { pvaBuilder_ = std::move(builder); }
  // Sampling has ended (or online mode was switched off): what was withheld or frozen while
  // online is brought up to date over the loops read — the PVA calculation installed again (the
  // tangent fit, the intersection and the PVA summaries with it), every parameter summary and
  // the saline extents dropped to be computed afresh.
  void RefreshAfterSampling();
  // The unit text of a loop parameter (1 to 31) in the channels' display units, as the document
  // names it ("mmHg*uL" for SW); set by the document while it lives, empty without one (an
  // unprefixed or unitless parameter's text may be empty too). The exports label their columns
  // and coefficients with it.
  using ParameterUnitNamer = std::function<std::u16string(int parameter)>;
  void SetParameterUnitNamer(ParameterUnitNamer namer) { unitNamer_ = std::move(namer); }
  std::u16string ParameterUnitText(int parameter) const {
    return unitNamer_ ? unitNamer_(parameter) : std::u16string();
  }

  // --- exclusions (loop indices of the first connection)
  // A state that changes empties the parameter summaries (computed again over the loops then
  // included) and marks the host's settings modified.
  void SetLoopState(std::int32_t loopIndex, std::int32_t state);
  void GetExcludedLoops(std::set<std::int32_t>& loops);
  void SetExcludedLoops(const std::set<std::int32_t>& loops);

  // --- gates
  bool IsTangentEspvrActive();
  bool UseTangentEsPoints();
  bool IsOnlineAnalysis() const;
  bool HasEnoughLoopsForRegressions() const;

  // --- summaries (min, max, mean, count over the included loops; display units)
  bool GetParameterSummary(int parameter, double& minimum, double& maximum, double& mean,
                           std::int32_t& count);
  // PVA (26), PE (27), CE (28) from the PVA events (PvaParameterValue); a loop without a PVA
  // counts for none of them.
  bool GetDerivedParameterSummary(int parameter, double& minimum, double& maximum, double& mean,
                                  std::int32_t& count);

  // --- pressure–volume relations over the included loops (status 0)
  bool FitEspvrLinear(double& intercept, double& slope, double& rSquared);
  // Orthogonal regression; r is the correlation coefficient (not squared).
  bool FitEspvrPerpendicular(double& intercept, double& slope, double& r);
  // P = c[0] + c[1]·V + c[2]·V²; at least 3 points; the r² request fails with exactly 3.
  bool FitEspvrQuadratic(bool rawUnits, std::vector<double>& coefficients,
                         double* rSquared = nullptr);
  bool FitEdpvrLinear(double& intercept, double& slope, double& rSquared);
  // P = A·exp(k·V); fails when the best A is negative.
  bool FitEdpvrExponential(bool rawUnits, double& a, double& k, double* rSquared = nullptr);
  // FitExponentialRelation of the given points, through the same kept outcome as
  // FitEdpvrExponential (points equal bit for bit to the last ones are not fitted again).
  bool FitExponentialOfPoints(std::span<const double> x, std::span<const double> y, double& a,
                              double& k, double* rSquared);
  // Relations a caller has just fitted (in raw units) with the loop-view types, so that the
  // intersection need not fit them again: the ESPVR line (linear, tangent or perpendicular) and
  // the exponential EDPVR, or the exponential EDPVR's failure (the same points fail again).
  struct FittedRelations {
    std::int32_t espvrType = -1;  // of the line in espvr; -1: none
    double espvr[2] = {0, 0};     // intercept, slope
    bool edpvrExponential = false;
    double edpvr[2] = {0, 0};  // A, k
    bool edpvrExponentialFailed = false;
  };
  // The ESPVR and EDPVR of the loop-view settings meet at (volume, pressure); cached until the
  // next InstallPvaCalculation.
  bool IntersectEspvrEdpvr(double& pressure, double& volume,
                           const FittedRelations* fitted = nullptr);
  bool IntersectionValid() const { return intersectionValid_; }
  // Ves (y) against Ved (x) of the events computed without parallel volume.
  bool FitSalineLine(double& intercept, double& slope, double& rSquared);
  // PVA (y) against Pes (x, or the tangent end-systolic pressure); false unless the intersection
  // is valid.
  bool FitPvaVsEsp(double& intercept, double& slope, double& rSquared);

  // --- tangent ESPVR (one line touching the end-systolic corner of every included loop)
  // No line (false, as a failed fit) when the included loops' end-systolic volumes do not spread
  // (LineSums, the points as the linear ESPVR takes them): corners at one volume, one above
  // another or together, determine no line across the loops, as they determine no linear ESPVR.
  bool FitTangentEspvr(double& intercept, double& slope, double& rSquared);
  // The tangent end-systolic point of the loop of `record` starting at firstSample: its absolute
  // sample index, volume and pressure; -1 (outputs 0) when the loop has none.
  std::int32_t GetTangentEsPoint(std::int32_t record, std::int32_t firstSample, float& volume,
                                 float& pressure);
  void ResetTangentCache();
  bool TangentFitDone() const;
  // Begins fitting the tangent ESPVR unless it is fitted: its segments are read now, the line is
  // fitted on a thread of its own while the caller goes on; whatever reads the tangent ESPVR
  // waits for that fit (the same outcome as fitting it there).
  void StartTangentEspvrFit();
  // Whether InstallPvaCalculation begins the tangent ESPVR's fit (StartTangentEspvrFit) before
  // it computes the PVA, for a caller that will read the relations (off by default: a document
  // whose relations nobody reads leaves the fit until something asks for the line).
  void SetFitRelationsAhead(bool ahead) { fitRelationsAhead_ = ahead; }

  // --- state read by the views
  const ParameterExtents& Extents() const { return extents_; }
  // What the model reads its settings and host data through (either may be null).
  const SettingsReader* Settings() const { return settings_; }
  ResultsHost* Host() const { return host_; }
  SalineExtents& Saline() { return saline_; }
  bool SalineExtentsValid() const { return salineValid_; }
  void SetSalineExtentsValid(bool valid) { salineValid_ = valid; }
  LoopPosition DisplayLimit() const { return displayLimit_; }
  void SetDisplayLimit(LoopPosition limit) { displayLimit_ = limit; }
  double ReaderSampleInterval() const { return feed_.SampleInterval(); }

  // Prefix factor of a channel: (offset + 1) x scale of its units conversion, 1 without one.
  double ChannelPrefixFactor(std::int32_t channel) const;
  double PressureFactor() const;
  double VolumeFactor() const;

 private:
  std::int32_t Setting(int model, int id, std::int32_t fallback = 0) const;
  UnitsConversion Conversion(std::int32_t channel) const;
  void UpdateSummariesWithLoop(const CardyxEvent& event);
  // Whether the included loops' end-systolic volumes spread (the tangent ESPVR's gate).
  bool EndSystolicVolumesSpread();
  // (x, y) of the included loops with finite values, as doubles; display units unless raw.
  void CollectPoints(bool endSystolic, bool rawUnits, std::vector<double>& x,
                     std::vector<double>& y);

  std::atomic<ULONG> refs_{0};
  ResultsHost* host_;
  const SettingsReader* settings_;
  LoopEventFeed feed_;
  // The fit begun by StartTangentEspvrFit, taken into tangent_ by JoinTangentFit before anything
  // reads or changes tangent_ (the job may end on a const call: both are mutable).
  struct TangentFitJob;
  void JoinTangentFit() const;
  mutable std::unique_ptr<TangentFitJob> tangentJob_;
  mutable TangentEspvrCache tangent_;
  bool tangentActive_ = false;
  bool fitRelationsAhead_ = false;

  ParameterExtents extents_;
  SalineExtents saline_;
  double intersectionVolume_ = 0.0, intersectionPressure_ = 0.0;
  bool intersectionValid_ = false;
  bool salineValid_ = false;
  LoopPosition displayLimit_;
  VChanData first_;
  VChanData second_;
  ParameterSummaryCache summaries_;
  PvaFormulaBuilder pvaBuilder_;
  // The last exponential EDPVR fit with its points (not copied: a copy fits afresh).
  ExponentialRelationFit edpvrExponential_;
  ParameterUnitNamer unitNamer_;  // not copied: it names the units of one document
};

}  // namespace Cardyx
