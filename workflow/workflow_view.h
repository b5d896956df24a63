// workflow_view.h — Cardyx::WorkflowView, the "Cardyx Workflow" pane (view type 12, window class
// "CardyxWorkflowView"): a header with the title and a close mark, a scrolling column of
// collapsible panels (one QorControls::Accordion per step of the current workflow kind, in the
// order of the kind's step table) and a footer with the "Automatically tile views" check box and
// a help button.
//
// Expanding a panel makes the step's page inside it (the step class-object list) and makes that
// step the current step (setting 25 of model 9); only one panel is open at a time. Every panel
// carries the done mark (0x403) and clears the warning (0x402) from its step model's status.
// Choosing another kind (setting 0 of model 1) rebuilds every panel after the first, whose page
// survives. Each model the pane watches is observed once, however often the panels are rebuilt;
// a rebuild drops the observation of every step model but the set-up model's, and every
// observation ends when the window is destroyed.
//
// Geometry (client pixels; s = the monitor DPI / 96 of the axis concerned, sizes truncated):
//   header and footer bands  int(2.5 × the bold message font's ascent) high, at top and bottom;
//   layout window            between the bands, full width, vertical scroll bar;
//   panels                   left 10, right edge 10 inside the layout window, first top 10, gap
//                            10, collapsed int(22 × s) high;
//   close mark               PNG 192 (193 hovered), right edge 10, centred in the header;
//   help button              int(30 × s) × int(23 × s), right edge 9, centred in the footer;
//   check box                the footer less 10 left and right and 1 top and bottom, right edge
//                            1 left of the help button.
// User-interface thread only.
#pragma once
#include <deque>
#include <memory>
#include <set>
#include <vector>

#include "controls/accordion.h"
#include "controls/bmp_txt_button.h"
#include "document/cardyx_document.h"
#include "document/model_base.h"
#include "document/setting_ids.h"
#include "foundation/qor_string.h"
#include "foundation/unknown_imp.h"
#include "hostclient/kiv_event_handler.h"
#include "hostclient/ui/view_base.h"
#include "platform/images/gdiplus.h"
#include "platform/owl/layout.h"
#include "views/cardyx_view_base.h"

namespace Cardyx {

// The pane's fixed numbers.
inline constexpr WORD kWorkflowViewType = 12;
inline constexpr UINT kWorkflowTitleId = 191;
inline constexpr UINT kAutoTileTextId = 269;
inline constexpr UINT kHelpTipId = 134;
inline constexpr int kHelpGlyphId = 1002;
inline constexpr UINT kCloseMarkImage = 192, kCloseMarkHotImage = 193;
inline constexpr int kAutoTileBoxId = 1;
inline constexpr int kWorkflowHelpButtonId = 2;
inline constexpr int kFirstPanelId = 113;  // panel i has id 113 + i
inline constexpr COLORREF kWorkflowBandColour = 0xF0F0F0;
inline constexpr COLORREF kWorkflowLineColour = 0xDFDFDF;

// "Cardyx Workflow" (string 191), loaded once and kept.
const Qor::String& GetWorkflowViewTitle();

// Registers the pane as the view window of type 12 (SetViewWindowFactory).
void InstallWorkflowView();

class WorkflowView;

// The pane's observer of the set-up model and the step models (its own model 9 reaches it
// through the view base): event 34 of each goes to WorkflowView::UpdatePanelStates. A model is
// observed at most once.
class WorkflowModelWatch : public KivEventHandlerT<1>, public Qor::CComObjectRoot {
  KIV_DECLARE_EVENT_TABLE(WorkflowModelWatch, KivEventHandlerT<1>)

 public:
  explicit WorkflowModelWatch(WorkflowView& pane) : pane_(pane) {}
  ~WorkflowModelWatch() override;
  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override { return static_cast<ULONG>(InternalAddRef()); }
  ULONG Release() override { return static_cast<ULONG>(InternalRelease()); }

  // Observes the model unless it is observed already; false when it was (or is null).
  bool Observe(const std::shared_ptr<ModelBaseNoTpl>& model);
  // Ends every observation; every one but that of `kept`.
  void DropAll();
  void DropAllBut(const ModelBaseNoTpl* kept);
  size_t Count() const { return models_.size(); }

 private:
  void HandleModelChanged(const ModelChangedPayload* payload);
  WorkflowView& pane_;
  std::vector<std::shared_ptr<ModelBaseNoTpl>> models_;
};

class WorkflowView : public CardyxViewBase, public ContextualWindowDecorated {
  KIV_DECLARE_EVENT_TABLE(WorkflowView, CardyxViewBase)

 public:
  // The layout window between the header and the footer: holds the panels, scrolls them.
  class AccordionLayout : public owl::TLayoutWindow {
   public:
    explicit AccordionLayout(WorkflowView* pane);
    // Range 0 … 10 + Σ (panel client height + 10), page = the client height; skipped while the
    // window has no height. Redraws the window and its children at once.
    void UpdateScrollRange();
    void EvSize(owl::uint sizeType, const owl::TSize& size) override;
    void EvVScroll(owl::uint code, owl::uint thumbPos, HWND control) override;
    LRESULT EvNotify(owl::uint id, NMHDR& info) override;
    int ScrollPosition() const { return position_; }

    DECLARE_RESPONSE_TABLE(AccordionLayout);

   private:
    WorkflowView* pane_;
    int position_ = 0;
  };

  WorkflowView(owl::TWindow* parent, IDocViewClass* viewClass, IDocView2* docView,
               IUnknown* hostDocument, owl::TModule* module);
  ~WorkflowView() override;

  // The view window factory of type 12.
  static ViewBase* Make(owl::TWindow* parent, IDocViewClass* viewClass, IDocView2* docView,
                        IUnknown* hostDocument, owl::TModule* module);

  LPCWSTR GetClassName() override { return u"CardyxWorkflowView"; }
  void GetWindowClass(WNDCLASSW& wc) override;
  void SetupWindow() override;
  void Paint(owl::TDC& dc, bool erase, owl::TRect& rect) override;
  void EvSize(owl::uint sizeType, const owl::TSize& size) override;
  void EvMouseMove(owl::uint modKeys, const owl::TPoint& point) override;
  void EvMouseLeave() override;
  void EvLButtonDown(owl::uint modKeys, const owl::TPoint& point) override;
  void EvLButtonUp(owl::uint modKeys, const owl::TPoint& point) override;
  void EvDestroy() override;
  LRESULT OnNcDestroy(WPARAM, LPARAM);
  LRESULT OnCtlColorBtn(WPARAM dc, LPARAM control);
  void OnAutoTileClicked();
  void OnHelp();
  // The panels' notifications (the layout window passes them on).
  LRESULT OnPanelNotify(NMHDR& info);

  // The pane offers neither Copy nor Print.
  Qor::String GetCopyCommandText() override { return Qor::String(); }
  Qor::String GetPrintCommandText() override { return Qor::String(); }
  bool IsCopyEnabled() override { return false; }
  bool IsPrintEnabled() override { return false; }
  void OnShowChanged(bool) override {}
  // Document event 33 changes nothing the pane shows: its marks follow the models.
  void Refresh(std::uint32_t) override {}

  // Model changed: rebuilds the panels after the first when setting 0 changed, then the marks of
  // every panel, then the check box when setting 26 changed.
  void UpdatePanelStates(ModelBaseNoTpl* model, const SettingIdSet& changed);

  // For tests and the headless driver.
  size_t PanelCount() const { return panels_.size(); }
  QorControls::Accordion& Panel(size_t index) { return *panels_[index]; }
  AccordionLayout* Layout() const { return layout_; }
  owl::TCheckBox* AutoTileBox() const { return autoTileBox_; }
  QorControls::TBmpTxtButton* HelpButton() const { return help_; }
  int HeaderHeight() const { return bandHeight_; }
  RECT CloseMarkRect() const;
  RECT TitleRect() const { return titleRect_; }
  bool CloseMarkHot() const { return hot_; }
  size_t WatchedModelCount() const { return watch_ ? watch_->Count() : 0; }
  int PanelStateUpdates() const { return panelStateUpdates_; }
  HFONT BoldFont() const { return boldFont_; }

  DECLARE_RESPONSE_TABLE(WorkflowView);

 private:
  void OnViewModelChanged(const ModelChangedPayload* payload);
  void CreatePanels();
  void DestroyPanels();
  void ResizePanelList(size_t count);
  void LayoutPanels();
  void PlaceFooter(int width, int height);
  double ScaleX() const;
  double ScaleY() const;
  bool OverCloseMark(const owl::TPoint& point) const;
  void RepaintCloseMark();
  void DrawCloseMark(HDC dc, bool hot);

  std::unique_ptr<WorkflowModelWatch, void (*)(WorkflowModelWatch*)> watch_;
  HFONT font_ = nullptr;
  HFONT boldFont_ = nullptr;
  owl::TCheckBox* autoTileBox_ = nullptr;       // a child: the pane deletes it
  QorControls::TBmpTxtButton* help_ = nullptr;  // a child: the pane deletes it
  AccordionLayout* layout_ = nullptr;           // a child: the pane deletes it
  std::deque<std::unique_ptr<QorControls::Accordion>> panels_;
  std::deque<std::unique_ptr<owl::TWindow>> wrappers_;  // the panels' windows for the layout
  std::unique_ptr<Gdiplus::Bitmap> closeMark_, closeMarkHot_;
  SIZE closeMarkSize_{0, 0};
  RECT titleRect_{0, 0, 0, 0};
  int bandHeight_ = 0;
  bool drawnHot_ = false;  // the close mark as last drawn
  bool hot_ = false;       // the close mark as the mouse makes it now
  bool pressed_ = false;   // the left button went down on the mark
  bool bufferedPaint_ = false;
  int panelStateUpdates_ = 0;
  // Set while the panels go: a step page that closes may revert its models, and the notices
  // that follow leave the panels alone.
  bool closing_ = false;
};

// Whether buffered animation is available: an NT platform above major version 5 (tested once).
bool HasBufferedAnimation();

}  // namespace Cardyx
