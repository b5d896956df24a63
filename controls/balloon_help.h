// balloon_help.h — WTL::CBalloonHelp, a balloon tip: a short-lived top-level popup (window class
// "XPBalloonHelp") with a rounded body and a tail whose tip points at an anchor on the screen, an
// optional icon, a bold title, word-wrapped content, an optional link line and an optional close
// button. Drawn with the visual-style classes "TOOLTIP" and "TEXTSTYLE" when styles are in use,
// with plain GDI otherwise; every themed call that fails falls back to the plain element.
//
// Users create it with `new`, configure it, call Create and forget it: with option
// kDeleteOnDestroy the object deletes itself on its window's final message. Sizes are designed at
// 96 DPI: margin ceil(8 s) and tail ceil(20 s), s = the larger DPI of GetWindowDpi at
// construction / 96. The balloon holds the mouse capture while it is shown and never takes the
// focus. User-interface thread only.
#pragma once
#include <functional>
#include <string>

#include "platform/atl/atlwin.h"
#include "platform/images/image_list.h"
#include "platform/theme/uxtheme.h"
#include "platform/win/user/shell.h"

namespace WTL {

class CBalloonHelp
    : public ATL::CWindowImpl<CBalloonHelp, ATL::CWindow, ATL::CWinTraits<WS_POPUP, 0>> {
 public:
  // Option bits (Create).
  enum Options : UINT {
    kCloseButton = 0x1,     // close button in the title line
    kDoubleOutline = 0x2,   // two offset outlines around the region
    kTopmost = 0x4,         // WS_EX_TOPMOST
    kCloseOnButtonA = 0x8,  // any left button press closes (as 0x10 and 0x20)
    kCloseOnButtonB = 0x10,
    kCloseOnButtonC = 0x20,
    kCloseOnMouseMove = 0x200,       // close when the mouse leaves (IsPointInHotArea)
    kCloseOnDeactivate = 0x800,      // close when the application is deactivated
    kDeleteOnDestroy = 0x1000,       // the object deletes itself with its window
    kShowNoFade = 0x2000,            // show without fading in
    kCloseNoFade = 0x4000,           // close without fading out
    kCreateHidden = 0x8000,          // create the window but do not show it
    kMoveWholeTail = 0x10000,        // a sideways shift moves the tail's base with the tip
    kMayEnterBalloon = 0x20000,      // the cursor may move inside the balloon
    kLinkIsHyperlink = 0x40000,      // the link line is a hyperlink (hand cursor, callback)
    kCloseOutsideHotRect = 0x80000,  // with 0x200: close outside the hot rectangle
  };
  // Format flags (Create; every user passes 0x2111).
  enum Format : UINT {
    kTitleAfterIcon = 0x1,
    kIconAtRight = 0x2,
    kCloseAtLeft = 0x1000,
    kCloseAtRight = 0x2000,
  };
  // Close-button states as DrawFrameControl draws them, and the pressed mark.
  static constexpr UINT kCloseFlat = 0x4000, kCloseHot = 0x1000, kCloseHotPushed = 0x1200,
                        kClosePressed = 0x200;

  DECLARE_WND_CLASS_EX(u"XPBalloonHelp", CS_SAVEBITS | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW,
                       COLOR_INFOBK)

  CBalloonHelp();
  ~CBalloonHelp() override;

  // The window property under which the balloon's window holds its content text (a pointer to
  // the text, valid while the window lives), for a reader that finds the window by its class,
  // such as a script runner's log; the title is the window's text.
  static constexpr char16_t kContentProperty[] = u"XPBalloonHelp.Content";

  // The message map. No exception leaves it: a handler that throws ends the message as handled
  // (theme failures are caught where they happen and drawn in the plain look).
  BOOL ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, LRESULT& result,
                            DWORD mapId = 0) override;

  // Stores the texts and settings (null content or URL: empty; a given anchor replaces the
  // anchor), makes the fonts, creates the window (or retitles an existing one), lays it out,
  // records the cursor as start point, captures the mouse, starts the timeout timer (not for 0)
  // and shows the balloon (see the options). False when the window cannot be created.
  virtual bool Create(HWND parent, LPCWSTR title, LPCWSTR content, const POINT* anchor,
                      UINT options, LPCWSTR url, UINT timeoutMs, UINT format);
  // Title-line and content size: width the larger of the two (raised to the minimum content
  // width), height margin + title line + content.
  virtual SIZE GetContentSize();
  // With 0x80000 inside a non-empty hot rectangle or (with 0x20000) the balloon's rectangle;
  // otherwise inside the balloon's rectangle (with 0x20000) or within the mouse tolerance of the
  // start point in both x and y. `point` is in screen coordinates.
  virtual bool IsPointInHotArea(POINT point);

  // Lays the balloon out at the anchor; nothing before the window exists.
  void PositionWindow();
  void SetAnchorPoint(POINT anchor) { anchor_ = anchor; }
  // The centre of the window's screen rectangle; re-lays out.
  void SetAnchorWindow(HWND window);
  // Icons (each replaces the image list and re-lays out). SetIcon keeps the icon's own size;
  // the stock and system icons are drawn at 32 x 32 over the background colour and shrunk to
  // floor(16 dpi / 96) of the balloon window. A failed stock-icon query leaves no icon.
  void SetIcon(HICON icon);
  void SetStockIcon(SHSTOCKICONID id);
  void SetIconResource(LPCWSTR name);
  // The content font (not owned); the stock default GUI font unless set before Create.
  void SetContentFont(HFONT font) { contentFont_ = font; }
  // Closes the balloon: fades out (unless 0x4000, and only when the tooltip animation and fade
  // settings are on), then posts WM_CLOSE to itself.
  void Hide();

  // Quadrant of the anchor on its monitor's work area: 0 upper right, 1 upper left, 2 lower left,
  // 3 lower right; a point on a middle line counts as right or lower.
  int GetAnchorQuadrant() const;
  RECT GetWorkArea() const;

  // Settings users set directly.
  std::u16string linkText;
  std::function<void()> linkCallback;
  RECT hotRect{0, 0, 0, 0};  // screen coordinates; layout fills it when empty
  int minContentWidth = 0;
  // Set before Create: the balloon also closes at the user's next action, as a control's own
  // warning balloon does: a key pressed, a mouse button pressed anywhere (the balloon holds the
  // capture, so a press on it or elsewhere comes to it) or the focus moving from the window that
  // had it when the balloon was shown. The time-out is Create's.
  bool closeOnUserAction = false;
  COLORREF textColor;
  COLORREF backgroundColor;

  // Layout results, for tests and the painters.
  int Margin() const { return margin_; }
  int TailSize() const { return tail_; }
  POINT TailBaseA() const { return baseA_; }
  POINT TailTip() const { return tip_; }
  POINT TailBaseB() const { return baseB_; }
  int Quadrant() const { return quadrant_; }
  HRGN RegionCopy() const { return region_; }
  RECT LinkRect() const { return linkRect_; }
  HIMAGELIST IconList() const { return icon_; }
  UINT CloseState() const { return closeState_; }
  UINT OptionBits() const { return options_; }
  POINT StartPoint() const { return start_; }

 protected:
  void OnFinalMessage(HWND window) override;

 private:
  // A theme handle for one class, opened on first use; failures throw XQor.
  struct BalloonTheme {
    HWND window = nullptr;
    std::u16string className;
    HTHEME theme = nullptr;
    HTHEME Get();
    void Close();
  };
  struct ThemedLayout {
    RECT stem{0, 0, 0, 0};
    RECT body{0, 0, 0, 0};
    int quadrant = 0;
  };

  bool ThemedBackground() const;
  bool ThemedText() const;
  SIZE CloseButtonSize();
  RECT CloseButtonRect();
  // Measures (draw false) or draws the title line / content with the client's top-left at
  // `origin`; `area` is the width content wraps within.
  SIZE LayoutTitleLine(HDC dc, POINT origin, int clientWidth, bool draw);
  SIZE LayoutContent(HDC dc, POINT origin, bool draw);
  SIZE MeasureText(HDC dc, BalloonTheme& theme, int part, int state, const std::u16string& text,
                   UINT format, const RECT& bounds, bool link);
  void DrawTextPart(HDC dc, BalloonTheme& theme, int part, int state, const std::u16string& text,
                    UINT format, const RECT& rect);
  void DrawCloseButton(HDC dc, const RECT& rect);
  void PaintClient(HDC dc, const RECT& client, bool background);
  void PaintNonClient(HDC dc, bool excludeClient, bool allowThemed);
  void DrawOutlines(HDC dc);
  HRGN MakeRegion(int width, int height);
  void HandleMouseMove(POINT client);
  void SetIconBitmap(HICON icon);
  int StemState() const;

  LRESULT OnPaint(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnEraseBackground(UINT, WPARAM, LPARAM, BOOL&) { return TRUE; }
  LRESULT OnNcPaint(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnNcCalcSize(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnPrint(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnMouseMove(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnLButtonDown(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnLButtonUp(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnCaptureChanged(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnMouseActivate(UINT, WPARAM, LPARAM, BOOL&) { return MA_NOACTIVATE; }
  LRESULT OnActivateApp(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnTimer(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnThemeChanged(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL&);

  // The balloons shown with closeOnUserAction, and the keyboard and CBT hooks that close them
  // (installed while any is shown).
  void WatchUserActions();
  void StopWatchingUserActions();
  void CloseForUserAction();
  static LRESULT CALLBACK KeyboardHook(int code, WPARAM wparam, LPARAM lparam);
  static LRESULT CALLBACK FocusHook(int code, WPARAM wparam, LPARAM lparam);
  HWND focusAtShow_ = nullptr;
  bool watching_ = false;
  bool closingForUser_ = false;

  int margin_;
  int tail_;
  int fadeMs_ = 200;
  UINT options_ = 0;
  UINT timeoutMs_ = 0;
  int tolerance_ = 3;
  HFONT titleFont_ = nullptr;
  HFONT contentFont_ = nullptr;
  std::u16string content_;
  std::u16string url_;
  POINT anchor_{0, 0};
  RECT workArea_{0, 0, 0, 0};
  HIMAGELIST icon_ = nullptr;
  POINT start_{0, 0};
  UINT closeState_ = kCloseFlat;
  HRGN region_ = nullptr;
  UINT format_ = 0;
  RECT linkRect_{0, 0, 0, 0};
  BalloonTheme tooltipTheme_;
  BalloonTheme textTheme_;
  ThemedLayout themed_;
  bool themedRegion_ = false;
  SIZE closeSize_{14, 14};
  int quadrant_ = 0;
  POINT baseA_{0, 0}, tip_{0, 0}, baseB_{0, 0};
};

}  // namespace WTL
