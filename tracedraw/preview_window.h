// preview_window.h — the preview windows: PreviewDataWin (a data window over a preview pane that
// creates its preview control) and PreviewDataWinWButtons (a preview window with a list of drawers
// it attaches to the pane's first lane, and the optional drawers the trace control switches).
//
// AddDrawer keeps each drawer in the list in order. A trace drawer (kind kDrawerKindTrace) drawn
// against the lane's second scale is optional: it is drawn unless the optional drawers are hidden
// (the trace control's source-only toggle); graticule and event drawers, which report no scale
// number, never are. The first lane's second scale is shown exactly while the list holds an
// optional drawer. ShowOptional detaches every listed drawer from its lane and attaches them again
// in list order, leaving out the optional ones while they are hidden.
//
// This system's preview creates no trace control (options 0); options bit 0 asks for one.
// User-interface thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "tracedraw/data_window.h"
#include "tracedraw/preview_pane.h"

namespace TrellDraw {

class PreviewDataWin : public DataWin<PreviewDataPane> {
 public:
  // A child of `parent` over the source `document` (held), in state 100.
  PreviewDataWin(owl::TWindow* parent, IUnknown* document, std::uint32_t paneFlags)
      : DataWin<PreviewDataPane>(parent, document, paneFlags) {}

  // A PreviewControlWin in the pane's parent window.
  Qor::UIElement* CreatePreviewControl(std::uint32_t paneFlags) override;
};

// One entry of the drawer list.
struct TraceDrawerItem {
  std::int32_t lane = 0;
  std::int32_t subIndex = 0;
  ComPtr<ITrellRecordDrawerFace> drawer;
  bool optional = false;
};

class PreviewDataWinWButtons : public PreviewDataWin {
 public:
  PreviewDataWinWButtons(owl::TWindow* parent, IUnknown* document, std::uint32_t paneFlags);
  ~PreviewDataWinWButtons() override;

  // A TraceControlWin in the pane's parent window.
  Qor::UIElement* CreateTraceControl(std::uint32_t options) override;

  // Adds `drawer` to the list (held) and attaches it unless it is optional while hidden; the
  // pane's attach result.
  HRESULT AddDrawer(ITrellRecordDrawerFace* drawer);
  // Shows (true) or hides the optional drawers; see above.
  void ShowOptional(bool show);

  const std::vector<TraceDrawerItem>& DrawerList() const { return drawers_; }
  // Removes every drawer of the list from its lane and releases it (the list is empty after).
  void ClearDrawerList();
  bool OptionalShown() const { return showOptional_; }

 private:
  std::vector<TraceDrawerItem> drawers_;
  bool showOptional_ = true;
};

}  // namespace TrellDraw
