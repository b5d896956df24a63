// ux_menu_gadget.cpp — the custom button gadget and the drop-down menu gadgets.
#include "controls/ux_menu_gadget.h"

#include <algorithm>

#include "platform/owl/dc.h"

// ---- UxCustomButtonGadget
// -------------------------------------------------------------------------

UxCustomButtonGadget::UxCustomButtonGadget(Gdiplus::Bitmap* image, SIZE size)
    : UxSizableButtonGadget(kCommandId, 0, image ? sBitmapText : sText, Command, true, Up,
                            SIZE{0, 0}) {
  if (image) SetGlyph(0, image, size);
}

void UxCustomButtonGadget::PaintThemedFace(owl::TDC& dc, const owl::TRect& rect) {
  DrawThemedFace(dc, rect, false);
}

namespace Qor {

// ---- Menu copies
// ----------------------------------------------------------------------------------

HMENU CopyPopupMenu(HMENU menu) {
  if (!::IsMenu(menu)) return nullptr;
  HMENU copy = ::CreatePopupMenu();
  const int count = ::GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    const auto position = static_cast<UINT>(i);
    UINT state = ::GetMenuState(menu, position, MF_BYPOSITION);
    WCHAR text[UxButtonMenuGadget::kMaxCaption + 1] = {};
    ::GetMenuStringW(menu, position, text, UxButtonMenuGadget::kMaxCaption + 1, MF_BYPOSITION);
    if (HMENU sub = ::GetSubMenu(menu, i)) {
      // A popup's state carries its item count in the high byte.
      ::AppendMenuW(copy, (state & 0xFF) | MF_POPUP, reinterpret_cast<UINT_PTR>(CopyPopupMenu(sub)),
                    text);
    } else {
      ::AppendMenuW(copy, state, ::GetMenuItemID(menu, i), (state & MF_SEPARATOR) ? nullptr : text);
    }
  }
  return copy;
}

// ---- UxMenuGadget
// ---------------------------------------------------------------------------------

UxMenuGadget::UxMenuGadget(HMENU menu, HWND commandWindow, Gdiplus::Bitmap* image, bool buttonMode)
    : UxCustomButtonGadget(image, SIZE{0, 0}),
      menu_(CopyPopupMenu(menu)),
      commandWindow_(commandWindow),
      buttonMode_(buttonMode) {}

UxMenuGadget::~UxMenuGadget() {
  if (menu_) ::DestroyMenu(menu_);
}

void UxMenuGadget::CancelPressedLook() {
  if (!(mouseState_ & kPressed)) return;
  mouseState_ &= ~kPressed;
  Invalidate(false);
}

void UxMenuGadget::ShowMenu(bool below) {
  owl::TGadgetWindow* window = GetGadgetWindow();
  if (!menu_ || !window || !window->GetHandle()) return;
  HWND hwnd = window->GetHandle();
  mouseState_ = (mouseState_ & ~kHot) | kPressed;
  Invalidate(false);
  Update();

  RECT screen = GetBounds();
  ::MapWindowPoints(hwnd, nullptr, reinterpret_cast<POINT*>(&screen), 2);
  if (below) {
    TPMPARAMS params{sizeof(TPMPARAMS), screen};
    lastResult_ = ::TrackPopupMenuEx(menu_, TPM_VERTICAL, screen.left, screen.bottom,
                                     commandWindow_, &params);
  } else {
    lastResult_ =
        ::TrackPopupMenuEx(menu_, TPM_LEFTBUTTON, screen.left, screen.top, commandWindow_, nullptr);
  }

  // The click that closed the menu must not open it again.
  MSG pending{};
  if (::PeekMessageW(&pending, hwnd, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_NOREMOVE)) {
    const owl::TPoint at(static_cast<short>(LOWORD(pending.lParam)),
                         static_cast<short>(HIWORD(pending.lParam)));
    if (pending.hwnd == hwnd && PtIn(at))
      ::PeekMessageW(&pending, hwnd, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_REMOVE);
  }
  CancelPressedLook();
}

void UxMenuGadget::LButtonDown(owl::uint keys, const owl::TPoint& point) {
  if (buttonMode_)
    UxCustomButtonGadget::LButtonDown(keys, point);
  else
    ShowMenu(true);
}

void UxMenuGadget::LButtonUp(owl::uint keys, const owl::TPoint& point) {
  if (buttonMode_)
    UxCustomButtonGadget::LButtonUp(keys, point);
  else
    CancelPressedLook();
}

void UxMenuGadget::RButtonDown(owl::uint keys, const owl::TPoint& point) {
  if (buttonMode_)
    ShowMenu(false);
  else
    UxCustomButtonGadget::RButtonDown(keys, point);
}

void UxMenuGadget::RButtonUp(owl::uint keys, const owl::TPoint& point) {
  CancelPressedLook();
  UxCustomButtonGadget::RButtonUp(keys, point);
}

// ---- UxButtonMenuGadget
// ---------------------------------------------------------------------------

UxButtonMenuGadget::UxButtonMenuGadget(HMENU menu, HWND commandWindow,
                                       const std::u16string& caption, Gdiplus::Bitmap* image)
    : UxMenuGadget(menu, commandWindow, image, false) {
  SetShrinkWrap(true, true);
  if (!caption.empty()) {
    caption_ = caption;
  } else if (::IsMenu(menu)) {
    WCHAR first[kMaxCaption + 1] = {};
    const int n = ::GetMenuStringW(menu, 0, first, kMaxCaption + 1, MF_BYPOSITION);
    caption_.assign(first, static_cast<size_t>(std::clamp(n, 0, kMaxCaption)));
  }
  SetText(caption_.c_str());
  SetAlign(aCenter);
  // The width stays what the caption needs now; the height follows the window's layout.
  owl::TSize size;
  GetDesiredSize(size);
  SetBounds(owl::TRect(0, 0, size.cx, size.cy));
  SetShrinkWrap(false, true);
}

}  // namespace Qor
