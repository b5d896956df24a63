// plot_series.cpp — series, extents and table cells read from the results model.
#include "analysis/plot_series.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "analysis/loop_parameters.h"
#include "analysis/pva_event.h"
#include "hostclient/nearly_equal.h"

namespace Cardyx {

namespace {

// Turns the loops held by the results model into float point lists for plotting and into table
// cells. A series request empties x_ and y_, walks the loops, appends one x and one y per usable
// loop, and ends in Hand, which passes out pointers into those buffers. A loop trace instead sizes
// the buffers first and has ReadRaw fill them with samples from the host. The table side keeps its
// own state: BuildTableColumns must run before cells or headers are requested, and again after a
// change of the settings it reads, because both look up columns_ by position.
constexpr int kSettingSelectedLoop = 58;  // model 1
// The largest int32, so an unread loop compares as later than any display limit with a smaller
// record number. EndPoints relies on this.
constexpr std::int32_t kUnreadRecord = 0x7FFFFFFF;

// Whether {sample, record} lies at or beyond the display limit, in recording order: a later
// record, or the limit's record from the limit's sample on.
bool AtOrBeyond(const LoopPosition& limit, std::int32_t record, std::int32_t sample) {
  // With the limit at record 2, sample 500, the position (2, 499) is still shown, while (2, 500)
  // and (3, 0) are not. Callers pass the record before the sample.
  return record > limit.record || (record == limit.record && sample >= limit.sample);
}

// Gives NaN for a cell outside the table, the same as for an empty cell, so callers need a single
// test. The second bounds check covers a readings vector shorter than rows x columns.
double CuvetteReading(const PlotSeriesSettings& s, std::int32_t row, std::int32_t column) {
  if (row < 0 || column < 0 || row >= s.cuvetteRows || column >= s.cuvetteColumns) return NAN;
  // Widened before multiplying, so a large table cannot overflow 32 bits. With 3 columns, row 2
  // and column 1 give k = 7.
  const std::size_t k = static_cast<std::size_t>(row) * static_cast<std::size_t>(s.cuvetteColumns) +
                        static_cast<std::size_t>(column);
  return k < s.cuvetteReadings.size() ? s.cuvetteReadings[k] : NAN;
}

}  // namespace

// Both conditions must hold. BuildTableColumns applies the result on top of the user's own column
// choice.
std::vector<int> GetExcludedParameters(const SettingsReader& settings) {
  if (settings.GetBool(kModelSetup, kSettingGuidedWorkflow) &&
      settings.GetInt(kModelAnalysisStep, kSettingAnalysisType) == 0) {
    return {kParamPVA, kParamPE, kParamCE};
  }
  return {};
}

PlotSeries::PlotSeries(CardyxData& model, const SettingsReader& settings,
                       const PlotSeriesSettings& extra, ResultsHost* host)
    : model_(model), settings_(settings), extra_(extra), host_(host) {}

// Online, 45 loops start at 15 and 12 loops start at 0; offline the start is 0.
std::int32_t PlotSeries::FirstShownLoop(std::int32_t loopCount) const {
  return model_.IsOnlineAnalysis() ? std::max(0, loopCount - kOnlineLoopWindow) : 0;
}

// The count is the shorter of the two buffers, so a reader following it cannot run past either.
// With a count of 0 the caller's pointers keep their old values, so the count has to be tested
// before they are used.
std::int32_t PlotSeries::Hand(std::int32_t& count, const float** x, const float** y,
                              std::int32_t* reserved) {
  count = static_cast<std::int32_t>(std::min(x_.size(), y_.size()));
  if (count > 0) {
    if (x) *x = x_.data();
    if (y) *y = y_.data();
  }
  if (reserved) *reserved = 0;
  return count;
}

// Handles the cuvette table first, since it needs no loops, and returns an empty series with the
// colour unwritten for a kind it does not know. For the rest, a loop contributes both coordinates
// or neither, which keeps x_ and y_ paired by index.
std::int32_t PlotSeries::FillScatterSeries(int kind, std::int32_t first, std::int32_t number,
                                           std::int32_t& count, const float** x, const float** y,
                                           std::int32_t* reserved, std::uint32_t* colour) {
  x_.clear();
  y_.clear();
  VChanData& loops = model_.First();
  if (kind == 13) {
    // Every reading of every known volume, independent of the loops.
    for (std::size_t j = 0; j < extra_.cuvetteVolumes.size(); ++j) {
      const double volume = extra_.cuvetteVolumes[j];
      // A volume without a value drops its whole column of readings. A volume with three readings
      // gives three points at the same y.
      if (std::isnan(volume)) continue;
      for (std::int32_t k = 0; k < extra_.cuvetteRows; ++k) {
        const double reading = CuvetteReading(extra_, k, static_cast<std::int32_t>(j));
        if (std::isnan(reading)) continue;
        x_.push_back(static_cast<float>(reading));
        y_.push_back(static_cast<float>(volume));
      }
    }
    if (colour) *colour = kSeriesColourCuvette;
    return Hand(count, x, y, reserved);
  }
  if (kind != 1 && kind != 3 && kind != 6 && kind != 9 && kind != 11) {
    return Hand(count, x, y, reserved);
  }
  const std::int32_t n = loops.LoopCount();
  // Online with 50 loops, a `first` of 0 is moved up to 20; a later `first` is kept.
  if (model_.IsOnlineAnalysis()) first = std::max(first, n - kOnlineLoopWindow);
  // Summed in 64 bits, so a `number` as large as INT32_MAX does not overflow when `first` is
  // positive; the loop count then sets the end.
  const std::int64_t end = std::min<std::int64_t>(n, static_cast<std::int64_t>(first) + number);
  const bool tangent = kind == 11 && model_.IsTangentEspvrActive();
  for (std::int32_t i = std::max(0, first); i < end; ++i) {
    CardyxEvent loop;
    std::int32_t record = 0;
    if (kind == 6) {
      if (!loops.GetLoopWithoutVp(i, loop) || loop.status != kLoopStatusComputed) continue;
      const float ved = static_cast<float>(loop.ved), ves = static_cast<float>(loop.ves);
      x_.push_back(ved);
      y_.push_back(ves);
      // A side effect on the model: its saline extents are widened to take in each plotted point.
      // They are not reset here, so they also keep what earlier calls added.
      SalineExtents& s = model_.Saline();
      s.edvMin = std::min(s.edvMin, ved);
      s.edvMax = std::max(s.edvMax, ved);
      s.esvMin = std::min(s.esvMin, ves);
      s.esvMax = std::max(s.esvMax, ves);
      continue;
    }
    if (!loops.GetLoop(i, loop, &record) || loop.status != kLoopStatusComputed) continue;
    switch (kind) {
      case 1:
        x_.push_back(static_cast<float>(loop.ved));
        y_.push_back(static_cast<float>(loop.sw));
        break;
      case 3:
        x_.push_back(static_cast<float>(loop.ved));
        y_.push_back(static_cast<float>(loop.dpdtMax));
        break;
      default: {  // 9 and 11
        PVAEvent pva;
        // This break and the one below leave the switch, not the loop: the loop is skipped before
        // anything is pushed, so x_ and y_ stay the same length.
        if (!loops.GetPva(i, pva)) break;
        float px = static_cast<float>(loop.ved);
        if (kind == 11) {
          px = static_cast<float>(loop.pes);
          if (tangent) {
            float tv = 0, tp = 0;
            // Tangent points are looked up by record and first sample, and -1 means there is none.
            // The loop is then left out instead of falling back to its own Pes.
            if (model_.GetTangentEsPoint(record, loop.firstSample, tv, tp) == -1) break;
            px = tp;
          }
        }
        x_.push_back(px);
        y_.push_back(static_cast<float>(pva.pva));
        break;
      }
    }
  }
  if (colour) *colour = kSeriesColourRed;
  return Hand(count, x, y, reserved);
}

// Appends to buffers the caller has already emptied. The walk ends at the first loop at or beyond
// the display limit, which relies on the loops being in recording order.
void PlotSeries::EndPoints(bool endSystolic) {
  VChanData& loops = model_.First();
  const std::int32_t n = loops.LoopCount();
  const LoopPosition limit = model_.DisplayLimit();
  for (std::int32_t i = FirstShownLoop(n); i < n; ++i) {
    CardyxEvent loop;
    std::int32_t record = kUnreadRecord;
    if (!loops.GetLoop(i, loop, &record)) record = kUnreadRecord;
    // The limit is tested at the plotted point itself. With the limit at sample 500 of the same
    // record, a loop starting at 450 with its end systole at 520 shows its end-diastolic point but
    // not its end-systolic one.
    const std::int32_t sample = endSystolic ? loop.endSystolicSample : loop.firstSample;
    // An unread loop carries kUnreadRecord and so normally ends the walk here. The next line
    // matters when the limit's own record is that same largest value: the loop is then skipped.
    if (record > limit.record) break;
    if (record == kUnreadRecord) continue;
    if (AtOrBeyond(limit, record, sample)) break;
    if (loop.status != kLoopStatusComputed) continue;
    x_.push_back(static_cast<float>(endSystolic ? loop.ves : loop.ved));
    y_.push_back(static_cast<float>(endSystolic ? loop.pes : loop.ped));
  }
}

// Kinds below 18 other than 15 and 17 give an empty series and leave the colour unwritten.
std::int32_t PlotSeries::GetPointSeries(int kind, std::int32_t& count, const float** x,
                                        const float** y, std::int32_t* reserved,
                                        std::uint32_t* colour) {
  x_.clear();
  y_.clear();
  if (kind == 15) {
    EndPoints(false);
    if (colour) *colour = kSeriesColourEndDiastolic;
  } else if (kind == 17) {
    if (model_.UseTangentEsPoints()) {
      double intercept = 0, slope = 0, r2 = 0;
      model_.FitTangentEspvr(intercept, slope, r2);
      VChanData& loops = model_.First();
      const std::int32_t n = loops.LoopCount();
      for (std::int32_t i = 0; i < n; ++i) {
        CardyxEvent loop;
        std::int32_t record = 0;
        if (!loops.GetLoop(i, loop, &record) || loop.status != kLoopStatusComputed) continue;
        float tv = 0, tp = 0;
        if (model_.GetTangentEsPoint(record, loop.firstSample, tv, tp) == -1) continue;
        x_.push_back(tv);
        y_.push_back(tp);
      }
    } else {
      EndPoints(true);
    }
    if (colour) *colour = kSeriesColourEndSystolic;
  } else if (kind >= 18) {
    // Writes the colour itself, and only for a trace it has read; after an early return both
    // buffers are empty and the count becomes 0.
    GetLoopTraceSeries(kind, colour);
  }
  return Hand(count, x, y, reserved);
}

// Finds the loop's index, then its end from the following event or the record length, then trims
// to the display limit and reads both channels. Each early return comes before the buffers are
// sized, so it leaves an empty series.
void PlotSeries::GetLoopTraceSeries(int kind, std::uint32_t* colour) {
  x_.clear();
  y_.clear();
  VChanData& loops = model_.First();
  const std::int32_t n = loops.LoopCount();
  const std::int32_t t = loops.EventCount();
  std::int32_t c = -1;
  std::uint32_t col = 0;
  if (kind == 18) {
    const std::int32_t selected = settings_.GetInt(kModelSetup, kSettingSelectedLoop, -1);
    // The default of -1 stands for no selection, and a selection beyond the present loops is
    // refused as well.
    if (selected < 0 || selected >= n) return;
    c = selected;
    col = kSeriesColourSelectedLoop;
  } else {
    // With 40 loops, kind 19 is loop 39 and kind 20 is loop 38. Asking for more loops than there
    // are gives a negative index, which is refused below.
    c = n - (kind - 18);
  }
  if (c < 0) return;
  if (model_.IsOnlineAnalysis()) {
    // With 40 loops, 11 to 39 are drawn; loop 10 would come out pure white by the formula below.
    if (c <= n - kOnlineLoopWindow) return;
    const std::uint32_t g =
        static_cast<std::uint32_t>(255 - (c - (n - kOnlineLoopWindow)) * 7) & 0xFFu;
    // Copies the grey level into all three colour bytes. With 40 loops, loop 39 gets 255 - 29 * 7
    // = 52 and loop 11 gets 248, so newer loops are darker. This replaces the selected loop's
    // colour too.
    col = g * 0x010101u;
  }
  // The end is sought by event index because the following event may be a closing one, which has
  // no loop index.
  const std::int32_t e = loops.LoopIndexToEventIndex(c);
  if (e == -1) return;
  // The loop first, then the event after it: one forward step of the reader.
  CardyxEvent next, loop;
  std::int32_t record = 0, nextRecord = 0;
  if (!loops.GetLoop(c, loop, &record) || loop.status != kLoopStatusComputed) return;
  std::int32_t loopEnd = 0;
  if (e + 1 < t) {
    if (!loops.GetLoopByEventIndex(e + 1, next, &nextRecord)) return;
    loopEnd = next.firstSample;
  }
  if (e + 1 >= t || nextRecord != record) {
    // The newest loop of a record being sampled has no event after it yet: it is drawn to the
    // samples that have arrived so far.
    loopEnd = host_ ? host_->RecordLength(record) : -1;
    // Without a host, or without a known record length, the loop has no end and no trace is drawn.
    if (loopEnd < 0) return;
  }
  const LoopPosition limit = model_.DisplayLimit();
  if (AtOrBeyond(limit, record, loop.firstSample)) return;
  // The limit cuts a trace in its own record only. A loop from 800 to 1000 with the limit at 900
  // gives 100 samples.
  const std::int32_t end = record == limit.record ? std::min(limit.sample, loopEnd) : loopEnd;
  const std::int32_t length = std::max(0, end - loop.firstSample);
  // ReadRaw takes the number of samples to read from the vector's size, so both must be sized
  // before it is called.
  x_.assign(static_cast<std::size_t>(length), 0.0f);
  y_.assign(static_cast<std::size_t>(length), 0.0f);
  const std::int32_t pressure = settings_.GetInt(kModelSetup, kSettingPressureChannel, 0);
  const std::int32_t volume = settings_.GetInt(kModelSetup, kSettingVolumeChannel, 1);
  ReadRaw(volume, record, loop.firstSample, x_);
  ReadRaw(pressure, record, loop.firstSample, y_);
  // A failed read empties its vector. If just one channel failed, the other is dropped too, so
  // samples are not handed out without their partner.
  if (x_.size() != y_.size()) {
    x_.clear();
    y_.clear();
  }
  if (colour) *colour = col;
}

// Fills a vector the caller has sized. On success the size is unchanged, on failure the vector is
// empty; the caller above compares sizes and does not use the result.
bool PlotSeries::ReadRaw(std::int32_t channel, std::int32_t record, std::int32_t sample,
                         std::vector<float>& out) {
  // A negative start reads from sample 0 after a lead of zeros.
  const std::size_t lead =
      sample < 0
          ? std::min(out.size(), static_cast<std::size_t>(-static_cast<std::int64_t>(sample)))
          : 0;
  std::fill(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(lead), 0.0f);
  // The whole stretch lies before sample 0, so zeros are the answer and no reader is opened.
  if (lead >= out.size()) return true;
  IEnumFloatEx* reader = host_ ? host_->OpenSamples(channel, record, std::max(0, sample)) : nullptr;
  if (!reader) {
    out.clear();
    return false;
  }
  const LONG want = static_cast<LONG>(out.size() - lead);
  LONG got = 0;
  const HRESULT hr = reader->Next(want, out.data() + lead, &got);
  reader->Release();
  // Keeps the reported count within the buffer, since the fill at the end uses it to compute an
  // iterator.
  got = std::clamp<LONG>(got, 0, want);
  if (hr == S_FALSE && got == 0) {  // the position is beyond the data
    out.clear();
    return false;
  }
  // A short read is padded: 60 samples out of 80 leave 20 zeros at the end, and the channel keeps
  // the length of its partner.
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(lead) + got, out.end(), 0.0f);
  return true;
}

// A volume counts only if it has a reading, so axis limits are not stretched by empty columns.
// When false is returned the outputs hold the starting values, each minimum at FLT_MAX and each
// maximum at -FLT_MAX, and are not usable as limits.
bool PlotSeries::GetCuvetteExtents(float* minVolume, float* maxVolume, float* minReading,
                                   float* maxReading) const {
  float vmin = FLT_MAX, vmax = -FLT_MAX, rmin = FLT_MAX, rmax = -FLT_MAX;
  bool any = false;
  for (std::size_t j = 0; j < extra_.cuvetteVolumes.size(); ++j) {
    const double volume = extra_.cuvetteVolumes[j];
    if (std::isnan(volume)) continue;
    float lo = FLT_MAX, hi = -FLT_MAX;
    for (std::int32_t k = 0; k < extra_.cuvetteRows; ++k) {
      const double reading = CuvetteReading(extra_, k, static_cast<std::int32_t>(j));
      if (std::isnan(reading)) continue;
      lo = std::min(lo, static_cast<float>(reading));
      hi = std::max(hi, static_cast<float>(reading));
    }
    if (NearlyEqual(lo, FLT_MAX)) continue;  // no reading for this volume
    any = true;
    vmin = std::min(vmin, static_cast<float>(volume));
    vmax = std::max(vmax, static_cast<float>(volume));
    rmin = std::min(rmin, lo);
    rmax = std::max(rmax, hi);
  }
  if (minVolume) *minVolume = vmin;
  if (maxVolume) *maxVolume = vmax;
  if (minReading) *minReading = rmin;
  if (maxReading) *maxReading = rmax;
  return any;
}

bool PlotSeries::GetPvaEspExtents(float* pvaMin, float* pvaMax, float* espMin, float* espMax) {
  const ParameterExtents& ext = model_.Extents();
  if (pvaMin) *pvaMin = ext.pvaMin;
  if (pvaMax) *pvaMax = ext.pvaMax;
  float lo = ext.espMin, hi = ext.espMax;
  // The model's stored ESP extents come from elsewhere; the tangent pressures are gathered afresh
  // on each call.
  if (model_.IsTangentEspvrActive()) {
    lo = FLT_MAX;
    hi = -FLT_MAX;
    VChanData& loops = model_.First();
    for (std::int32_t i = 0; i < loops.LoopCount(); ++i) {
      CardyxEvent loop;
      std::int32_t record = 0;
      if (!loops.GetLoop(i, loop, &record)) continue;
      float tv = 0, tp = 0;
      if (model_.GetTangentEsPoint(record, loop.firstSample, tv, tp) == -1) continue;
      lo = std::min(lo, tp);
      hi = std::max(hi, tp);
    }
    // The minimum still exceeds the maximum only when no tangent point was found; both then become
    // 0.
    if (lo > hi) lo = hi = 0.0f;
  }
  if (espMin) *espMin = lo;
  if (espMax) *espMax = hi;
  return model_.HasEnoughLoopsForRegressions();
}

// Exclusion by the workflow wins over the visible set: a parameter in both is left out. The
// returned count includes the loop number's position when it is visible.
std::int32_t PlotSeries::BuildTableColumns() {
  const std::vector<int> hidden = GetExcludedParameters(settings_);
  columns_.clear();
  for (std::int32_t i = 0; i <= kLoopParameterCount; ++i) {
    if (std::find(hidden.begin(), hidden.end(), i) != hidden.end()) continue;
    if (extra_.visibleColumns && !extra_.visibleColumns->contains(i)) continue;
    columns_.push_back(i);
  }
  return static_cast<std::int32_t>(columns_.size());
}

// `column` is a position in columns_, not a parameter number: with columns_ holding 0, 3 and 26,
// column 2 shows parameter 26.
double PlotSeries::GetTableCellValue(std::int32_t column, std::int32_t loopIndex) {
  VChanData& loops = model_.First();
  CardyxEvent loop;
  std::int32_t record = 0;
  if (!loops.GetLoop(loopIndex, loop, &record)) return InvalidNumber();
  // Tested before the status, so an excluded loop still shows its number while its other cells are
  // invalid.
  if (column == 0) return loopIndex + 1;
  if (loop.status == kLoopStatusExcluded) return InvalidNumber();
  const std::int32_t p = column >= 0 && static_cast<std::size_t>(column) < columns_.size()
                             ? columns_[static_cast<std::size_t>(column)]
                             : -1;
  // The channels' prefix factors are asked of the host (a question each, for every cell of a
  // screen at every refresh) only for the units the parameter is in, and only where a value is
  // scaled; a factor the parameter does not use stays 1 and is never applied.
  double pf = 1.0, vf = 1.0;
  const auto takeFactors = [&] {
    const ParameterFactors used = GetParameterFactors(p);
    if (used.pressure) pf = model_.PressureFactor();
    if (used.volume) vf = model_.VolumeFactor();
  };
  // These three depend on the end-systolic point, so they follow the tangent point when it is in
  // use. Ea is the tangent pressure over the stroke volume: 90 over 30 gives 3 before scaling. The
  // factors are fetched after the lookup, so a missing point costs no question to the host.
  if ((p == kParamVes || p == kParamPes || p == kParamEa) && model_.UseTangentEsPoints()) {
    float tv = 0, tp = 0;
    if (model_.GetTangentEsPoint(record, loop.firstSample, tv, tp) == -1) return InvalidNumber();
    const double raw = p == kParamVes ? tv : p == kParamPes ? tp : tp / loop.sv;
    takeFactors();
    return ScaleParameterValue(loop, raw, p, pf, vf);
  }
  if (IsPvaParameter(p)) {
    PVAEvent pva;
    if (model_.IsOnlineAnalysis() || !loops.GetPva(loopIndex, pva)) return InvalidNumber();
    takeFactors();
    return PvaParameterValue(pva, p, pf, vf);
  }
  // A closing event yields InvalidNumber() whatever the factors are, so the host is not asked for
  // them.
  if (loop.status != kLoopStatusClosing) takeFactors();
  return LoopParameterValue(loop, p, pf, vf);
}

Qor::String PlotSeries::GetColumnHeader(std::int32_t column) {
  if (column <= 0 || static_cast<std::size_t>(column) >= columns_.size()) return Qor::String();
  if (model_.First().EventCount() < 1) return Qor::String();
  const int p = columns_[static_cast<std::size_t>(column)];
  std::u16string text(GetParameterName(p, true).View());
  const Qor::String unit = extra_.parameterUnit ? extra_.parameterUnit(p) : Qor::String();
  // Without a unit the brackets are left out as well.
  if (!unit.View().empty()) {
    text += u" (";
    text += unit.View();
    text += u")";
  }
  return Qor::String(std::u16string_view(text));
}

}  // namespace Cardyx
