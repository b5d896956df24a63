// saline_cal_view.h — Cardyx::CardyxSalineCalGraphView, the view of the saline calibration.
//
// After a hypertonic saline bolus was analysed, the view plots the end-systolic volume (Ves)
// against the end-diastolic volume (Ved) of the loops computed without parallel volume, fits a
// least-squares line through the included ones, and draws the identity line Ves = Ved (plot 5,
// dotted, RGB(175, 175, 182)). The parallel volume Vp is where the two lines cross:
// Vp = intercept / (1 − slope). A top band shows the analysed Vp (static 3002) with the Apply
// button (3001); a bottom band holds "Enable saline calibration" (3003), "Applied Vp = " (3004),
// the applied Vp edit (3005) and its unit (3006).
//
// The applied calibration is model 6: setting 18 Vp (double, litres: the base unit of the volume
// channel) and 19 applied (bool). The view changes only these two settings and commits the model;
// the document re-applies the volume calibration and records the scriptable command. The check box
// and the edit follow model 6 through its model-changed events, whoever changed it. The loops'
// volumes are in base units, so is the fitted crossing; texts and the edit show Vp in the volume
// channel's unit (Vp / 10^e for the unit's prefix exponent e).
//
// In workflow mode (setting 34 of model 1) the step page holds the applying controls: only the
// graph, the Vp text and the Help button are visible. Online, Vp is not calculated and neither the
// fitted nor the identity line is drawn. User-interface thread only.
#pragma once
#include <vector>

#include "views/cardyx_graph_view_base.h"

namespace owl {
class TButton;
class TCheckBox;
class TEdit;
class TStatic;
}  // namespace owl
namespace QorControls {
class StaticTextErrorProvider;
}

namespace Cardyx {

inline constexpr int kSalineApplyId = 3001;
inline constexpr int kSalineVpTextId = 3002;
inline constexpr int kSalineEnableId = 3003;
inline constexpr int kSalineAppliedLabelId = 3004;
inline constexpr int kSalineVpEditId = 3005;
inline constexpr int kSalineUnitId = 3006;
inline constexpr int kSalineTopBandId = 3007;
inline constexpr int kSalineBottomBandId = 3008;
inline constexpr int kSalineSeparatorId = 3009;
inline constexpr std::int32_t kIdentityLinePlotId = 5;
inline constexpr COLORREF kIdentityLineColour = RGB(175, 175, 182);
// The view type number of the saline calibration view's view class.
inline constexpr WORD kSalineViewType = 8;

class CardyxSalineCalGraphView : public CardyxGraphViewBase {
  KIV_DECLARE_EVENT_TABLE(CardyxSalineCalGraphView, CardyxGraphViewBase)
  DECLARE_RESPONSE_TABLE(CardyxSalineCalGraphView);

 public:
  CardyxSalineCalGraphView(owl::TWindow* parent, IDocViewClass* viewClass, IDocView2* docView,
                           IUnknown* hostDocument, owl::TModule* module);
  ~CardyxSalineCalGraphView() override;

  LPCWSTR GetClassName() override { return u"CardyxSalineCalViewClass"; }
  void SetupWindow() override;
  void EvSize(owl::uint sizeType, const owl::TSize& size) override;
  LRESULT EvCtlColor(WPARAM wparam, LPARAM lparam);

  Qor::String GetViewName() override;
  bool ComputeRegression(double& intercept, double& slope, double& rSquared) override;
  std::int32_t GetXChannel() override;
  std::int32_t GetYChannel() override;
  Qor::String GetXAxisTitle() override;
  Qor::String GetXShortName() override;
  Qor::String GetYAxisTitle() override;
  Qor::String GetYShortName() override;
  std::int32_t GetFirstPlotId() override { return 6; }
  std::int32_t GetFitPlotId() override;
  bool GetDataExtents(float& yMin, float& yMax, float& xMin, float& xMax) override;
  Qor::String GetCursorTextFormat() override;
  Qor::String GetHelpTip() override;
  Qor::String GetHelpTopic() override;
  bool HasStatusText() override { return false; }
  bool HasWhiteBackground() override { return false; }
  bool IsHelpButtonOnGraph() override { return false; }
  RECT GetGraphInsets() override;
  void OnItemsUpdating(const Qor::Bitset& dirty) override;
  void BuildPlotters(MGraph1::Graph2DDrawer& engine) override;
  bool GetGlyphs(double xMinimum, double xMaximum, std::int32_t seriesId, std::int32_t* count,
                 const MGraph1::GlyphRecord** glyphs) override;

  void OnApply();
  void OnEnableClicked();
  void OnAppliedVpChanged();
  void UpdateControlStates();

  bool VpAnalysed() const { return vpAnalysed_; }
  bool LinesParallel() const { return parallel_; }
  // The analysed Vp in litres.
  double AnalysedVp() const { return vp_; }

 private:
  void OnModelChanged(const ModelChangedPayload* payload);
  void OnSamplingEvent(LONG_PTR);
  void Layout(int width, int height);
  bool HostSamples();
  bool WorkflowMode();
  // 10^e of the prefix of the unit the volume channel shows (litres per displayed unit), and
  // that unit's text ("µL" for a channel recorded in uL); the axis's unit text when the document
  // cannot tell.
  double VolumeUnitFactor();
  Qor::String VolumeUnitText();
  // The factor from the analysis's volumes (the axes' values) to litres.
  double AnalysisToLitres();

  owl::TButton* apply_ = nullptr;
  owl::TStatic* vpText_ = nullptr;
  owl::TCheckBox* enable_ = nullptr;
  owl::TStatic* appliedLabel_ = nullptr;
  owl::TEdit* vpEdit_ = nullptr;
  QorControls::StaticTextErrorProvider* unit_ = nullptr;
  owl::TStatic* topBand_ = nullptr;
  owl::TStatic* bottomBand_ = nullptr;
  owl::TStatic* separator_ = nullptr;
  std::vector<MGraph1::GlyphRecord> identity_;
  double vp_ = 0.0;
  bool vpAnalysed_ = false;
  bool applyFits_ = true;  // Apply lies whole inside the view, right of the Vp text
  // The check box, and the applied Vp's label, edit and unit together, lie whole left of the
  // size grip and the view's edge.
  bool enableFits_ = true, appliedFits_ = true;
  bool parallel_ = false;
  // The top band (Vp text and Apply) is shown and holds its room above the graph.
  bool topBandShown_ = false;
  bool sizing_ = false;  // inside EvSize, which places the graph after the layout
  int bottomInset_ = -1;  // the bottom band's height, margin included; -1 before the layout
  bool refreshing_ = false;
  bool editing_ = false;
  bool initialised_ = false;
};

}  // namespace Cardyx
