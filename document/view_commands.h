// view_commands.h — what the document's view, dialog and workflow commands send the host and
// what they need from the window side.
//
// The document never makes a view: it asks the host with view messages (hostclient/
// kiv_interfaces.h, KIV_MSG_…) sent through its own message sender, and the host shows, places
// or opens the view. Each payload starts with an int32 data kind and is packed without padding:
//   show         KIV_MSG_SHOW_VIEW_TYPE {4, type, uint8 0}                       flags 0
//   pane         KIV_MSG_WORKFLOW_PANE  {20, type, 0 hide / 1 show}              0x100020 + property
//   view state   KIV_MSG_VIEW_STATE     {20, type, 64}                           0x100021
//   restore      KIV_MSG_RESTORE_VIEW   {276, type, 1, 0xF120 (SC_RESTORE)}      0x100021
//   place        KIV_MSG_PLACE_VIEW     {2068, type, 1, left, top, right, bottom} 0x100021, or
//                                       0x100029 with the placement property attached
//   arrange      KIV_MSG_ARRANGE_VIEWS  {0}                                      0x100000
//
// The window side (document/ui) fills three seams when the module is loaded; unfilled, the
// document runs headless: a window's client area is 0 x 0, the plots popup is left as it is and
// there is no active window. Seams are set and read atomically and must not throw.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/base/windef.h"

namespace Cardyx {

#pragma pack(push, 1)
struct ShowViewPayload {
  std::int32_t kind = 4;
  std::int32_t type = 0;
  std::uint8_t zero = 0;
};
struct ViewValuePayload {
  std::int32_t kind = 20;
  std::int32_t type = 0;
  std::int32_t value = 0;
};
struct RestoreViewPayload {
  std::int32_t kind = 276;
  std::int32_t type = 0;
  std::int32_t one = 1;
  std::int32_t command = 0xF120;  // SC_RESTORE
};
struct PlaceViewPayload {
  std::int32_t kind = 2068;
  std::int32_t type = 0;
  std::int32_t one = 1;
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};
struct NoValuesPayload {
  std::int32_t kind = 0;
};
#pragma pack(pop)
static_assert(sizeof(ShowViewPayload) == 9 && sizeof(ViewValuePayload) == 12 &&
              sizeof(RestoreViewPayload) == 16 && sizeof(PlaceViewPayload) == 28);

// The send flags of the view messages.
inline constexpr DWORD kPaneMessageFlags = 0x100020;
inline constexpr DWORD kPlaceMessageFlags = 0x100021;
inline constexpr DWORD kCreatePlacedViewFlags = 0x100029;
inline constexpr DWORD kArrangeMessageFlags = 0x100000;
// The view-state value sent before a view is placed.
inline constexpr std::int32_t kViewStateBeforePlacing = 64;
// The saline calibration view's size when the command creates it, in client pixels.
inline constexpr std::int32_t kSalineViewSide = 450;

// The numbers (of the document GUID) of the view types the commands show.
enum : std::uint16_t {
  kHemodynamicsTableViewNumber = 2,
  kLoopViewTypeNumber = 4,
  kPrswViewNumber = 5,
  kDpdtViewNumber = 7,
  kSalineViewNumber = 8,
  kPvaEdvViewNumber = 9,
  kPvaEspViewNumber = 10,
  kCuvetteViewNumber = 11,
  kWorkflowPaneNumber = 12,
};

// One item of the plots submenu: its id (1–6), its text and the command it stands for.
struct PlotsMenuItem {
  UINT id;
  const char16_t* text;
};

// The client area of a window in pixels; false (and 0 x 0) when it cannot be told.
using ClientSizeFn = bool (*)(HWND window, std::int32_t* width, std::int32_t* height);
void SetClientSizeSeam(ClientSizeFn fn);
void WindowClientSize(HWND window, std::int32_t* width, std::int32_t* height);

// Empties the popup menu from its last position down to its first, then appends the items in
// order as string items.
using ReplacePopupItemsFn = void (*)(HMENU popup, const PlotsMenuItem* items, std::size_t count);
void SetReplacePopupItemsSeam(ReplacePopupItemsFn fn);
void ReplacePopupItems(HMENU popup, const std::vector<PlotsMenuItem>& items);

// The active window (the owner of the workflow-mode dialog), or null.
using ActiveWindowFn = HWND (*)();
void SetActiveWindowSeam(ActiveWindowFn fn);
HWND ActiveWindow();

// Empties the three seams (tests).
void ResetViewCommandWindowSeams();

}  // namespace Cardyx
