// ux_gadget_window.h — OWL gadget windows drawn with the visual styles: the window keeps a theme
// handle of its theme class ("BUTTON" or "TOOLBAR") that follows WM_THEMECHANGED. The borderless
// form is a plain child; the no-erase form also leaves its background to its gadgets.
#pragma once
#include "platform/owl/gadgets.h"
#include "platform/theme/uxtheme.h"

namespace QorControls {

// Visual styles exist from Windows XP (NT 5.1) on.
bool VisualStylesPossible();

class UxGadgetWindow : public owl::TGadgetWindow {
 public:
  // themeClass 1: "BUTTON"; any other value: "TOOLBAR".
  explicit UxGadgetWindow(owl::TWindow* parent = nullptr, int themeClass = 0,
                          TTileDirection direction = Horizontal, HFONT font = nullptr,
                          owl::TModule* module = nullptr);
  ~UxGadgetWindow() override;

  LPCWSTR GetClassName() override { return u"UxGadgetWindow"; }
  void SetupWindow() override;
  LRESULT WindowProc(UINT msg, WPARAM wparam, LPARAM lparam) override;

  HTHEME Theme() const { return theme_; }
  LPCWSTR ThemeClassName() const { return themeClass_ == 1 ? u"BUTTON" : u"TOOLBAR"; }

 protected:
  // Closes the theme and, on Windows XP or later, opens it again for this window.
  void ReopenTheme();

 private:
  HTHEME theme_ = nullptr;
  int themeClass_;
};

class UxBorderlessGadgetWindow : public UxGadgetWindow {
 public:
  explicit UxBorderlessGadgetWindow(owl::TWindow* parent = nullptr,
                                    TTileDirection direction = Horizontal, HFONT font = nullptr,
                                    owl::TModule* module = nullptr);
};

class UxNoEraseGadgetWindow : public UxBorderlessGadgetWindow {
 public:
  using UxBorderlessGadgetWindow::UxBorderlessGadgetWindow;
  // The gadgets paint the whole window; erasing first would only flicker, so WM_ERASEBKGND is
  // answered as done without erasing.
  LRESULT WindowProc(UINT msg, WPARAM wparam, LPARAM lparam) override {
    if (msg == WM_ERASEBKGND) return 1;
    return UxBorderlessGadgetWindow::WindowProc(msg, wparam, lparam);
  }
};

}  // namespace QorControls
