// pva_formula.cpp — writing the PVA call from the fitted relations.
#include "analysis/pva_formula.h"

#include <charconv>
#include <string>
#include <vector>

namespace Cardyx {

Qor::String BuildPvaFormula(CardyxData& data, const SettingsReader& settings) {
  const std::int32_t e = settings.GetInt(kModelLoopView, kSettingEspvrType);
  const std::int32_t f = settings.GetInt(kModelLoopView, kSettingEdpvrType);
  // 1-based channel numbers, for any index the settings hold.
  const std::int64_t p = std::int64_t{settings.GetInt(kModelSetup, kSettingPressureChannel, 0)} + 1;
  const std::int64_t v = std::int64_t{settings.GetInt(kModelSetup, kSettingVolumeChannel, 1)} + 1;
  double es[3] = {0, 0, 0};
  double ed[2] = {0, 0};

  ResultsHost* host = data.First().Host();
  if (!data.HasEnoughLoopsForRegressions() || (host && host->IsSampling())) {
    return Qor::String(kPvaFallbackFormula);
  }
  double r = 0.0;
  bool ok = true;
  switch (e) {
    case kEspvrLinear:
      ok = data.FitEspvrLinear(es[0], es[1], r);
      break;
    case kEspvrPerpendicular:
      ok = data.FitEspvrPerpendicular(es[0], es[1], r);
      break;
    case kEspvrTangent:
      ok = data.FitTangentEspvr(es[0], es[1], r);
      break;
    case kEspvrQuadratic: {
      std::vector<double> c;
      ok = data.FitEspvrQuadratic(true, c) && c.size() == 3;
      if (ok) std::copy(c.begin(), c.end(), es);
      break;
    }
    default:
      break;
  }
  if (!ok) return Qor::String(kPvaFallbackFormula);
  if (f == kEdpvrLinear) {
    ok = data.FitEdpvrLinear(ed[0], ed[1], r);
  } else if (f == kEdpvrExponential) {
    ok = data.FitEdpvrExponential(true, ed[0], ed[1]);
  }
  if (!ok) return Qor::String(kPvaFallbackFormula);
  // The intersection takes the relations just fitted instead of fitting them again.
  CardyxData::FittedRelations fitted;
  if (e == kEspvrLinear || e == kEspvrPerpendicular || e == kEspvrTangent) {
    fitted.espvrType = e;
    fitted.espvr[0] = es[0];
    fitted.espvr[1] = es[1];
  }
  fitted.edpvrExponential = f == kEdpvrExponential;
  fitted.edpvr[0] = ed[0];
  fitted.edpvr[1] = ed[1];
  double pi = 0.0, vi = 0.0;
  if (!data.IntersectEspvrEdpvr(pi, vi, &fitted)) return Qor::String(kPvaFallbackFormula);

  // Every number in the shortest text that reads back as the same double: the calculation gets
  // the relations' own values, not the stream's six digits of them.
  std::u16string text = u"PVACalc(cardyx, ch";
  const auto append = [&text](auto value, const char16_t* after) {
    char buffer[32];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    text.append(buffer, written.ptr);
    text += after;
  };
  append(p, u", ch");
  append(v, u", ");
  append(e, u", ");
  append(f, u", ");
  for (const double value : {pi, vi, es[0], es[1], es[2], ed[0]}) append(value + 0.0, u", ");
  append(ed[1] + 0.0, u")");
  return Qor::String(text.c_str());
}

CardyxData::PvaFormulaBuilder MakePvaFormulaBuilder(const SettingsReader& settings) {
  return [&settings](CardyxData& data) { return BuildPvaFormula(data, settings).ToStdString(); };
}

}  // namespace Cardyx
