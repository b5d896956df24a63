// relation_plot_views.h — the four relation plots: one point per included loop and the
// least-squares line through the points.
//
//   CardyxdPdTMaxEDVGraphView  dP/dt max against Ved      plot kind 3, line 2 (none online)
//   CardyxPRSWGraphView        stroke work against Ved    plot kind 1, line 0 (none online)
//   CardyxPVAEDVView           PVA against Ved            plot kind 9, line 7
//   CardyxPVAESPView           PVA against Pes (or the tangent end-systolic pressure while the
//                              tangent ES points are in use)  plot kind 11, line 10
//
// They bind no setting model and keep no state: every answer is read from the results model of
// their document. Values are in the channels' base units; the y unit is the pressure unit "/s"
// (dP/dt max) or pressure unit "*" volume unit (SW, PVA), its scale the product of the prefix
// scales. The dP/dt max and PRSW lines are the least squares over the included loops (values
// rounded to single precision, as the loop records give them to the plots); the PVA lines are the
// results model's (they exist only when the ESPVR and EDPVR meet). A regression answers false for
// fewer than 2 included loops, for loops that all share one x value and for any result that is not
// finite, so no line is drawn or copied then. While the analysis runs online the dP/dt max and
// PRSW plots show the latest 30 loops without a line and the PVA plots nothing. The dP/dt max and
// PRSW plots have data to show with more than one loop that is not invalid.
#pragma once
#include "views/cardyx_graph_view_base.h"

namespace Cardyx {

// The fixed answers of one relation plot.
struct RelationPlotSpec {
  const char16_t* className;
  UINT viewName, xAxisTitle, xShortName, yAxisTitle, yShortName, cursorFormat, helpTip, helpTopic;
  std::int32_t firstPlotId, fitPlotId;
  bool xIsPressure;  // x: the pressure channel (Pes), else the volume channel (Ved)
  enum class Y { kDpdtMax, kStrokeWork, kPva } y;
};

class RelationPlotView : public CardyxGraphViewBase {
 public:
  RelationPlotView(owl::TWindow* parent, IDocViewClass* viewClass, IDocView2* docView,
                   IUnknown* hostDocument, owl::TModule* module, const RelationPlotSpec& spec);

  LPCWSTR GetClassName() override { return spec_.className; }
  Qor::String GetViewName() override;
  bool ComputeRegression(double& intercept, double& slope, double& rSquared) override;
  std::int32_t GetXChannel() override;
  std::int32_t GetYChannel() override;
  Qor::String GetXAxisTitle() override;
  Qor::String GetXShortName() override;
  Qor::String GetYAxisTitle() override;
  Qor::String GetYShortName() override;
  Qor::String GetYUnitText() override;
  double GetYScale() override;
  std::int32_t GetFirstPlotId() override { return spec_.firstPlotId; }
  std::int32_t GetFitPlotId() override;
  bool GetDataExtents(float& yMin, float& yMax, float& xMin, float& xMax) override;
  Qor::String GetCursorTextFormat() override;
  Qor::String GetHelpTip() override;
  Qor::String GetHelpTopic() override;
  bool IsDataShown() override;

  const RelationPlotSpec& Spec() const { return spec_; }

 private:
  // The least squares of y (dP/dt max or SW) against Ved over the loop records of status 0.
  bool OwnRegression(double& intercept, double& slope, double& rSquared);
  // The pressure and volume units of the channels (in the record of the first loop), and their
  // display scales when asked.
  bool PressureVolumeUnits(PrefixedUnit& pressure, PrefixedUnit& volume,
                           double* pressureScale = nullptr, double* volumeScale = nullptr);

  const RelationPlotSpec& spec_;
};

class CardyxdPdTMaxEDVGraphView final : public RelationPlotView {
 public:
  CardyxdPdTMaxEDVGraphView(owl::TWindow* parent, IDocViewClass* viewClass, IDocView2* docView,
                            IUnknown* hostDocument, owl::TModule* module);
};
class CardyxPRSWGraphView final : public RelationPlotView {
 public:
  CardyxPRSWGraphView(owl::TWindow* parent, IDocViewClass* viewClass, IDocView2* docView,
                      IUnknown* hostDocument, owl::TModule* module);
};
class CardyxPVAEDVView final : public RelationPlotView {
 public:
  CardyxPVAEDVView(owl::TWindow* parent, IDocViewClass* viewClass, IDocView2* docView,
                   IUnknown* hostDocument, owl::TModule* module);
};
class CardyxPVAESPView final : public RelationPlotView {
 public:
  CardyxPVAESPView(owl::TWindow* parent, IDocViewClass* viewClass, IDocView2* docView,
                   IUnknown* hostDocument, owl::TModule* module);
};

// The view type numbers of the four plots (the view classes' rows).
inline constexpr WORD kPrswViewType = 5;
inline constexpr WORD kDpdtMaxViewType = 7;
inline constexpr WORD kPvaEdvViewType = 9;
inline constexpr WORD kPvaEspViewType = 10;

// Sets the window factories of the four plots and the copy-regression registrar (module start-up).
void InstallRelationPlotViews();

}  // namespace Cardyx
