// cardyx_data.cpp — feeding, extents, summaries, exclusions and gates of the results model.
#include "analysis/cardyx_data.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <exception>
#include <new>
#include <vector>

#include "analysis/loop_parameters.h"
#include "hostclient/runtime_ids.h"

namespace Cardyx {

void ParameterSummary::Add(double value) {
  if (!std::isfinite(value)) return;
  if (value > maximum) maximum = value;
  if (value < minimum) minimum = value;
  total += value;
  ++count;
  mean = total / count;
}

CardyxData::CardyxData(ResultsHost* host, const SettingsSource* settings)
    : host_(host), settings_(settings), tangentRSquared_(InvalidNumber()), first_(host), second_(host) {
  ResetExtents();
}

CardyxData::CardyxData(const CardyxData& other)
    : ITrellDataChildData(),
      host_(other.host_),
      settings_(other.settings_),
      reader_(other.reader_),
      readerRecord_(other.readerRecord_),
      readerInterval_(other.readerInterval_),
      readerOpen_(other.readerOpen_),
      eventSize_(other.eventSize_),
      tangentPressures_(other.tangentPressures_),
      tangentVolumes_(other.tangentVolumes_),
      tangentKeys_(other.tangentKeys_),
      tangentSamples_(other.tangentSamples_),
      tangentCoefficients_(other.tangentCoefficients_),
      tangentRSquared_(other.tangentRSquared_),
      tangentActive_(other.tangentActive_),
      tangentFitDone_(other.tangentFitDone_),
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
      derivedSummaries_(other.derivedSummaries_),
      pvaBuilder_(other.pvaBuilder_) {
  if (reader_) reader_->AddRef();
}

CardyxData::~CardyxData() {
  if (reader_) reader_->Release();
}

HRESULT CardyxData::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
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
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG CardyxData::AddRef() { return ++refs_; }

ULONG CardyxData::Release() {
  const ULONG n = --refs_;
  if (n == 0) delete this;
  return n;
}

HRESULT CardyxData::GetLoopIndex(LONG record, LONG tick, LONG* loopIndex) {
  if (!loopIndex) return E_POINTER;
  *loopIndex = -1;
  if (!first_.Stats()) return S_FALSE;
  try {
    const std::int32_t event = first_.EventIndexAt(record, tick);
    *loopIndex = event < 0 ? -1 : first_.LoopIndexOfEvent(event);
  } catch (const std::exception&) {
    *loopIndex = -1;
  }
  return *loopIndex < 0 ? S_FALSE : S_OK;
}

HRESULT CardyxData::GetDataTypeId(DWORD* typeId) {
  if (!typeId) return E_POINTER;
  *typeId = GetCardyxDocumentTypeId();
  return S_OK;
}

HRESULT CardyxData::Clone(IUnknown*, ITrellDataChildData** copy) {
  if (!copy) return E_POINTER;
  try {
    auto* clone = new CardyxData(*this);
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
  summaries_.clear();
  ResetTangentCache();
}

void CardyxData::ResetTangentCache() {
  tangentFitDone_ = false;
  tangentPressures_.clear();
  tangentVolumes_.clear();
  tangentKeys_.clear();
  tangentSamples_.clear();
  tangentCoefficients_.clear();
  tangentRSquared_ = InvalidNumber();
}

void CardyxData::ResetExtents() {
  extents_ = ParameterExtents{};
  saline_ = SalineExtents{};
  salineValid_ = false;
}

bool CardyxData::StartLoopEventReader(CalcType type, std::int32_t record, std::int32_t startTick) {
  readerRecord_ = record;
  readerInterval_ = host_ ? host_->SampleInterval(record) : 0.0;
  ReleaseLoopEventReader();
  if (!host_) return false;
  reader_ = host_->OpenEvents(type, record, startTick);
  if (!reader_) return false;
  LONG size = 0;
  reader_->GetEventSize(&size);
  eventSize_ = size;
  readerOpen_ = true;
  return true;
}

void CardyxData::ReleaseLoopEventReader() {
  if (reader_) reader_->Release();
  reader_ = nullptr;
  readerOpen_ = false;
}

std::int32_t CardyxData::ReadNewLoopEvents(std::int32_t endTick) {
  if (!reader_ || eventSize_ < static_cast<std::int32_t>(sizeof(CardyxEvent))) return 0;
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(eventSize_));
  std::int32_t read = 0;
  for (;;) {
    LONG count = 0, next = 0;
    reader_->Next(eventSize_, endTick, buffer.data(), &count, &next);
    if (count <= 0) break;
    CardyxEvent event;
    std::memcpy(&event, buffer.data(), sizeof event);
    if (event.status != kLoopStatusClosing) {
      WidenExtents(event);
      UpdateSummariesWithLoop(event);
    }
    first_.AddLoopToStats(readerRecord_, event);
    second_.AddLoopToStats(readerRecord_, event);
    ++read;
  }
  return read;
}

namespace {
void Widen(float& maximum, double value) {
  const float v = static_cast<float>(value);
  if (v > maximum) maximum = v;
}
void Narrow(float& minimum, double value) {
  const float v = static_cast<float>(value);
  if (v < minimum) minimum = v;
}
}  // namespace

void CardyxData::WidenExtents(const CardyxEvent& e) {
  Widen(extents_.pmaxMax, e.pmax);
  Narrow(extents_.pminMin, e.pmin);
  Widen(extents_.vmaxMax, e.vmax);
  Narrow(extents_.vminMin, e.vmin);
  Widen(extents_.swMax, e.sw);
  Narrow(extents_.swMin, e.sw);
  Widen(extents_.edvMax, e.ved);
  Narrow(extents_.edvMin, e.ved);
  Widen(extents_.dpdtMaxMax, e.dpdtMax);
  Narrow(extents_.dpdtMaxMin, e.dpdtMax);
  Widen(extents_.esvMax, e.ves);
  Narrow(extents_.esvMin, e.ves);
  if (e.status == kLoopStatusComputed) Widen(extents_.esvMaxComputed, e.ves);
  Widen(extents_.espMax, e.pes);
  Narrow(extents_.espMin, e.pes);
}

UnitsConversion CardyxData::Conversion(std::int32_t channel) const {
  if (!host_) return {};
  return host_->GetChannelUnitsConversion(channel).value_or(UnitsConversion{});
}

double CardyxData::ChannelPrefixFactor(std::int32_t channel) const {
  if (!host_) return 1.0;
  const auto c = host_->GetChannelUnitsConversion(channel);
  return c ? (c->offset + 1.0) * c->scale : 1.0;
}

double CardyxData::PressureFactor() const {
  return ChannelPrefixFactor(Setting(kModelSetup, kSettingPressureChannel));
}

double CardyxData::VolumeFactor() const {
  return ChannelPrefixFactor(Setting(kModelSetup, kSettingVolumeChannel, 1));
}

void CardyxData::UpdateSummariesWithLoop(const CardyxEvent& event) {
  if (summaries_.empty()) return;
  const double pf = PressureFactor(), vf = VolumeFactor();
  for (auto& [parameter, summary] : summaries_)
    summary.Add(LoopParameterValue(event, parameter, pf, vf));
}

void CardyxData::InstallPvaCalculation() {
  intersectionValid_ = false;
  ResetTangentCache();
  derivedSummaries_.clear();
  const std::u16string text = pvaBuilder_ ? pvaBuilder_(*this) : std::u16string{};
  if (host_ && first_.LoopType().Registered() && pvaBuilder_)
    host_->InstallCalculationText(first_.PvaType(), text);
  extents_.pvaMax = -FLT_MAX;
  extents_.pvaMin = FLT_MAX;
  const std::int32_t events = first_.EventCount();
  for (std::int32_t e = 0; e < events; ++e) {
    PVAEvent pva;
    if (!first_.GetPvaByEventIndex(e, pva) || !std::isfinite(pva.pva)) continue;
    Widen(extents_.pvaMax, pva.pva);
    Narrow(extents_.pvaMin, pva.pva);
  }
}

void CardyxData::SetLoopState(std::int32_t loopIndex, std::int32_t state) {
  if (loopIndex < 0 || loopIndex >= first_.LoopCount()) return;
  CardyxEvent loop;
  const std::int32_t current = first_.GetLoop(loopIndex, loop) ? loop.status : 3;
  if (current == state) return;
  first_.SetEventState(first_.LoopIndexToEventIndex(loopIndex), state);
  if (host_) host_->SetSettingsModified();
}

void CardyxData::GetExcludedLoops(std::set<std::int32_t>& loops) {
  loops.clear();
  const std::int32_t n = first_.LoopCount();
  for (std::int32_t i = 0; i < n; ++i)
    if (first_.GetLoopState(first_.LoopIndexToEventIndex(i)) == kLoopStateExcluded) loops.insert(i);
}

void CardyxData::SetExcludedLoops(const std::set<std::int32_t>& loops) {
  const std::int32_t n = first_.LoopCount();
  for (std::int32_t i = 0; i < n; ++i)
    SetLoopState(i, loops.count(i) ? kLoopStateExcluded : kLoopStateNone);
}

bool CardyxData::IsTangentEspvrActive() {
  if (settings_ && settings_->GetBool(kModelSetup, kSettingGuidedWorkflow)) {
    if (Setting(kModelWorkflowView, kSettingWorkflowStep) != kAnalysisStep ||
        Setting(kModelAnalysisStep, kSettingAnalysisType) != 1)
      return false;
  }
  tangentActive_ = Setting(kModelLoopView, kSettingEspvrType) == kEspvrTangent;
  if (tangentActive_ && !tangentFitDone_) {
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
  const std::int32_t included =
      stats->TotalEvents() - static_cast<std::int32_t>(stats->States().size());
  const bool exponential = Setting(kModelLoopView, kSettingEdpvrType) != kEdpvrLinear;
  return included >= (exponential ? 3 : 2);
}

bool CardyxData::GetParameterSummary(int parameter, double& minimum, double& maximum, double& mean,
                                     std::int32_t& count) {
  auto it = summaries_.find(parameter);
  if (it == summaries_.end()) {
    ParameterSummary summary;
    const double pf = PressureFactor(), vf = VolumeFactor();
    const bool tangent = (parameter == kParamVes || parameter == kParamPes || parameter == kParamEa) &&
                         !IsOnlineAnalysis() && UseTangentEsPoints();
    const std::int32_t n = first_.LoopCount();
    for (std::int32_t i = 0; i < n; ++i) {
      CardyxEvent loop;
      std::int32_t record = 0;
      if (!first_.GetLoop(i, loop, &record) || loop.status == kLoopStatusExcluded) continue;
      if (!tangent) {
        summary.Add(LoopParameterValue(loop, parameter, pf, vf));
        continue;
      }
      float v = 0, p = 0;
      if (GetTangentEsPoint(record, loop.firstSample, v, p) < 0) continue;
      const double sv = loop.status == kLoopStatusClosing ? NAN : loop.sv;
      if (parameter == kParamVes)
        summary.Add(v * vf);
      else if (parameter == kParamPes)
        summary.Add(p * pf);
      else
        summary.Add(p / sv * pf / vf);
    }
    it = summaries_.emplace(parameter, summary).first;
  }
  minimum = it->second.minimum;
  maximum = it->second.maximum;
  mean = it->second.mean;
  count = it->second.count;
  return true;
}

bool CardyxData::GetDerivedParameterSummary(int parameter, double& minimum, double& maximum,
                                            double& mean, std::int32_t& count) {
  auto it = derivedSummaries_.find(parameter);
  if (it == derivedSummaries_.end()) {
    ParameterSummary summary;
    const double pf = PressureFactor(), vf = VolumeFactor();
    const std::int32_t n = first_.LoopCount();
    for (std::int32_t i = 0; i < n; ++i) {
      PVAEvent pva;
      CardyxEvent loop;
      if (!first_.GetPva(i, pva)) continue;
      if (!first_.GetLoop(i, loop) || loop.status == kLoopStatusExcluded) continue;
      summary.Add(IsPvaParameter(parameter) ? PvaParameterValue(pva, parameter, pf, vf) : NAN);
    }
    it = derivedSummaries_.emplace(parameter, summary).first;
  }
  minimum = it->second.minimum;
  maximum = it->second.maximum;
  mean = it->second.mean;
  count = it->second.count;
  return true;
}

}  // namespace Cardyx
