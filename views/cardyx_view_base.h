// cardyx_view_base.h — Cardyx::CardyxViewBase, the base of every window the module shows inside
// the host's document frame (the Loop View, the relation plots, the calibration views, the
// Hemodynamics Table, the workflow pane).
//
// The view binds itself to the module document of its recording (found through the host document
// object's ICardyxDocInterface), to at most one setting model of that document, and to document
// event 33, whose change-flags word reaches the one operation through which every view rebuilds:
// Refresh. A view whose model id is kNoViewModel (the relation plots) binds no model.
//
// Binding:
//  - construction queries the host document object for ICardyxDocInterface and keeps the module
//    document without a reference (the view never outlives its document); a host document without
//    it leaves Document() null: the view then binds no model, observes nothing and only paints its
//    background (subclasses check HasDocument() before every use of the document);
//  - SetupWindow adds the document's subject and the model as subjects of the view's event handler
//    (so event 33 and the model's messages 34 to 37 reach the view's event table), creates the
//    child windows (OWL SetupWindow), and then delivers one model-changed event (34) naming every
//    setting the model binds, through the view's own observer proxy: every view initialises its
//    controls through its ordinary model-changed handler;
//  - EvDestroy detaches the view's event handler from its proxy (dropping the view's reference),
//    so events raised after the window is destroyed reach no handler.
//
// Event table (searched after a subclass's own): document event 33 → Refresh(flags); then
// ViewBase's copy and print command updates. Response table: WM_DESTROY → EvDestroy.
// Everything runs on the host's user-interface thread.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "document/model_base.h"
#include "foundation/qor_string.h"
#include "hostclient/ui/view_base.h"

namespace Cardyx {

class CardyxDocument;

// The model id of a view that binds no model.
inline constexpr int kNoViewModel = 0;

class CardyxViewBase : public ViewBase {
  KIV_DECLARE_EVENT_TABLE(CardyxViewBase, ViewBase)
  DECLARE_RESPONSE_TABLE(CardyxViewBase);

 public:
  // `viewName` is the window's title (for example "Loop View"). `modelId` names the setting model
  // the view binds (created by the document on first request), or kNoViewModel.
  CardyxViewBase(owl::TWindow* parent, IDocViewClass* viewClass, IDocView2* docView,
                 IUnknown* hostDocument, const Qor::String& viewName, owl::TModule* module,
                 int modelId);
  ~CardyxViewBase() override;

  // Rebuilds what the change-flags word of document event 33 names (document/cardyx_document.h,
  // kChange…). Called for every event 33.
  virtual void Refresh(std::uint32_t flags) = 0;

  // The host's third standard command is enabled in every module view.
  bool IsThirdCommandEnabled() override { return true; }

  // The text of the child control with that id; empty when there is no such child.
  Qor::String GetChildText(int controlId) const;

  // The module document (no reference), or null when the host document has none.
  CardyxDocument* Document() const { return document_; }
  bool HasDocument() const { return document_ != nullptr; }
  // The bound setting model, or empty (no model, or no document).
  const std::shared_ptr<ModelBaseNoTpl>& BoundModel() const { return model_; }
  int BoundModelId() const { return modelId_; }
  // The view name given at construction (the window's title).
  const Qor::String& Name() const { return name_; }

  void SetupWindow() override;
  void EvDestroy() override;
  // Before the view paints, its single-row controls (buttons, check boxes, texts, edits, combo
  // boxes) that the view's edge or their parent's would cut are hidden, and those it hid for that
  // are shown again once they fit: a control's text is seen whole or not at all.
  void Paint(owl::TDC& dc, bool erase, owl::TRect& rect) override;
  // Whether `window` lies whole inside `view`'s client area and that of every window between.
  static bool FitsInside(HWND view, HWND window);

  // The view font at this view's DPI, shared by every view of the process at that DPI (made at
  // its first use there), so that a view at another DPI gets its own.
  HFONT ViewFont();
  // A new view font: "Tahoma", height 13 × vertical DPI / 96 (truncated), weight 400.
  HFONT CreateViewFont();

 private:
  // The vertical DPI the view font is made for: the window's, 96 before it has one.
  UINT ViewFontDpi();
  void BindDocument(IUnknown* hostDocument);
  void OnDocumentEvent33(LONG_PTR flags);

  // Hides the single-row controls an edge would cut and shows again those it hid that fit now.
  void HideCutControls();

  std::shared_ptr<ModelBaseNoTpl> model_;
  std::vector<HWND> cutControls_;  // the controls hidden because an edge would cut them
  CardyxDocument* document_ = nullptr;
  Qor::String name_;
  int modelId_;
};

}  // namespace Cardyx
