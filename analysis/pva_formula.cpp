// pva_formula.cpp — writing the PVA call from the fitted relations.
#include "analysis/pva_formula.h"

#include <vector>

#include "foundation/string_streams.h"
#include "foundation/wide_facets.h"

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

  Qor::OStringStream out;
  out.imbue(Qor::ClassicLocale());
  out << u"PVACalc(cardyx, " << u"ch" << p << u", ch" << v << u", " << e << u", " << f << u", "
      << pi << u", " << vi << u", " << es[0] << u", " << es[1] << u", " << es[2] << u", " << ed[0]
      << u", " << ed[1] << u")";
  return out.GetString();
}

CardyxData::PvaFormulaBuilder MakePvaFormulaBuilder(const SettingsReader& settings) {
  return [&settings](CardyxData& data) { return BuildPvaFormula(data, settings).ToStdString(); };
}

}  // namespace Cardyx
