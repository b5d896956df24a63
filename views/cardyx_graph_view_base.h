// cardyx_graph_view_base.h — Cardyx::CardyxGraphViewBase, the base of every module view that shows
// an XY graph of the analysed loops (the relation plots, and the Loop View and calibration views
// built on it), and the objects it plots with.
//
// The view owns a graph window (MGraph1::Graph2DWindow) filling most of its client area, an
// optional one-line status text above the graph and a Help button (control id 9, glyph bitmap
// 1002). It is itself the plot data of its loop series and of its fitted line, and the receiver of
// the graph's messages.
//
// Loops: the results model's loops (loop indexes, the loops that are not invalid) are plotted in
// blocks of kLoopBlockSize; block i has plot id GetFirstPlotId() + i and its first loop is i × 100.
// The series' points come from the results model's scatter series of kind GetFirstPlotId() (loops
// of status 0 only; while the analysis runs online only the latest 30 loops, and only the blocks
// that hold them are built). Values are what the analysis reads of the channels: the base unit of
// the displayed unit for a channel under a units conversion, the stored numbers (already in the
// displayed unit) for one without; the graph's unit factors (GetXScale, GetYScale: 1 / 10^e of
// the displayed unit's prefix for a converted channel, exactly 1/100 for e = 2, else 1) turn
// them into the displayed units.
//
// Updates are coalesced in a dirty set of item numbers: 0 data changed, 1 rebuild the plotters,
// 2 set up the axes, 3 and up a subclass's (UpdateItem). Refresh marks every item; the next paint
// or Refresh processes them and rescales the axes (AutoScaleAxes): a graph that shows its whole
// range follows the data, a zoomed one keeps its zoom.
//
// Hover: the point nearest the mouse within 20 pixels over all blocks (a later block must be
// strictly nearer, in data units) gets the tracking marker and its values become the cursor text
// (GetCursorTextFormat: %1 y, %2 y unit, %3 the locale's list separator, %4 x, %5 x unit), which
// the status text shows. Click: the clicked point's loop is selected in the document by the
// scriptable message "select a loop" (module id + 268, data kind 2) carrying the loop's plain index
// in the results model's loop list (invalid loops counted).
//
// Drawing limit: a drawing pass on the screen that has run longer than 700 ms (GetTickCount since
// the graph announced the redraw) delivers no further block, and the next paint shows the notice
// "Loop drawing timed out. Reduce size of analysis." in the graph's bottom-right corner. A render
// into a metafile or a printer (RenderGraph) is never cut.
//
// Copy, print, regression text and the copy-regression command: graph_view_output.cpp (below
// under "Outputs"). Without a module document the view paints its background and nothing else.
// User-interface thread only.
#pragma once
#include <cfloat>
#include <cstdint>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "analysis/plot_series.h"
#include "foundation/bitset.h"
#include "foundation/prefixed_unit.h"
#include "foundation/qor_string.h"
#include "graph/annotation.h"
#include "graph/glyph_plot_data.h"
#include "graph/graph_window.h"
#include "graph/mess_sys.h"
#include "graph/xyc_plot_data.h"
#include "hostclient/host_commands.h"
#include "views/cardyx_view_base.h"

namespace QorControls {
class TBmpTxtButton;
}
namespace owl {
class TStatic;
class TFont;
}  // namespace owl

namespace Cardyx {

class CardyxGraphViewBase;
class CardyxGraphViewBasePrintout;

// Registers the command "Edit|Copy PV Regression^DATA_21" (module id + 30) through a view class's
// registrar pair: the host's menu service makes the command (value 10, empty texts), the registrar
// gets it, and the pair's flag is set when the command reports a non-zero state.
void RegisterCopyRegressionCommand(KivCommandRegistrarPair* pair);

// The display scale of a unit's prefix: 1 / 10^e for the prefix's exponent e (exactly 1/100 for
// e = 2, exactly 10^-e for e < 0), 1 without a prefix.
double UnitPrefixScale(const PrefixedUnit& unit);

inline constexpr std::int32_t kLoopBlockSize = 100;

// Plotter allocation. Every plotter of the graph views is made by NewPlotter, which throws
// std::bad_alloc when memory runs out or when the test seam below makes that allocation fail.
void CheckPlotterAllocation();
template <class T>
T* NewPlotter() {
  CheckPlotterAllocation();
  return new T;
}
// Test seam: of the plotter allocations from this call on (counted from 0), those numbered first
// to first + count − 1 fail as if memory had run out; count 0 lets every allocation succeed.
void SetPlotterAllocationFailures(int first, int count);
inline constexpr DWORD kDrawingTimeLimitMs = 700;
inline constexpr int kGraphHelpButtonId = 9;
inline constexpr int kHelpGlyphBitmap = 1002;
inline constexpr int kUpdateDataChanged = 0;
inline constexpr int kUpdatePlotters = 1;
inline constexpr int kUpdateAxes = 2;
inline constexpr int kUpdateItemCount = 100;
// Host messages and events the graph views answer.
inline constexpr DWORD kHostCopyMessage = 0x80010008u;
inline constexpr DWORD kHostPrintMessage = 0x8001000Bu;
inline constexpr DWORD kHostPrintPreviewMessage = 0x8001000Cu;
inline constexpr DWORD kHostMinimumSizeEvent = 0x80080002u;
// The command "Edit|Copy PV Regression^DATA_21" (module id + 30).
inline constexpr WORD kCopyRegressionCommand = 30;
// The scriptable message that selects a loop (module id + 268).
inline constexpr WORD kSelectLoopMessage = 268;

// The point nearest the mouse in one hover pass, shared by every series and marker of a pass.
struct NearestPointState {
  bool found = false;
  double squaredDistance = DBL_MAX;
  std::int32_t plotId = -1;
  void Reset() { *this = NearestPointState(); }
};

// One series of loops: plot id, first loop and the shared nearest-point state; its points come
// from the owning view.
class ViewPlotData final : public MGraph1::XYCPlotData {
 public:
  ViewPlotData(CardyxGraphViewBase* owner, std::int32_t plotId, std::int32_t firstLoop,
               std::shared_ptr<NearestPointState> nearest);
  void Rebind(std::int32_t plotId, std::int32_t firstLoop,
              std::shared_ptr<NearestPointState> nearest);

  bool GetSeries(std::int32_t seriesId, std::int32_t* count, std::int32_t* firstIndex,
                 const float** x, const float** y, const COLORREF** colours, COLORREF* colour,
                 std::int32_t* flags) override;
  // The hover lookup: see the file comment.
  bool GetHint(std::int32_t seriesId, MGraph1::HintRecord* hint, const RECT& plot) override;
  // A click at plot-relative (x, y): selects the nearest point's loop; false when none is near.
  bool Click(std::int32_t plotX, std::int32_t plotY);

  std::int32_t PlotId() const { return plotId_; }
  std::int32_t FirstLoop() const { return firstLoop_; }
  const std::shared_ptr<NearestPointState>& Nearest() const { return nearest_; }

 private:
  CardyxGraphViewBase* owner_;
  std::int32_t plotId_;
  std::int32_t firstLoop_;
  std::shared_ptr<NearestPointState> nearest_;
};

class CardyxGraphViewBase : public CardyxViewBase, public MGraph1::FunctionGlyphPlotData,
                            public MessSys::MessageReceiver {
  KIV_DECLARE_EVENT_TABLE(CardyxGraphViewBase, CardyxViewBase)
  DECLARE_RESPONSE_TABLE(CardyxGraphViewBase);

 public:
  // `modelId`: the bound setting model or kNoViewModel (the relation plots).
  CardyxGraphViewBase(owl::TWindow* parent, IDocViewClass* viewClass, IDocView2* docView,
                      IUnknown* hostDocument, const Qor::String& viewName, owl::TModule* module,
                      int modelId = kNoViewModel);
  ~CardyxGraphViewBase() override;

  // ---- what a view answers ------------------------------------------------------------------
  virtual Qor::String GetViewName() = 0;
  // The view's least-squares line in base units; false (nothing written) when there is none.
  virtual bool ComputeRegression(double& intercept, double& slope, double& rSquared) = 0;
  // The channels that label and scale the axes (kNoChannel: none).
  virtual std::int32_t GetXChannel() = 0;
  virtual std::int32_t GetYChannel() = 0;
  virtual Qor::String GetXAxisTitle() = 0;
  virtual Qor::String GetXShortName() = 0;
  virtual Qor::String GetYAxisTitle() = 0;
  virtual Qor::String GetYShortName() = 0;
  virtual Qor::String GetXUnitText();
  virtual double GetXScale();
  virtual Qor::String GetYUnitText();
  virtual double GetYScale();
  // The first plot id, also the results model's series kind of the view.
  virtual std::int32_t GetFirstPlotId() = 0;
  // The fitted line's plot id; -1 for none.
  virtual std::int32_t GetFitPlotId() = 0;
  // Data ranges in base units (single precision); false when there is nothing to show.
  virtual bool GetDataExtents(float& yMin, float& yMax, float& xMin, float& xMax) = 0;
  virtual Qor::String GetCursorTextFormat() = 0;
  virtual Qor::String GetHelpTip() = 0;
  virtual Qor::String GetHelpTopic() = 0;
  virtual int GetStatusTextWidth() { return Attr.W; }
  virtual bool HasStatusText() { return true; }
  virtual void OnItemsUpdating(const Qor::Bitset&) {}
  virtual RECT GetGraphInsets() { return RECT{0, 0, 0, 0}; }
  virtual SIZE GetMinimumSize() { return SIZE{300, 200}; }
  virtual bool HasWhiteBackground() { return true; }
  virtual void UpdateItem(int) {}
  virtual bool IsHelpButtonOnGraph() { return true; }
  virtual bool ShowsLoopData() { return true; }
  virtual bool IsDataShown() { return true; }
  virtual void OnLoopClicked(std::int32_t) {}
  virtual bool ShowsRegressionText() { return true; }
  // True when a drawing pass may be cut by the time limit: not while rendering for a copy or
  // a printout.
  virtual bool HasDrawingTimeLimit() { return !rendering_; }
  // The regression as text (FormatRegressionText of ComputeRegression); false without one.
  virtual bool GetRegressionText(Qor::String& text);
  // Enabled state of the copy-regression command: a regression exists and the analysis is not
  // online.
  virtual bool IsRegressionCopyable();

  // ---- the graph --------------------------------------------------------------------------------
  virtual void SetupAxes(MGraph1::Graph2DDrawer& engine);
  virtual void BuildPlotters(MGraph1::Graph2DDrawer& engine);
  virtual void OnDataChanged(MGraph1::Graph2DDrawer& engine);
  // The plot ids of the loop blocks [first, end), the block size and the loops of the last block;
  // false when the view shows no loop data.
  bool GetPlotIdRange(std::int32_t& first, std::int32_t& end, std::int32_t& blockSize,
                      std::int32_t& remainder);
  // The first loop and the number of loops a plot id asks for (a whole block; the last block
  // gets the loops that exist); false below the first plot id.
  bool GetPlotLoopRange(std::int32_t plotId, std::int32_t& firstLoop, std::int32_t& count);

  // FunctionGlyphPlotData: the fitted line across the displayed x range.
  bool GetGlyphs(double xMinimum, double xMaximum, std::int32_t seriesId, std::int32_t* count,
                 const MGraph1::GlyphRecord** glyphs) override;
  // MessageReceiver: mouse hints, begin and end of a redraw.
  bool Receive(const MessSys::Message& message) override;

  // The block series' points (the results model's scatter series); false when it has none. The
  // drawing limit is checked here, so a pass that ran too long gets no further block.
  virtual bool GetPlotRecord(std::int32_t plotId, std::int32_t* count, const float** x,
                             const float** y, COLORREF* colour);
  // The series flags of a plot id's record (MGraph1::kSeries…): markers at the points.
  virtual std::int32_t GetPlotFlags(std::int32_t) { return MGraph1::kSeriesMarkers; }
  // Between items of a drawing pass: false (and the time-out notice) once the limit has passed.
  bool ContinueDrawing();
  // The loop of a clicked point (the `point`-th plotted point of the series whose first loop is
  // `firstLoop`): OnLoopClicked, and the loop selection message to the document.
  void OnPointClicked(std::int32_t firstLoop, std::int32_t point);
  // The cursor text of a point (values in displayed units).
  Qor::String MakeCursorText(double x, double y);
  void SetCursorText(const Qor::String& text) { cursorText_ = text; }
  // Copies the cursor text to the status text.
  void UpdateStatusText();

  // ---- state ------------------------------------------------------------------------------------
  void MarkDirty(int item) { dirty_.Set(item); }
  void UpdateDirtyItems();
  void AutoScaleAxes();
  MGraph1::Graph2DWindow* Graph() const { return graph_; }
  QorControls::TBmpTxtButton* HelpButton() const { return help_; }
  // Where the Help button stands in a client area of the given size (it is placed there on
  // every resize): views laying out a row beside it use this, not the button's present
  // rectangle, which a child's layout may read before the button is placed or resized.
  RECT HelpButtonRect(int width, int height);
  // The graph's rectangle in the client area: the client less the insets and the status text.
  RECT GraphRect(const RECT& client);
  owl::TStatic* StatusText() const { return status_; }
  const Qor::String& CursorText() const { return cursorText_; }
  bool DrawingAbandoned() const { return abandoned_ != 0; }
  void ClearDrawingAbandoned() { abandoned_ = 0; }
  bool Rendering() const { return rendering_; }
  ViewPlotData* BlockSeries(std::int32_t plotId) const;
  // The results model the view reads: the document's unless another was set (null without
  // either). A set model (loops made by hand, a preview's own) is not owned and must outlive
  // the view or be unset.
  CardyxData* Results();
  void SetResultsModel(CardyxData* results);
  // The analysis runs online (model 1 setting 35 on and the host samples).
  bool IsOnlineAnalysis();
  // The text of a child control measured in the view font.
  SIZE GetChildTextExtent(int controlId);
  // The extent of `text` in the view font.
  SIZE GetTextExtent(const Qor::String& text);
  // The extent of `text` in `font` on the view's DC.
  SIZE GetTextExtent(std::u16string_view text, HFONT font);

  // ---- outputs (graph_view_output.cpp) -----------------------------------------------------
  // Draws the graph off-screen into `target` (reference: the DC whose resolution lays it out, or
  // null for the target's own) within `rect`. Never cut by the drawing limit.
  void RenderGraph(HDC target, HDC reference, const RECT& rect);
  // Copies the graph to the clipboard as an enhanced metafile; answers 1. A clipboard that cannot
  // be opened leaves everything unchanged.
  virtual LONG CopyGraph();
  // Prints (flag 1) or previews the graph through the host's print service; answers 1.
  LONG PrintGraph(bool preview);
  // "<document title>: <view name>".
  Qor::String PrintoutTitle();
  // "<y> = <S> * <x> <+|-> <A>, r² = <R>" with S and A in displayed units.
  Qor::String FormatRegressionText(double intercept, double slope, double rSquared);
  // The copy-regression command: its state and text, and the copy (CF_UNICODETEXT).
  void OnCopyRegressionEnable(IKivCommandEnabler* enabler);
  void OnCopyRegression();
  // The printouts made by this view that are still alive (told when the view goes).
  void AddPrintout(CardyxGraphViewBasePrintout* printout);
  void RemovePrintout(CardyxGraphViewBasePrintout* printout);

  // ---- window ---------------------------------------------------------------------------------
  void SetupWindow() override;
  void GetWindowClass(WNDCLASSW& wc) override;
  void Paint(owl::TDC& dc, bool erase, owl::TRect& rect) override;
  void EvSize(owl::uint sizeType, const owl::TSize& size) override;
  LRESULT EvCtlColor(WPARAM wparam, LPARAM lparam);
  void OnHelp();
  void Refresh(std::uint32_t flags) override;
  Qor::String GetCopyCommandText() override;
  Qor::String GetPrintCommandText() override;


 protected:
  // A new plotter (NewPlotter), or null when it cannot be allocated: then every plotter of the
  // graph is removed and OnPlotterAllocationFailed tells the user.
  template <class T>
  T* MakePlotter(MGraph1::Graph2DDrawer& engine) {
    try {
      return NewPlotter<T>();
    } catch (const std::bad_alloc&) {
      engine.ClearPlotters();
      OnPlotterAllocationFailed();
      return nullptr;
    }
  }
  // The message box "Out of memory :(" captioned with the view name (MB_ICONEXCLAMATION).
  virtual void OnPlotterAllocationFailed();
  // The channel's unit in the record of the first loop; false when the channel has none or the
  // document has no loop record (no analysis). `scale`, when given, receives the factor that
  // turns the analysis's values of the channel into the unit: UnitPrefixScale of it while a
  // units conversion is in force, else 1 (1 also on false).
  bool ChannelUnit(std::int32_t channel, PrefixedUnit& unit, double* scale = nullptr);
  // The results model's series source over the document's live models (null without document).
  PlotSeries* Series();

 private:
  void CreateGraphWindow();
  void ApplyDisplayInfo(MGraph1::Graph2DDrawer& engine);
  LONG OnCopyMessage();
  LONG OnPrintMessage();
  LONG OnPrintPreviewMessage();
  void OnMinimumSizeEvent(LONG_PTR data);
  void OnHostRepaint(LONG_PTR);
  void OnHostRepaintGraph(LONG_PTR);
  void OnHostDisplayChanged(LONG_PTR);
  void DetachPrintouts();

  MGraph1::Graph2DWindow* graph_ = nullptr;
  QorControls::TBmpTxtButton* help_ = nullptr;
  owl::TStatic* status_ = nullptr;
  Qor::String cursorText_;
  std::vector<std::unique_ptr<ViewPlotData>> blocks_;
  Qor::Bitset dirty_;
  std::uint16_t abandoned_ = 0;
  bool rendering_ = false;
  DWORD redrawStart_ = 0;
  std::vector<MGraph1::GlyphRecord> fitLine_;
  std::unique_ptr<PlotSeriesSettings> seriesSettings_;
  std::unique_ptr<PlotSeries> series_;
  std::vector<CardyxGraphViewBasePrintout*> printouts_;
  CardyxData* results_ = nullptr;

  friend class AbandonedDrawingAnnotation;
};

}  // namespace Cardyx
