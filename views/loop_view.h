// loop_view.h — Cardyx::CardyxAnalysisGraphView, the Loop View: the pressure–volume loops (volume
// on x, pressure on y), the end-diastolic (plot 15) and end-systolic (plot 17) points, the fitted
// ESPVR (plot 16) and EDPVR (plot 14) with their equations, the loop list (3001) whose check boxes
// include or exclude loops, and a right-aligned control row: ESPVR check box (3002) and type combo
// (3004), end-systolic points combo (3007), EDPVR check box (3003) and type combo (3005), and the
// warning marker (3006) for negative pressures or volumes.
//
// Every choice on the control row (and the graph's context-menu items 1 "ESPVR" and 2 "EDPVR")
// goes to the document as a scriptable command (module id + 264 … 267, 287), so macros record it;
// the controls follow model 8 only when the document commits it and notifies the view. The loop
// list writes settings 58 (selected loop, model 1) and 61 (excluded loops, model 8) directly and
// commits model 8, then model 1.
//
// Loops are numbered by their plain loop index, the one numbering of settings 58 and 61 and of
// the select-loop message: the index in the results model's loop list (every record's loops in
// order, without the events that close the records). The list shows the loops that are not
// invalid, item text index + 1, and keeps the position → loop index table that RebuildLoopList
// builds, by which selection and exclusions are written and SyncLoopList selects; a click on a
// point selects its loop by the same index. Curves: N + 1 loop plotters for N loops (id 18 the
// selected loop, 18 + j the j-th latest), online at most 30 + 1.
//
// Units: the points and loops are plotted as the loop events carry them (the channels' stored
// values, the axes scaled by the units' prefixes). The fits are taken in the same units, so the
// fitted lines and curves pass through the plotted points; the equations give slope and
// intercept in the axes' units (MapLineToAxes). User-interface thread only.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graph/glyph_plot_data.h"
#include "views/cardyx_graph_view_base.h"

namespace owl {
class TCheckBox;
class TComboBox;
class TCheckList;
class TLayoutWindow;
}  // namespace owl
namespace QorControls {
class ErrorProvider;
}

namespace Cardyx {

// The control ids of the Loop View.
inline constexpr int kLoopListId = 3001;
inline constexpr int kEspvrBoxId = 3002;
inline constexpr int kEdpvrBoxId = 3003;
inline constexpr int kEspvrTypeComboId = 3004;
inline constexpr int kEdpvrTypeComboId = 3005;
inline constexpr int kLoopWarningId = 3006;
inline constexpr int kEsPointsComboId = 3007;
// A note that equations are left out, at the left of the first of the control row's lines with
// room for it, shown while the graph's plot leaves them out without a note of its own.
inline constexpr int kEquationsNoteId = 3008;
// A note that the loop list is left out (the view has no room for it), on another of the control
// row's lines with room for it.
inline constexpr int kListNoteId = 3020;
// The scriptable messages the view sends (module id + n).
inline constexpr WORD kShowEspvrMessage = 264;
inline constexpr WORD kShowEdpvrMessage = 265;
inline constexpr WORD kEspvrTypeMessage = 266;
inline constexpr WORD kEdpvrTypeMessage = 267;
inline constexpr WORD kEsPointsTypeMessage = 287;
// Plot ids.
inline constexpr std::int32_t kEdpvrPlotId = 14;
inline constexpr std::int32_t kEdPointsPlotId = 15;
inline constexpr std::int32_t kEspvrPlotId = 16;
inline constexpr std::int32_t kEsPointsPlotId = 17;
inline constexpr std::int32_t kLoopCurvePlotId = 18;
// The graph's context-menu items.
inline constexpr std::int32_t kEspvrMenuItem = 1;
inline constexpr std::int32_t kEdpvrMenuItem = 2;
// The view type number of the Loop View's view class.
inline constexpr WORD kLoopViewType = 4;

// A fitted line y = slope · x + intercept moved into other axes, each axis mapped as
// shown = scale · value + offset: the slope takes the ratio of the scales only, the intercept
// follows so that the line passes through the same points.
struct AxisMap {
  double scale = 1.0;
  double offset = 0.0;
};
void MapLineToAxes(double& slope, double& intercept, const AxisMap& x, const AxisMap& y);

// The equation texts ("²" is resource 251; numbers through ViewTexts::Number).
// "<lead><slope> * <x> + <a>, r² = <r2>" with "- |a|" for a negative intercept; lead is
// "ESPVR: Pes = " or "EDPVR: Ped = ", x "Ves" or "Ved".
Qor::String FormatLinearRelation(bool endSystolic, double slope, double intercept, double r2);
// Resource 200 with c2, the signs and magnitudes of c1 and c0, and r²; empty with fewer than three
// coefficients (c0, c1, c2 in that order).
Qor::String FormatQuadraticEspvr(const std::vector<double>& c, double r2);
// Resource 201 with A, k and r².
Qor::String FormatExponentialEdpvr(double a, double k, double r2);

// The least height of the Loop View's graph (its plot with the axes) in a view `viewHeight`
// pixels high: half of it, rounded up. The control row gives up the end-systolic points' list,
// then its last lines (the EDPVR's, then the ESPVR's list) before the graph gets less; the
// equations on the plot are left out, with a note, where the plot has no room for them.
int LeastGraphHeight(int viewHeight);
// The least width of the Loop View's graph in a view `viewWidth` pixels wide: half of it, rounded
// up (and at least the Help button's corner beside a plot 40 px wide at 96 DPI, scaled with the
// DPI). The loop list narrows to what its widest number needs, then gives way (hidden, the control
// row saying so where it has room) before the graph gets less.
int LeastGraphWidth(int viewWidth);

// A drop-down list's field as the platform paints it: the chosen item's text from kComboTextLeft
// pixels inside the field's left edge to kComboTextGap before the drop button, which is
// SM_CXVSCROLL wide and stands kComboButtonInset inside the right edge. ComboFieldWidth is the
// least field that draws a text `textWidth` pixels wide whole; the row measures every list by it.
inline constexpr int kComboTextLeft = 4;
inline constexpr int kComboTextGap = 2;
inline constexpr int kComboButtonInset = 2;
int ComboFieldWidth(int textWidth);

class CardyxAnalysisGraphView : public CardyxGraphViewBase {
  KIV_DECLARE_EVENT_TABLE(CardyxAnalysisGraphView, CardyxGraphViewBase)
  DECLARE_RESPONSE_TABLE(CardyxAnalysisGraphView);

 public:
  class LayoutWindow;

  CardyxAnalysisGraphView(owl::TWindow* parent, IDocViewClass* viewClass, IDocView2* docView,
                          IUnknown* hostDocument, owl::TModule* module);
  ~CardyxAnalysisGraphView() override;

  LPCWSTR GetClassName() override { return u"CardyxAnalysisGraphViewClass"; }
  void SetupWindow() override;
  void EvSize(owl::uint sizeType, const owl::TSize& size) override;
  void Refresh(std::uint32_t flags) override;

  // ---- answers to the graph-view base
  Qor::String GetViewName() override;
  bool ComputeRegression(double&, double&, double&) override { return false; }
  std::int32_t GetXChannel() override;
  std::int32_t GetYChannel() override;
  Qor::String GetXAxisTitle() override;
  Qor::String GetXShortName() override;
  Qor::String GetYAxisTitle() override;
  Qor::String GetYShortName() override;
  std::int32_t GetFirstPlotId() override { return kLoopCurvePlotId; }
  std::int32_t GetFitPlotId() override { return 0; }
  bool GetDataExtents(float& yMin, float& yMax, float& xMin, float& xMax) override;
  Qor::String GetCursorTextFormat() override;
  Qor::String GetHelpTip() override;
  Qor::String GetHelpTopic() override;
  int GetStatusTextWidth() override;
  RECT GetGraphInsets() override;
  bool HasWhiteBackground() override { return false; }
  void UpdateItem(int item) override;
  bool GetRegressionText(Qor::String& text) override;
  bool IsRegressionCopyable() override;
  void BuildPlotters(MGraph1::Graph2DDrawer& engine) override;
  // "Cardyx ran out of memory :(" captioned "Loop View" (MB_ICONEXCLAMATION).
  void OnPlotterAllocationFailed() override;
  // The size in points of the fitted relations' labels: 12 for a Chinese or Japanese user
  // interface (primary language 4 or 17), else 10, unless the graph's axes offer the host's label
  // size (IHostLabelSize), which may change it.
  int LabelSize();
  void OnDataChanged(MGraph1::Graph2DDrawer& engine) override;
  bool GetPlotRecord(std::int32_t plotId, std::int32_t* count, const float** x, const float** y,
                     COLORREF* colour) override;
  std::int32_t GetPlotFlags(std::int32_t plotId) override;
  bool Receive(const MessSys::Message& message) override;

  // ---- the fitted relations (GlyphPlotData and FunctionGlyphPlotData of plots 14 and 16)
  bool GetGlyphs(double xMinimum, double xMaximum, std::int32_t seriesId, std::int32_t* count,
                 const MGraph1::GlyphRecord** glyphs) override;
  bool GetFunctions(double xMinimum, double xMaximum, std::int32_t seriesId, std::int32_t* count,
                    const MGraph1::ExponentialFunctionRecord** functions) override;
  bool GetFunctions(double xMinimum, double xMaximum, std::int32_t seriesId, std::int32_t* count,
                    const MGraph1::PolynomialFunctionRecord** functions) override;
  // The shown ESPVR (setting 23) and EDPVR (setting 24) equations; empty without a fit.
  Qor::String EspvrEquation();
  Qor::String EdpvrEquation();

  // ---- control row and loop list
  void ToggleEspvr();
  void ToggleEdpvr();
  void OnEspvrTypeSelected();
  void OnEdpvrTypeSelected();
  void OnEsPointsSelected();
  void OnLoopListSelChange();
  void EnableControls(bool enabled);
  // Workflow mode off, or step 7 with the occlusion analysis; stored.
  bool IsFitShown();
  // The warning marker for negative end-diastolic pressures or volumes.
  void CheckNegativeValues();
  void RebuildLoopList();
  void SyncLoopList();
  // The loop index of each list position.
  const std::vector<std::int32_t>& ListLoops() const { return listLoops_; }
  // A click on the point-th end-diastolic or end-systolic point selects its loop.
  void SelectPointLoop(std::int32_t point);
  // The click on the corner text: shows all loops again while the region limit is active.
  void OnCornerTextClicked();
  // The corner text: the time-out notice, "Click here to show all loops" or nothing.
  Qor::String CornerText();

  owl::TCheckBox* EspvrBox() const { return espvrBox_; }
  owl::TCheckBox* EdpvrBox() const { return edpvrBox_; }
  owl::TComboBox* EspvrTypeCombo() const { return espvrType_; }
  owl::TComboBox* EdpvrTypeCombo() const { return edpvrType_; }
  owl::TComboBox* EsPointsCombo() const { return esPoints_; }
  owl::TCheckList* LoopList() const { return loopList_; }
  QorControls::ErrorProvider* Warning() const { return warning_; }
  owl::TWindow* ControlRow() const;
  owl::TStatic* EquationsNote() const { return equationsNote_; }
  owl::TStatic* ListNote() const { return listNote_; }

 private:
  void OnModelChanged(const ModelChangedPayload* payload);
  void OnAnalysisUpdated(LONG_PTR);
  void OnSamplingStarted(LONG_PTR);
  void OnSamplingStopped(LONG_PTR);
  void DeliverBoundSettings();
  // The items of the ESPVR type list and of the end-systolic points list for the current
  // end-systolic detection mode: in full ("Linear (max (P/V) ES)", "Show max (P/V) points"), or
  // short ("Linear", "Beat points") for a row too narrow for the full ones.
  struct EsComboItems {
    std::vector<std::u16string> espvr, points;
  };
  EsComboItems EsComboTexts(bool shortItems);
  // Fills both lists with the items of their forms (full or short, as the row was last placed).
  void FillEsComboTexts(bool keepSelections);
  // Gives the control row's controls their places in a row `width` pixels wide: the widths their
  // texts need (at least the row's least widths), on one right-aligned line while it holds them,
  // else on as many lines as it takes; a group of controls wider than the row takes its lists'
  // short items, one still wider puts its list on a line of its own, and a control wider than the
  // row even so takes a smaller font. Sets rowLines_.
  void PlaceControlRow(int width);
  // Shows the note that the equations are left out at the left of the first row line with room,
  // in the equations' smallest size on one line or two, while the graph left them out without a
  // word and the note fits there whole; hides it otherwise. Where the row holds the note, the graph
  // draws none over the loops; where it does not, the graph's notes stand where they hide the
  // fewest data.
  void PlaceEquationsNote();
  // The loop list's least width: its border, its scroll bar and its widest item (the check box and
  // the loop's number) whole.
  int LoopListLeastWidth();
  // Places the row for the view's current width; a change in its lines moves the list and graph.
  void ArrangeControlRow();
  // The control row's width in a client area `clientWidth` pixels wide.
  int RowWidth(int clientWidth) const;
  void SendBool(WORD number, bool value);
  void SendWord(WORD number, const char16_t* word);
  std::shared_ptr<ModelBaseNoTpl> ModelOf(int id);
  bool LoopSetting(int id);
  std::int32_t LoopIntSetting(int id, std::int32_t fallback);
  std::int32_t SelectedLoop();
  bool HostSamples();
  // The axis maps of the plotted values (the units' prefix scales).
  AxisMap XAxis();
  AxisMap YAxis();
  // How a channel's stored samples (the loop traces) become values in the base unit of the unit
  // it shows, the numbers the analysis and the axes work in.
  AxisMap StoredToBase(std::int32_t channel);
  bool LinearEspvr(std::int32_t type, double& intercept, double& slope, double& r2);
  // The loop curves, point series and fitted relations of BuildPlotters.
  void AddPlotters(MGraph1::Graph2DDrawer& engine, bool espvr, bool edpvr);

  owl::TLayoutWindow* layout_ = nullptr;
  owl::TCheckBox* espvrBox_ = nullptr;
  owl::TCheckBox* edpvrBox_ = nullptr;
  owl::TComboBox* espvrType_ = nullptr;
  owl::TComboBox* edpvrType_ = nullptr;
  owl::TComboBox* esPoints_ = nullptr;
  QorControls::ErrorProvider* warning_ = nullptr;
  owl::TCheckList* loopList_ = nullptr;
  std::unique_ptr<ViewPlotData> esPointsData_;
  std::unique_ptr<ViewPlotData> edPointsData_;
  std::vector<std::unique_ptr<ViewPlotData>> curves_;
  std::vector<std::int32_t> listLoops_;
  std::vector<float> traceX_, traceY_;  // the last loop trace handed out, in base units
  std::vector<MGraph1::GlyphRecord> lines_;
  std::vector<MGraph1::ExponentialFunctionRecord> exponential_;
  std::vector<MGraph1::PolynomialFunctionRecord> polynomial_;
  HFONT guiFont_ = nullptr;
  // The font of the control row's controls: the GUI font, or a smaller one in a view too narrow
  // for them at its size (owned then).
  HFONT rowFont_ = nullptr;
  bool setupDone_ = false;
  bool fitsShown_ = true;
  int rowLines_ = 1;  // lines of the control row
  // The ESPVR type and end-systolic points lists show their short items.
  bool shortEspvrItems_ = false;
  bool shortPointsItems_ = false;
  owl::TStatic* equationsNote_ = nullptr;
  owl::TStatic* listNote_ = nullptr;
  HFONT noteFont_ = nullptr;  // the note's font, made at the view's DPI
  bool equationsUnsaid_ = false;
  int equationsLeftOut_ = 0;      // how many of them
  bool equationsInRow_ = false;   // the row has room to say so: the plot draws no notes  // the
                                  // graph's last drawing left the equations out unsaid
  // The loop list's width as placed, 0 while it is hidden (the graph then starts at the margin).
  int listWidth_ = 0;
  bool listLeftOut_ = false;
  // What the last placing measured: the list's least width and whether it held loops.
  int listLeast_ = 0;
  bool listHolds_ = false;  // the loop list holds loops but the view has no room for it
  std::vector<int> rowFreeLeft_;  // pixels at the left of each of the row's lines no control takes
};

// Sets the window factories of the Loop View and the saline calibration view (module start-up).
void InstallLoopAndSalineViews();

}  // namespace Cardyx
