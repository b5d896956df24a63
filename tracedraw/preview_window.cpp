// preview_window.cpp — the preview windows: their controls, the drawer list and the optional
// drawers.
#include "tracedraw/preview_window.h"

#include <algorithm>
#include <set>

#include "tracedraw/drawer_base.h"
#include "tracedraw/preview_control_window.h"
#include "tracedraw/trace_control_window.h"

namespace TrellDraw {

Qor::UIElement* PreviewDataWin::CreatePreviewControl(std::uint32_t paneFlags) {
  auto* control = new PreviewControlWin(Parent, *this, paneFlags);
  // The control is a child of this window's parent, not of this window. Without a parent handle
  // only the object is made, and its methods test HWindow. AttachWindow takes ownership of the
  // result.
  if (Parent != nullptr && Parent->HWindow != nullptr) control->Create();
  return control;
}

PreviewDataWinWButtons::PreviewDataWinWButtons(owl::TWindow* parent, IUnknown* document,
                                               std::uint32_t paneFlags)
    : PreviewDataWin(parent, document, paneFlags) {
  // The lambda captures this, so the destructor clears it before the base parts are torn down.
  showOptional = [this](bool show) { ShowOptional(show); };
  options = 0;
}

PreviewDataWinWButtons::~PreviewDataWinWButtons() { showOptional = nullptr; }

Qor::UIElement* PreviewDataWinWButtons::CreateTraceControl(std::uint32_t flags) {
  auto* control = new TraceControlWin(Parent, *this, flags);
  if (Parent != nullptr && Parent->HWindow != nullptr) control->Create();
  return control;
}

HRESULT PreviewDataWinWButtons::AddDrawer(ITrellRecordDrawerFace* drawer) {
  if (drawer == nullptr) return E_POINTER;
  // Only trace drawers report the scale they are drawn against.
  const LONG scale = drawer->GetKind() == kDrawerKindTrace ? drawer->GetScaleNumber() : 0;
  TraceDrawerItem item;
  item.drawer = ComPtr<ITrellRecordDrawerFace>(drawer);
  item.optional = scale == 2;
  // The item is listed before it is attached, so it stays in the list even if attaching fails.
  drawers_.push_back(item);
  HRESULT hr = S_OK;
  // An optional drawer added while those are hidden is only listed, with S_OK; ShowOptional(true)
  // attaches it later.
  if (!item.optional || showOptional_) hr = AttachDrawer(item.lane, 0, drawer);
  // The whole list is searched, not just the new item, so adding a scale 1 drawer after a scale 2
  // one keeps the second scale visible.
  const bool anyOptional = std::any_of(drawers_.begin(), drawers_.end(),
                                       [](const TraceDrawerItem& i) { return i.optional; });
  if (anyOptional) {
    if (auto* trace = dynamic_cast<TraceControlWin*>(TraceControl())) {
      trace->SetAllowedButtons(kTraceAllButtons);
    }
  }
  if (ChannelPane* lane = Lane(0)) {
    if (IHostScaleControl* second = lane->Control(2)) second->Show(anyOptional ? TRUE : FALSE);
  }
  return hr;
}

void PreviewDataWinWButtons::ClearDrawerList() {
  // The set makes sure each lane is emptied once, however many drawers share it. This happens
  // before the list drops its references.
  std::set<std::int32_t> lanes;
  for (const TraceDrawerItem& item : drawers_) lanes.insert(item.lane);
  for (std::int32_t l : lanes)
    if (ChannelPane* lane = Lane(l)) lane->RemoveDrawers(0, kNoChannelRef);
  drawers_.clear();
  if (ChannelPane* lane = Lane(0)) {
    if (IHostScaleControl* second = lane->Control(2)) second->Show(FALSE);
  }
}

void PreviewDataWinWButtons::ShowOptional(bool show) {
  // Stored first, as AddDrawer consults it for drawers added later.
  showOptional_ = show;
  std::set<std::int32_t> lanes;
  for (const auto& item : drawers_) lanes.insert(item.lane);
  for (std::int32_t index : lanes) {
    if (ChannelPane* lane = Lane(index)) lane->RemoveDrawers(0, kNoChannelRef);
  }
  MarkChildrenDirty();
  InvalidateAll(false);
  // Everything is removed and attached again in list order, so returning drawers regain their
  // place. With drawers on scales 1, 2, 1, hiding attaches the first and third.
  for (const auto& item : drawers_) {
    if (item.optional && !show) continue;
    AttachDrawer(item.lane, 0, item.drawer.Get());
  }
}

}  // namespace TrellDraw
