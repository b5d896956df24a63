// formula_texts.cpp — writing the detector and analyzer calls.
#include "analysis/formula_texts.h"

#include "foundation/wide_facets.h"

namespace Cardyx {

namespace {

// Both builders call this before writing a number. The classic locale leaves digits ungrouped and
// uses a point as the decimal mark, so 0.2 cannot turn into 0,2 and be read as two arguments.
void Imbue(Qor::OStringStream& out) { out.imbue(Qor::ClassicLocale()); }

// The formula's 1-based number of a 0-based channel index, for any index the setting holds.
std::int64_t ChannelNumber(std::int32_t channel) { return std::int64_t{channel} + 1; }

// Appends to the caller's stream, which must already be imbued, so the same text can stand alone
// or sit inside the analyzer call.
void WriteDetector(Qor::OStringStream& out, const SetupSettings& setup, bool omitLimits,
                   DataPosition start, DataPosition end) {
  // Only the value 1 selects the ECG; any other value takes the pressure branch. The event source
  // goes in verbatim, so it must already be valid formula text.
  if (setup.loopDetectionFromEcg == 1) {
    out << u"PVEcgEdpDet(" << setup.ecgEventSource.View();
  } else {
    const std::int64_t p = ChannelNumber(setup.pressureChannel);
    out << u"PVEdpDet(" << u"ch" << p << u", CMPeakDet(" << u"ch" << p << u", "
        << setup.minimumPeakHeight << u", " << setup.minimumPeriod << u")" << u", "
        << setup.minimumPeakHeight;
  }
  if (!omitLimits) AppendAnalysisLimits(out, setup, start, end);
  out << u")";
}

}  // namespace

void AppendAnalysisLimits(Qor::OStringStream& out, const SetupSettings& setup, DataPosition start,
                          DataPosition end) {
  // The record alone decides: when it is kNoPositionRecord, the tick passed with it is ignored
  // too.
  const DataPosition s = start.record == kNoPositionRecord ? setup.analysisStart : start;
  out << u", " << s.record << u", " << s.tick;
  // Tested before wholeChannel, so an online set-up writes -1, -1 even when wholeChannel is 1.
  if (setup.online) {
    out << u", " << -1 << u", " << -1;
  } else if (setup.wholeChannel == 1) {
    out << u", " << 2147483647 << u", " << 2147483647;
  } else {
    const DataPosition e = end.record == kNoPositionRecord ? setup.analysisEnd : end;
    out << u", " << e.record << u", " << e.tick;
  }
}

Qor::String BuildEdpDetectorFormula(const SetupSettings& setup, bool omitLimits, DataPosition start,
                                    DataPosition end) {
  Qor::OStringStream out;
  Imbue(out);
  WriteDetector(out, setup, omitLimits, start, end);
  return out.GetString();
}

Qor::String BuildAnalyzerFormula(const SetupSettings& setup, const TauSettings& tau,
                                 bool useVolumeChannel, DataPosition start, DataPosition end) {
  Qor::OStringStream out;
  Imbue(out);
  out << u"CardyxAnalyzer(" << u"ch" << ChannelNumber(setup.pressureChannel);
  if (useVolumeChannel) {
    out << u", ch" << ChannelNumber(setup.volumeChannel);
  } else {
    out << u", pvvolumewithoutvp";
  }
  out << u", ";
  // The nested detector and the analyzer get the same start and end, so both calls cover the same
  // range.
  WriteDetector(out, setup, false, start, end);
  out << u", " << tau.tauType << u", " << setup.strokeVolumeMode;
  AppendAnalysisLimits(out, setup, start, end);
  out << u", " << setup.endSystolicMode << u", " << setup.ejectionFractionMethod << u")";
  return out.GetString();
}

Qor::String BuildAnalyzerFormulaWithVolume(const SetupSettings& setup, const TauSettings& tau,
                                           DataPosition start, DataPosition end) {
  return BuildAnalyzerFormula(setup, tau, true, start, end);
}

}  // namespace Cardyx
