// ux_menu_gadget.h — gadgets with a themed face of their own and drop-down menus:
// - UxCustomButtonGadget: command 214, showing its text and a given image, with the themed face
//   of UxSizableButtonGadget without the flash.
// - Qor::UxMenuGadget: a custom button gadget holding its own copy of a popup menu whose commands
//   go to a command window. Normal mode: a left press shows the menu below the gadget
//   (TrackPopupMenuEx with TPM_VERTICAL, the gadget's rectangle excluded). Button mode: a left
//   press acts as a button and the right button shows the menu at the gadget's top-left corner
//   (TPM_LEFTBUTTON). After the menu closes, a pending WM_LBUTTONDOWN on the gadget itself is
//   taken off the queue, so that the click that closed the menu does not open it again, and the
//   pressed look is cancelled.
// - Qor::UxButtonMenuGadget: a menu gadget whose centred caption is the menu's first item (or a
//   given caption); its width is fixed at what that caption needs, its height shrink-wraps.
// User-interface thread only.
#pragma once
#include <string>

#include "controls/ux_sizable_button_gadget.h"

class UxCustomButtonGadget : public UxSizableButtonGadget {
 public:
  static constexpr int kCommandId = 214;
  // Takes over `image` (may be null); a size with both parts above 0 becomes the glyph size,
  // otherwise the image's own size is used.
  UxCustomButtonGadget(Gdiplus::Bitmap* image, SIZE size);
  const char16_t* GetTypeName() const override { return u"UxCustomButtonGadget"; }
  void PaintThemedFace(owl::TDC& dc, const owl::TRect& rect) override;
};

namespace Qor {

class UxMenuGadget : public UxCustomButtonGadget {
 public:
  // Copies `menu` (the caller keeps its own); commands of the menu go to commandWindow.
  UxMenuGadget(HMENU menu, HWND commandWindow, Gdiplus::Bitmap* image = nullptr,
               bool buttonMode = false);
  ~UxMenuGadget() override;
  const char16_t* GetTypeName() const override { return u"UxMenuGadget"; }

  void LButtonDown(owl::uint mod_keys, const owl::TPoint& point) override;
  void LButtonUp(owl::uint mod_keys, const owl::TPoint& point) override;
  void RButtonDown(owl::uint mod_keys, const owl::TPoint& point) override;
  void RButtonUp(owl::uint mod_keys, const owl::TPoint& point) override;

  HMENU GetMenu() const { return menu_; }
  HWND GetCommandWindow() const { return commandWindow_; }
  // What TrackPopupMenuEx returned for the last menu.
  BOOL GetLastResult() const { return lastResult_; }
  bool GetButtonMode() const { return buttonMode_; }
  void SetButtonMode(bool buttonMode) { buttonMode_ = buttonMode; }

 protected:
  // Shows the menu (below: normal mode; else at the top-left corner) and waits for it.
  void ShowMenu(bool below);
  void CancelPressedLook();

 private:
  HMENU menu_ = nullptr;
  HWND commandWindow_ = nullptr;
  BOOL lastResult_ = 0;
  bool buttonMode_ = false;
};

class UxButtonMenuGadget : public UxMenuGadget {
 public:
  static constexpr int kMaxCaption = 512;
  // The caption is `caption` when not empty, else the menu's first item's text (at most 512
  // characters).
  UxButtonMenuGadget(HMENU menu, HWND commandWindow, const std::u16string& caption = {},
                     Gdiplus::Bitmap* image = nullptr);
  const char16_t* GetTypeName() const override { return u"UxButtonMenuGadget"; }
  const std::u16string& GetCaption() const { return caption_; }

 private:
  std::u16string caption_;
};

// A new popup menu with the items of `menu` (texts, ids, states; popups copied deeply); null
// when `menu` is not a menu. The caller destroys it.
HMENU CopyPopupMenu(HMENU menu);

}  // namespace Qor
