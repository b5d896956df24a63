// cardyx_data.cpp — the results model's COM face, its feeding, summaries, exclusions and gates.
#include "analysis/cardyx_data.h"

#include <cmath>
#include <exception>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "analysis/line_fit.h"
#include "analysis/loop_exclusions.h"
#include "analysis/loop_parameters.h"
#include "analysis/results_export.h"
#include "foundation/xqor.h"
#include "hostclient/results_interfaces.h"
#include "hostclient/runtime_ids.h"

namespace Cardyx {

// Keeps the analysis results of one document up to date as loop events arrive, and answers the
// host and the views from caches filled on first request. Events flow from the feed through
// ReadNewLoopEvents into the extents, the summaries already cached and the statistics of both
// connections. The tangent ESPVR may be fitted on a worker thread, whose result reaches tangent_
// only through JoinTangentFit, so code that reads or resets tangent_ must join first.
// InstallPvaCalculation drops what depends on the relations before it builds the PVA formula, and
// a changed exclusion empties the summaries.
CardyxData::CardyxData(ResultsHost* host, const SettingsReader* settings)
    : host_(host), settings_(settings), first_(host), second_(host) {
  ResetExtents();
}

// The comma expression joins a running fit before tangent_ is copied, so the copy takes the
// finished outcome and not the stale cache. The join may throw again what the fit threw, and then
// no copy is made. refs_ is not copied: the new object starts at 0.
CardyxData::CardyxData(const CardyxData& other)
    : ITrellDataChildData(),
      host_(other.host_),
      settings_(other.settings_),
      feed_(other.feed_),
      tangent_((other.JoinTangentFit(), other.tangent_)),
      tangentActive_(other.tangentActive_),
      extents_(other.extents_),
      saline_(other.saline_),
      intersectionVolume_(other.intersectionVolume_),
      intersectionPressure_(other.intersectionPressure_),
      intersectionValid_(other.intersectionValid_),
      salineValid_(other.salineValid_),
      displayLimit_(other.displayLimit_),
      first_(other.first_),
      second_(other.second_),
      summaries_(other.summaries_),
      pvaBuilder_(other.pvaBuilder_) {}

// A tangent ESPVR fit on a thread of its own: the segments cut there as the document thread reads
// the loops' samples (TangentSegmentReader), then fitted.
struct CardyxData::TangentFitJob {
  // Shared by the two threads during the fit: the document thread fills it through Read while Fit
  // cuts segments from it.
  TangentSegmentReader reader;
  // The fit writes here and not into the model's tangent_, so the model's cache needs no lock;
  // JoinTangentFit moves it over once the thread has ended.
  TangentEspvrCache cache;
  std::exception_ptr failure;  // what the fit threw (memory), thrown again where it is joined
  // Runs Fit on this very object by reference, so the job must stay at its address and be joined
  // before it is destroyed.
  std::thread thread;
  void Fit() {
    try {
      TangentSegments segments;
      // When the cut does not succeed, an empty cache marked failed becomes the job's outcome.
      if (!reader.Cut(segments)) {
        cache.Reset();
        cache.MarkFailed();
        return;
      }
      // These three values are dropped; the line reaches the model inside cache.
      double intercept, slope, rSquared;
      FitTangentSegments(std::move(segments), cache, intercept, slope, rSquared);
    } catch (...) {
      // An exception leaving a thread's function would end the process through std::terminate, so
      // it is kept for the joining thread.
      failure = std::current_exception();
    }
  }
};

// Destroying a joinable std::thread calls std::terminate, hence the join. JoinTangentFit is not
// used because it can throw, which a destructor must not do; a kept failure is dropped here.
CardyxData::~CardyxData() {
  if (tangentJob_ && tangentJob_->thread.joinable()) tangentJob_->thread.join();
}

void CardyxData::JoinTangentFit() const {
  if (!tangentJob_) return;
  // Taking the job out of the member first leaves tangentJob_ null even when the next lines throw.
  // A failure is thus reported once, tangent_ stays as it was, and a later request can fit again.
  const std::unique_ptr<TangentFitJob> job = std::move(tangentJob_);
  if (job->thread.joinable()) job->thread.join();
  // Read only after the join, which makes the worker's writes to failure and cache visible here.
  if (job->failure) std::rethrow_exception(job->failure);
  tangent_ = std::move(job->cache);
}

bool CardyxData::EndSystolicVolumesSpread() {
  LineSums sums;
  for (const LoopPoint& point : ComputedLoopPoints(first_, true))
    sums.Add(static_cast<float>(point.volume), static_cast<float>(point.pressure));
  // Corners at (20, 80) and (20, 95), for example, stand one above the other at one volume and
  // give no slope, so no tangent line is tried.
  return sums.SpreadX();
}

void CardyxData::StartTangentEspvrFit() {
  if (tangentJob_) return;  // being fitted
  JoinTangentFit();
  if (tangent_.Done()) return;
  ResetTangentCache();
  // Nothing to fit yet: the cache is left reset and not marked failed, unlike the case below where
  // loops exist but determine no line.
  if (!host_ || !first_.Stats() || first_.LoopCount() == 0) return;
  if (!EndSystolicVolumesSpread()) {
    tangent_.MarkFailed();
    return;
  }
  // The settings and the sample interval are read on the calling thread; the worker gets at the
  // model only through what the reader holds.
  const std::int32_t pressureChannel = Setting(kModelSetup, kSettingPressureChannel);
  const std::int32_t volumeChannel = Setting(kModelSetup, kSettingVolumeChannel);
  const double sampleInterval = feed_.SampleInterval();
  auto job = std::make_unique<TangentFitJob>();
  // The lambda refers to the heap object, not to the unique_ptr, so moving job into tangentJob_ at
  // the end leaves the running thread's reference valid.
  TangentFitJob& fit = *job;
  bool threaded = true;
  try {
    // Started before Read, so that segments can be cut while later samples are still being read.
    fit.thread = std::thread([&fit] { fit.Fit(); });
  } catch (const std::system_error&) {
    threaded = false;  // no thread to be had: cut and fitted here
  }
  bool read = false;
  try {
    read = fit.reader.Read(*host_, first_, pressureChannel, volumeChannel, sampleInterval);
  } catch (...) {
    // Without this join the unwinding would destroy job with a joinable thread and end the
    // process.
    if (fit.thread.joinable()) fit.thread.join();  // told by the reader: it stops
    throw;
  }
  // Without a thread the fit runs here, after Read has returned; its outcome still goes through
  // tangentJob_ and the next join.
  if (!threaded) fit.Fit();
  if (!read) {
    // The read did not succeed, so job and whatever it fitted are discarded on return; the thread
    // must have ended by then.
    if (fit.thread.joinable()) fit.thread.join();
    tangent_.MarkFailed();
    return;
  }
  tangentJob_ = std::move(job);
}

// Not a poll: it waits for a running fit, and may throw what that fit threw.
bool CardyxData::TangentFitDone() const {
  JoinTangentFit();
  return tangent_.Done();
}

HRESULT CardyxData::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  // IUnknown is answered through the ITrellDataChildData base each time, as COM identity needs one
  // same IUnknown pointer per object. The casts matter because the two interface bases lie at
  // different addresses in the object.
  if (iid == IID_IUnknown || iid == IID_ITrellDataChildData) {
    *object = static_cast<ITrellDataChildData*>(this);
    AddRef();
    return S_OK;
  }
  if (iid == IID_ILoopOrdinalSource) {
    *object = static_cast<ILoopOrdinalSource*>(this);
    AddRef();
    return S_OK;
  }
  if (iid == IID_ICardyxResultsExport) {
    // A tear-off that reads this model (and holds a reference on it).
    *object = static_cast<ICardyxResultsExport*>(MakeResultsExport(*this));
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG CardyxData::AddRef() { return ++refs_; }

ULONG CardyxData::Release() {
  // The count is kept in a local because refs_ is gone after the delete. With the atomic decrement
  // exactly one caller sees 0.
  const ULONG n = --refs_;
  if (n == 0) delete this;
  return n;
}

HRESULT CardyxData::GetLoopIndex(LONG record, LONG tick, LONG* loopIndex) {
  if (!loopIndex) return E_POINTER;
  *loopIndex = -1;
  if (!first_.Stats()) return S_FALSE;
  try {
    // Two steps: the event that matches the record and tick, then its position among the loops. An
    // exception on the way is answered like a missing loop, with -1 and S_FALSE.
    const std::int32_t event = first_.EventIndexAt(record, tick);
    *loopIndex = event < 0 ? -1 : first_.LoopIndexOfEvent(event);
  } catch (const std::exception&) {
    *loopIndex = -1;
  }
  return *loopIndex < 0 ? S_FALSE : S_OK;
}

HRESULT CardyxData::GetDataTypeId(DWORD* typeId) {
  if (!typeId) return E_POINTER;
  try {
    *typeId = GetCardyxDocumentTypeId();
  } catch (const XQor&) {
    *typeId = 0;
    return E_FAIL;  // no id registry: no type
  }
  return S_OK;
}

HRESULT CardyxData::Clone(IUnknown*, ITrellDataChildData** copy) {
  if (!copy) return E_POINTER;
  try {
    auto* clone = new CardyxData(*this);
    // The copy starts at 0 references; this one belongs to the caller.
    clone->AddRef();
    *copy = clone;
    return S_OK;
  } catch (const std::bad_alloc&) {
    *copy = nullptr;
    return E_OUTOFMEMORY;
  }
}

void CardyxData::RegisterInternalChannels() {
  first_.RegisterCalcTypes(false);
  second_.RegisterCalcTypes(true);
}

void CardyxData::UnregisterInternalChannels() {
  first_.UnregisterCalcTypes();
  second_.UnregisterCalcTypes();
}

bool CardyxData::RemoveAnalysisCalculations(std::int32_t channel) {
  first_.RemoveAnalysisCalculations(channel);
  return second_.RemoveAnalysisCalculations(channel);
}

void CardyxData::RetagAnalysisChannel(std::int32_t newChannel, std::int32_t oldChannel, bool flag) {
  first_.RetagAnalysisChannel(newChannel, oldChannel, flag);
  second_.RetagAnalysisChannel(newChannel, oldChannel, flag);
}

std::int32_t CardyxData::Setting(int model, int id, std::int32_t fallback) const {
  return settings_ ? settings_->GetInt(model, id, fallback) : fallback;
}

void CardyxData::BeginAnalysis() {
  first_.Clear();
  second_.Clear();
  ResetExtents();
  // With no entries left, UpdateSummariesWithLoop has nothing to widen until a summary is asked
  // for again.
  summaries_.loop.clear();
  ResetTangentCache();
}

// The join comes first: a job left running would otherwise be moved over the emptied cache later
// and bring back the old line.
void CardyxData::ResetTangentCache() {
  JoinTangentFit();
  tangent_.Reset();
}

// Fits on the calling thread unless a fit begun earlier, joined here, has already settled the
// outcome; then the cached line is returned.
bool CardyxData::FitTangentEspvr(double& intercept, double& slope, double& rSquared) {
  JoinTangentFit();
  if (tangent_.Done()) return tangent_.Line(intercept, slope, rSquared);
  ResetTangentCache();
  intercept = slope = rSquared = InvalidNumber();
  if (!host_ || !first_.Stats() || first_.LoopCount() == 0) return false;
  if (!EndSystolicVolumesSpread()) {
    tangent_.MarkFailed();
    return false;
  }
  return FitTangentEspvrToLoops(*host_, first_, Setting(kModelSetup, kSettingPressureChannel),
                                Setting(kModelSetup, kSettingVolumeChannel), feed_.SampleInterval(),
                                tangent_, intercept, slope, rSquared);
}

std::int32_t CardyxData::GetTangentEsPoint(std::int32_t record, std::int32_t firstSample,
                                           float& volume, float& pressure) {
  volume = pressure = 0;
  JoinTangentFit();
  // The fit is run for its effect on the cache, from which the point is looked up; the line's own
  // values are not needed.
  if (!tangent_.Done()) {
    double i, s, r;
    FitTangentEspvr(i, s, r);
  }
  return tangent_.Point(record, firstSample, volume, pressure);
}

void CardyxData::ResetExtents() {
  extents_ = ParameterExtents{};
  saline_ = SalineExtents{};
  salineValid_ = false;
}

bool CardyxData::StartLoopEventReader(CalcType type, std::int32_t record, std::int32_t startTick) {
  return feed_.Start(host_, type, record, startTick);
}

void CardyxData::ReleaseLoopEventReader() { feed_.Release(); }

std::int32_t CardyxData::ReadNewLoopEvents(std::int32_t endTick) {
  return feed_.Read(endTick, [this](const CardyxEvent& event) {
    // A closing event still goes into both statistics below, but its values touch neither extents
    // nor summaries.
    if (event.status != kLoopStatusClosing) {
      WidenExtents(extents_, event);
      UpdateSummariesWithLoop(event);
    }
    first_.AddLoopToStats(feed_.Record(), event);
    second_.AddLoopToStats(feed_.Record(), event);
  });
}

UnitsConversion CardyxData::Conversion(std::int32_t channel) const {
  if (!host_) return {};
  return host_->GetChannelUnitsConversion(channel).value_or(UnitsConversion{});
}

double CardyxData::ChannelPrefixFactor(std::int32_t channel) const {
  if (!host_) return 1.0;
  const auto c = host_->GetChannelUnitsConversion(channel);
  // This is the display value of 1 base unit: offset 0 and scale 1000 give 1000.
  return c ? (c->offset + 1.0) * c->scale : 1.0;
}

double CardyxData::PressureFactor() const {
  return ChannelPrefixFactor(Setting(kModelSetup, kSettingPressureChannel));
}

double CardyxData::VolumeFactor() const {
  return ChannelPrefixFactor(Setting(kModelSetup, kSettingVolumeChannel, 1));
}

void CardyxData::UpdateSummariesWithLoop(const CardyxEvent& event) {
  // Only parameters already asked for are kept current. One without an entry is computed over the
  // first connection's statistics when it is first requested, so it misses nothing by being
  // skipped here.
  if (summaries_.loop.empty()) return;
  const double pf = PressureFactor(), vf = VolumeFactor();
  for (auto& [parameter, summary] : summaries_.loop)
    summary.Add(LoopParameterValue(event, parameter, pf, vf));
}

// While online, Ves, Pes and Ea are summarised without the tangent points (see
// GetParameterSummary), so the cached summaries cannot be carried over.
void CardyxData::RefreshAfterSampling() {
  summaries_.loop.clear();
  saline_ = SalineExtents{};
  salineValid_ = false;
  InstallPvaCalculation();
}

void CardyxData::InstallPvaCalculation() {
  // The resets must come before the builder runs: it receives this model and could otherwise read
  // an intersection or a line of the earlier loops.
  intersectionValid_ = false;
  ResetTangentCache();
  summaries_.derived.clear();
  // Ves, Pes and Ea are taken at the tangent end-systolic points while those are in use: a new
  // fit (or another ESPVR type or choice of points) makes them stale.
  for (const int parameter : {kParamVes, kParamPes, kParamEa}) summaries_.loop.erase(parameter);
  // The loops are complete (their exclusions handed over): their tangent ESPVR is fitted on its
  // own thread while the PVA below is computed.
  if (fitRelationsAhead_) StartTangentEspvrFit();
  // The builder runs whenever one is set, even if the text is then not installed for want of a
  // host or a registered loop type.
  const std::u16string text = pvaBuilder_ ? pvaBuilder_(*this) : std::u16string{};
  if (host_ && first_.LoopType().Registered() && pvaBuilder_)
    host_->InstallCalculationText(first_.PvaType(), text);
  // The range starts inverted so that the first finite PVA can set both ends; with none it stays
  // inverted, minimum above maximum.
  extents_.pvaMax = -FLT_MAX;
  extents_.pvaMin = FLT_MAX;
  const std::int32_t events = first_.EventCount();
  for (std::int32_t e = 0; e < events; ++e) {
    PVAEvent pva;
    // Events without a PVA and values that are NaN or infinite are left out, as they would spoil
    // the range.
    if (!first_.GetPvaByEventIndex(e, pva) || !std::isfinite(pva.pva)) continue;
    WidenRange(extents_.pvaMin, extents_.pvaMax, pva.pva);
  }
}

void CardyxData::SetLoopState(std::int32_t loopIndex, std::int32_t state) {
  // The qualified name reaches the free function; unqualified, the call would find this method.
  // When it reports no change, the caches stay and the host's settings are not marked modified.
  if (!Cardyx::SetLoopState(first_, loopIndex, state)) return;
  // The summaries are taken over the included loops: a loop in or out makes them stale.
  summaries_.loop.clear();
  summaries_.derived.clear();
  if (host_) host_->SetSettingsModified();
}

void CardyxData::GetExcludedLoops(std::set<std::int32_t>& loops) {
  Cardyx::GetExcludedLoops(first_, loops);
}

// The set is the whole selection, not an addition: a loop missing from it is set back to no state.
// With 4 loops and {1, 7}, loop 1 is excluded, loops 0, 2 and 3 are cleared, and 7 is ignored.
void CardyxData::SetExcludedLoops(const std::set<std::int32_t>& loops) {
  const std::int32_t n = first_.LoopCount();
  for (std::int32_t i = 0; i < n; ++i)
    SetLoopState(i, loops.count(i) ? kLoopStateExcluded : kLoopStateNone);
}

bool CardyxData::IsTangentEspvrActive() {
  // In the guided workflow the tangent ESPVR counts only in the analysis step with analysis type
  // 1, whatever the loop view has chosen.
  if (settings_ && settings_->GetBool(kModelSetup, kSettingGuidedWorkflow)) {
    if (Setting(kModelWorkflowView, kSettingWorkflowStep) != kAnalysisStep ||
        Setting(kModelAnalysisStep, kSettingAnalysisType) != 1)
      return false;
  }
  tangentActive_ = Setting(kModelLoopView, kSettingEspvrType) == kEspvrTangent;
  JoinTangentFit();
  // Asking the gate may run the whole fit, so that the points are ready for the caller. The answer
  // tells that the type is chosen, not that the fit found a line.
  if (tangentActive_ && !tangent_.Done()) {
    double intercept, slope, r2;
    FitTangentEspvr(intercept, slope, r2);
  }
  return tangentActive_;
}

bool CardyxData::UseTangentEsPoints() {
  return IsTangentEspvrActive() && Setting(kModelLoopView, kSettingEndSystolicPoints) == 1;
}

bool CardyxData::IsOnlineAnalysis() const {
  return settings_ && settings_->GetBool(kModelSetup, kSettingOnlineMode) && host_ &&
         host_->IsSampling();
}

bool CardyxData::HasEnoughLoopsForRegressions() const {
  const EventStats* stats = first_.Stats();
  if (!stats) return false;
  // Each entry in States() is counted as a loop left out, so an included loop must have none. Of 5
  // events with 3 entries, 2 remain: enough for a linear EDPVR, too few for the exponential one,
  // which needs 3.
  const std::int32_t included =
      stats->TotalEvents() - static_cast<std::int32_t>(stats->States().size());
  const bool exponential = Setting(kModelLoopView, kSettingEdpvrType) != kEdpvrLinear;
  return included >= (exponential ? 3 : 2);
}

namespace {
// Returns true even for a summary over no loops, so callers must look at count before using the
// values.
bool Answer(const ParameterSummary& summary, double& minimum, double& maximum, double& mean,
            std::int32_t& count) {
  minimum = summary.minimum;
  maximum = summary.maximum;
  mean = summary.mean;
  count = summary.count;
  return true;
}
}  // namespace

bool CardyxData::GetParameterSummary(int parameter, double& minimum, double& maximum, double& mean,
                                     std::int32_t& count) {
  auto it = summaries_.loop.find(parameter);
  if (it == summaries_.loop.end()) {
    const double pf = PressureFactor(), vf = VolumeFactor();
    // The order of the tests matters: UseTangentEsPoints may start a fit, so it is asked only for
    // these three parameters and not while sampling.
    const bool tangent =
        (parameter == kParamVes || parameter == kParamPes || parameter == kParamEa) &&
        !IsOnlineAnalysis() && UseTangentEsPoints();
    // Lives only for the summary call below, which gets its address; other parameters get a null
    // pointer and use no tangent points.
    const TangentPointLookup lookup = [this](std::int32_t record, std::int32_t firstSample,
                                             float& v, float& p) {
      return GetTangentEsPoint(record, firstSample, v, p);
    };
    it = summaries_.loop
             .emplace(parameter, SummarizeLoopParameter(first_, parameter, pf, vf,
                                                        tangent ? &lookup : nullptr))
             .first;
  }
  return Answer(it->second, minimum, maximum, mean, count);
}

bool CardyxData::GetDerivedParameterSummary(int parameter, double& minimum, double& maximum,
                                            double& mean, std::int32_t& count) {
  // Unlike the loop summaries, these are not widened by new events; an entry stays until
  // InstallPvaCalculation or a changed loop state clears it.
  auto it = summaries_.derived.find(parameter);
  if (it == summaries_.derived.end()) {
    const double pf = PressureFactor(), vf = VolumeFactor();
    it = summaries_.derived.emplace(parameter, SummarizePvaParameter(first_, parameter, pf, vf))
             .first;
  }
  return Answer(it->second, minimum, maximum, mean, count);
}

}  // namespace Cardyx
