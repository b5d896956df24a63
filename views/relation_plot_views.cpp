#include "views/relation_plot_views.h"

#include <cmath>
#include <string>

#include "analysis/line_fit.h"
#include "analysis/plot_series.h"
#include "document/cardyx_document.h"
#include "hostclient/ui/doc_view_class.h"
#include "views/view_texts.h"

namespace Cardyx {

namespace {

// Resource ids of the plots' texts.
const RelationPlotSpec kDpdtMaxSpec{u"CardyxdPdTMaxEDVGraphViewClass", 135, 122, 162, 137, 126,
                                    138, 272, 273, 3, 2, false, RelationPlotSpec::Y::kDpdtMax};
const RelationPlotSpec kPrswSpec{u"CardyxPRSWGraphViewClass", 107, 122, 162, 112, 179, 133, 270,
                                 271, 1, 0, false, RelationPlotSpec::Y::kStrokeWork};
const RelationPlotSpec kPvaEdvSpec{u"CardyxPvaEdvGraphViewClass", 1087, 122, 162, 244, 244, 151,
                                   274, 275, 9, 7, false, RelationPlotSpec::Y::kPva};
const RelationPlotSpec kPvaEspSpec{u"CardyxPvaEspGraphViewClass", 1088, 120, 163, 244, 244, 152,
                                   276, 277, 11, 10, true, RelationPlotSpec::Y::kPva};

template <class View>
ViewBase* MakeView(owl::TWindow* parent, IDocViewClass* viewClass, IDocView2* docView,
                   IUnknown* hostDocument, owl::TModule* module) {
  return new View(parent, viewClass, docView, hostDocument, module);
}

}  // namespace

RelationPlotView::RelationPlotView(owl::TWindow* parent, IDocViewClass* viewClass,
                                   IDocView2* docView, IUnknown* hostDocument,
                                   owl::TModule* module, const RelationPlotSpec& spec)
    : CardyxGraphViewBase(parent, viewClass, docView, hostDocument,
                          ViewTexts::Load(spec.viewName), module, kNoViewModel),
      spec_(spec) {}

Qor::String RelationPlotView::GetViewName() { return Name(); }
Qor::String RelationPlotView::GetXAxisTitle() { return ViewTexts::Load(spec_.xAxisTitle); }
Qor::String RelationPlotView::GetXShortName() { return ViewTexts::Load(spec_.xShortName); }
Qor::String RelationPlotView::GetYAxisTitle() { return ViewTexts::Load(spec_.yAxisTitle); }
Qor::String RelationPlotView::GetYShortName() { return ViewTexts::Load(spec_.yShortName); }
Qor::String RelationPlotView::GetCursorTextFormat() { return ViewTexts::Load(spec_.cursorFormat); }
Qor::String RelationPlotView::GetHelpTip() { return ViewTexts::Load(spec_.helpTip); }
Qor::String RelationPlotView::GetHelpTopic() { return ViewTexts::Load(spec_.helpTopic); }

std::int32_t RelationPlotView::GetXChannel() {
  if (!HasDocument()) return kNoChannel;
  return spec_.xIsPressure ? Document()->GetPressureChannel() : Document()->GetVolumeChannel();
}

std::int32_t RelationPlotView::GetYChannel() {
  if (!HasDocument() || spec_.y != RelationPlotSpec::Y::kDpdtMax) return kNoChannel;
  return Document()->GetPressureChannel();
}

std::int32_t RelationPlotView::GetFitPlotId() {
  if (spec_.y != RelationPlotSpec::Y::kPva && IsOnlineAnalysis()) return -1;
  return spec_.fitPlotId;
}

bool RelationPlotView::IsDataShown() {
  return spec_.y != RelationPlotSpec::Y::kPva || !IsOnlineAnalysis();
}

bool RelationPlotView::PressureVolumeUnits(PrefixedUnit& pressure, PrefixedUnit& volume,
                                           double* pressureScale, double* volumeScale) {
  if (!HasDocument()) return false;
  return ChannelUnit(Document()->GetPressureChannel(), pressure, pressureScale) &&
         ChannelUnit(Document()->GetVolumeChannel(), volume, volumeScale);
}

Qor::String RelationPlotView::GetYUnitText() {
  PrefixedUnit pressure, volume;
  if (!PressureVolumeUnits(pressure, volume)) return Qor::String();
  std::u16string text(pressure.ToString().View());
  if (spec_.y == RelationPlotSpec::Y::kDpdtMax) {
    text += u"/s";
  } else {
    text += u"*";
    text += volume.ToString().View();
  }
  return Qor::String(std::u16string_view(text));
}

double RelationPlotView::GetYScale() {
  PrefixedUnit pressure, volume;
  double pressureScale = 1.0, volumeScale = 1.0;
  if (!PressureVolumeUnits(pressure, volume, &pressureScale, &volumeScale)) return 1.0;
  if (spec_.y == RelationPlotSpec::Y::kDpdtMax) return pressureScale;
  return pressureScale * volumeScale;
}

bool RelationPlotView::OwnRegression(double& intercept, double& slope, double& rSquared) {
  if (Results() == nullptr) return false;
  VChanData& loops = Results()->First();
  const std::int32_t n = loops.EventCount();
  LineSums sums;
  for (std::int32_t i = 0; i < n; ++i) {
    CardyxEvent loop{};
    if (!loops.GetLoopByEventIndex(i, loop) || loop.status != 0) continue;
    const double y = spec_.y == RelationPlotSpec::Y::kDpdtMax ? loop.dpdtMax : loop.sw;
    sums.Add(loop.ved, y);
  }
  // The relation's line: a level (every fitted value the same) is drawn at that value.
  LineFit fit;
  if (!sums.FitRelation(fit)) return false;
  intercept = fit.intercept;
  slope = fit.slope;
  rSquared = fit.rSquared;
  return true;
}

bool RelationPlotView::ComputeRegression(double& intercept, double& slope, double& rSquared) {
  if (Results() == nullptr) return false;
  if (spec_.y != RelationPlotSpec::Y::kPva) return OwnRegression(intercept, slope, rSquared);
  CardyxData& results = *Results();
  double a = 0, b = 0, r = 0;
  bool ok = false;
  if (spec_.xIsPressure) {
    ok = results.FitPvaVsEsp(a, b, r);
  } else if (results.IntersectionValid()) {
    ok = results.First().FitPvaAgainst([](const CardyxEvent& e) { return e.ved; }, a, b, r);
  }
  // r² is not computable (NaN) for a level, which is drawn all the same.
  if (!ok || !std::isfinite(a) || !std::isfinite(b)) return false;
  intercept = a;
  slope = b;
  rSquared = r;
  return true;
}

bool RelationPlotView::GetDataExtents(float& yMin, float& yMax, float& xMin, float& xMax) {
  if (Results() == nullptr) return false;
  CardyxData& results = *Results();
  const ParameterExtents& e = results.Extents();
  switch (spec_.y) {
    case RelationPlotSpec::Y::kDpdtMax:
      yMin = e.dpdtMaxMin, yMax = e.dpdtMaxMax, xMin = e.edvMin, xMax = e.edvMax;
      return results.First().LoopCount() > 1;
    case RelationPlotSpec::Y::kStrokeWork:
      yMin = e.swMin, yMax = e.swMax, xMin = e.edvMin, xMax = e.edvMax;
      return results.First().LoopCount() > 1;
    case RelationPlotSpec::Y::kPva:
      if (!spec_.xIsPressure) {
        yMin = e.pvaMin, yMax = e.pvaMax, xMin = e.edvMin, xMax = e.edvMax;
        return results.HasEnoughLoopsForRegressions();
      }
      break;
  }
  PlotSeries* series = Series();
  return series != nullptr && series->GetPvaEspExtents(&yMin, &yMax, &xMin, &xMax);
}

CardyxdPdTMaxEDVGraphView::CardyxdPdTMaxEDVGraphView(owl::TWindow* parent,
                                                     IDocViewClass* viewClass,
                                                     IDocView2* docView, IUnknown* hostDocument,
                                                     owl::TModule* module)
    : RelationPlotView(parent, viewClass, docView, hostDocument, module, kDpdtMaxSpec) {}
CardyxPRSWGraphView::CardyxPRSWGraphView(owl::TWindow* parent, IDocViewClass* viewClass,
                                         IDocView2* docView, IUnknown* hostDocument,
                                         owl::TModule* module)
    : RelationPlotView(parent, viewClass, docView, hostDocument, module, kPrswSpec) {}
CardyxPVAEDVView::CardyxPVAEDVView(owl::TWindow* parent, IDocViewClass* viewClass,
                                   IDocView2* docView, IUnknown* hostDocument,
                                   owl::TModule* module)
    : RelationPlotView(parent, viewClass, docView, hostDocument, module, kPvaEdvSpec) {}
CardyxPVAESPView::CardyxPVAESPView(owl::TWindow* parent, IDocViewClass* viewClass,
                                   IDocView2* docView, IUnknown* hostDocument,
                                   owl::TModule* module)
    : RelationPlotView(parent, viewClass, docView, hostDocument, module, kPvaEspSpec) {}

void InstallRelationPlotViews() {
  SetViewWindowFactory(kPrswViewType, &MakeView<CardyxPRSWGraphView>);
  SetViewWindowFactory(kDpdtMaxViewType, &MakeView<CardyxdPdTMaxEDVGraphView>);
  SetViewWindowFactory(kPvaEdvViewType, &MakeView<CardyxPVAEDVView>);
  SetViewWindowFactory(kPvaEspViewType, &MakeView<CardyxPVAESPView>);
  SetRegressionCommandRegistrar(&RegisterCopyRegressionCommand);
}

}  // namespace Cardyx
