// balloon_check_box.h — QorControls::TBalloonCheckBox, a check box that explains itself in a
// balloon (WTL::CBalloonHelp) when the mouse rests on it: 750 ms after the mouse came to rest (a
// move of more than 3 pixels restarts the delay), the balloon appears with its tail at the check
// box's screen top-left + (7, 7), the owner's title and content and the information icon. A click
// or key press during the hover suppresses it until the mouse leaves; once shown, a further move
// shows it again at once. The owner wraps the content with WrapTextLines. User-interface thread
// only.
#pragma once
#include <string>

#include "platform/owl/controls.h"

namespace WTL {
class CBalloonHelp;
}

namespace QorControls {

class TBalloonCheckBox : public owl::TCheckBox {
 public:
  static constexpr UINT_PTR kHoverTimer = 1;
  static constexpr int kMoveTolerance = 3;  // px
  static constexpr POINT kAnchorOffset{7, 7};
  static constexpr UINT kBaseOptions = 0x7200;  // no fades, self-deleting, closed by the mouse
  static constexpr UINT kBalloonFormat = 0x2111;

  TBalloonCheckBox(owl::TWindow* parent, int id, LPCWSTR text, int x, int y, int w, int h,
                   owl::TModule* module = nullptr);
  // Binds the parent dialog's control `resourceId`.
  TBalloonCheckBox(owl::TWindow* parent, int resourceId, owl::TModule* module = nullptr);

  void SetBalloon(const std::u16string& balloonTitle, const std::u16string& balloonContent) {
    title = balloonTitle;
    content = balloonContent;
  }
  // A new self-deleting balloon (see the file comment).
  void ShowBalloon();

  void EvMouseMove(owl::uint modKeys, const owl::TPoint& point) override;
  void EvTimer(owl::uint timerId) override;
  void EvLButtonDown(owl::uint modKeys, const owl::TPoint& point) override;
  void EvRButtonDown(owl::uint modKeys, const owl::TPoint& point) override;
  void EvMButtonDown(owl::uint modKeys, const owl::TPoint& point) override;
  void EvKeyDown(owl::uint key, owl::uint repeatCount, owl::uint flags) override;
  LRESULT WindowProc(UINT msg, WPARAM wparam, LPARAM lparam) override;

  bool Shown() const { return shown_; }
  bool Suppressed() const { return suppressed_; }

  // Settings the owner sets.
  bool balloonEnabled = true;
  int balloonTimeoutMs = 0;  // 0: the balloon stays until the mouse moves or the app deactivates
  int hoverDelayMs = 750;
  UINT extraOptions = 0x4C00;
  std::u16string title = u"Title";
  std::u16string content = u"Content";
  LPCWSTR icon = IDI_INFORMATION;  // a system icon name; null: no icon

  DECLARE_RESPONSE_TABLE(TBalloonCheckBox);

 protected:
  virtual WTL::CBalloonHelp* MakeBalloon();

 private:
  void Suppress();
  bool shown_ = false;
  bool suppressed_ = false;
  POINT lastMouse_{0, 0};
  bool tracking_ = false;
};

}  // namespace QorControls
