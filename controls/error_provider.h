// error_provider.h — QorControls::ErrorProvider, the small error, warning or information icon
// placed beside a control whose value is invalid. It stays hidden until its user sets a title and
// message (SetError); hovering it then shows the message in a balloon (WTL::CBalloonHelp) or in a
// plain tip popup (Qor::Popup), or nothing, as its flags say.
//
// Flags, normalised at setup so that exactly one bit of each group is set:
//   icon:  0x10 warning, 0x8 error, 0x20 information (in this order of precedence; default 0x8)
//   hover: 0x1 balloon, 0x2 tip popup, 0x4 nothing (default 0x1)
//   0x40:  a link line in the balloon (with a link text and a link callback)
// The icon is trunc(12 dpi / 96) pixels square: the list of the three shell stock icons is made at
// construction with the screen's DPI, the window is sized at setup with its monitor's DPI and
// keeps the creation rectangle's left and bottom edges. Without the icon list (a stock icon could
// not be had) the window paints nothing but still reacts to the mouse. User-interface thread only.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "controls/popup.h"
#include "platform/images/image_list.h"
#include "platform/owl/controls.h"

namespace WTL {
class CBalloonHelp;
}

namespace QorControls {

class ErrorProvider : public owl::TStatic {
 public:
  enum Flags : int {
    kBalloon = 0x1,
    kTipPopup = 0x2,
    kNoHover = 0x4,
    kErrorIcon = 0x8,
    kWarningIcon = 0x10,
    kInfoIcon = 0x20,
    kLink = 0x40,
  };
  static constexpr int kDesignSize = 12;        // px at 96 DPI
  static constexpr int kDefaultControlId = 1062;  // the dialog control bound from a resource
  static constexpr UINT_PTR kTipTimer = 1;
  static constexpr int kTipTickMs = 50;
  static constexpr int kTipDurationMs = 5000;
  static constexpr int kMoveTolerance = 3;       // px the mouse moves before a new balloon
  static constexpr POINT kTipOffset{-3, 19};     // from the cursor to the tip's point
  static constexpr UINT kBalloonOptions = 0x87E00, kBalloonLinkOptions = 0xE7E00,
                        kBalloonFormat = 0x2111;

  // A hidden icon at (x, y) of its parent's client area; `width` and `height` only place its
  // bottom edge (see above).
  ErrorProvider(owl::TWindow* parent, int id, int x, int y, int width, int height,
                owl::TModule* module = nullptr, int flags = kErrorIcon | kBalloon);
  // Binds the parent dialog's control 1062 with flags 9. The parent owns the new object.
  static ErrorProvider* ErrorProviderFromResource(owl::TWindow* parent);
  ~ErrorProvider() override;

  // Sets title and message and shows the icon; ClearError empties both and hides it.
  void SetError(const std::u16string& errorTitle, const std::u16string& errorMessage);
  void ClearError();
  // The balloon's link line: the text, the callback it runs, and flag 0x40.
  void SetLink(const std::u16string& text, std::function<void()> callback);

  void SetupWindow() override;
  void EvPaint() override;
  bool EvEraseBkgnd(HDC dc) override;
  void EvMouseMove(owl::uint modKeys, const owl::TPoint& point) override;
  void EvLButtonDown(owl::uint modKeys, const owl::TPoint& point) override;
  void EvMButtonDown(owl::uint modKeys, const owl::TPoint& point) override;
  void EvRButtonDown(owl::uint modKeys, const owl::TPoint& point) override;
  void EvTimer(owl::uint timerId) override;
  void EvMouseLeave() override;

  // Shows the message in a new self-deleting balloon anchored at the icon's centre; its hot
  // rectangle is the icon, and with a link also the balloon itself (the cursor may move from the
  // icon into the balloon to click the link).
  void ShowBalloon();

  int GetFlags() const { return flags; }
  // The icon's image-list index for the flags: error 0, warning 1, information 2.
  int IconIndex() const;
  HIMAGELIST Icons() const { return icons_; }
  const Qor::Popup* TipPopup() const { return popup_.get(); }

  // Users set these directly as well.
  int flags;
  std::u16string title;
  std::u16string message;
  std::u16string linkText;
  std::function<void()> clickCallback;
  std::function<void()> linkCallback;

  DECLARE_RESPONSE_TABLE(ErrorProvider);

 protected:
  // The balloon ShowBalloon creates (tests count and inspect them).
  virtual WTL::CBalloonHelp* MakeBalloon();

 private:
  struct FromResourceTag {};
  ErrorProvider(owl::TWindow* parent, FromResourceTag);
  void Init();
  void StartTip();
  void RemoveTip();

  HIMAGELIST icons_ = nullptr;
  POINT lastMouse_{0, 0};
  std::unique_ptr<Qor::Popup> popup_;
  bool popupShown_ = false;
  int hoverMs_ = 0;
  bool tracking_ = false;
};

// The flags with one bit of each group (see the file comment); other bits are kept.
int NormaliseErrorProviderFlags(int flags);

}  // namespace QorControls
