// accordion.h — one collapsible panel: a header bar (arrow, optional warning or done icon, title)
// and below it a content window that the parent supplies when the panel expands. Expanding and
// collapsing animate the height on timer 113; hovering the header cross-fades its hot look;
// hovering the warning icon shows a warning balloon. User-interface thread only.
//
// Notifications to the parent (WM_NOTIFY, wParam = control id, header source = the panel):
//   0x8001 every animation tick, after the panel resized itself
//   0x8002 the panel starts expanding (AccordionNotify: the parent may fill in the content window)
//   0x8003 the panel starts collapsing
//   0x8004 the header button was clicked (the button is not shown)
//   0x8005 the header's hot state changed
//   0x8006 the mouse left the panel while the header was painted hot
// Messages to the panel:
//   0x401 refit to the content when expanded; 0x402 (title, text) set or clear the warning;
//   0x403 (flag) set the done look.
#pragma once
#include <memory>
#include <string>

#include "controls/balloon_help.h"
#include "platform/atl/atlwin.h"
#include "platform/images/gdiplus.h"
#include "platform/win/gdi/wingdi.h"

// The record of notification 0x8002.
struct AccordionNotify {
  NMHDR hdr;
  HWND content;  // none when sent; the parent may set the window to show
};

namespace QorControls {

inline constexpr UINT kAccordionTick = 0x8001, kAccordionExpanding = 0x8002,
                      kAccordionCollapsing = 0x8003, kAccordionHeaderButton = 0x8004,
                      kAccordionHotChanged = 0x8005, kAccordionLeftHot = 0x8006;
inline constexpr UINT kAccordionRefit = 0x401, kAccordionSetWarning = 0x402,
                      kAccordionSetDone = 0x403;

using AccordionTraits =
    ATL::CWinTraits<WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, WS_EX_CONTROLPARENT>;

class Accordion : public ATL::CWindowImpl<Accordion, ATL::CWindow, AccordionTraits> {
 public:
  DECLARE_WND_CLASS_EX(nullptr, CS_DBLCLKS, COLOR_WINDOW)

  enum State { kCollapsed = 0, kExpanding = 1, kExpanded = 2, kCollapsing = 3 };
  static constexpr UINT_PTR kAnimationTimer = 113;
  static constexpr DWORD kAnimationMs = 120;

  Accordion();
  ~Accordion() override;

  BEGIN_MSG_MAP(Accordion)
  MESSAGE_HANDLER(WM_CREATE, OnCreate)
  MESSAGE_HANDLER(WM_NCDESTROY, OnNcDestroy)
  MESSAGE_HANDLER(WM_SIZE, OnSize)
  MESSAGE_HANDLER(WM_WINDOWPOSCHANGING, OnWindowPosChanging)
  MESSAGE_HANDLER(WM_TIMER, OnTimer)
  MESSAGE_HANDLER(WM_MOUSEMOVE, OnMouseMove)
  MESSAGE_HANDLER(WM_MOUSELEAVE, OnMouseLeave)
  MESSAGE_HANDLER(WM_LBUTTONUP, OnLButtonUp)
  MESSAGE_HANDLER(WM_LBUTTONDBLCLK, OnLButtonDblClk)
  MESSAGE_HANDLER(WM_PAINT, OnPaint)
  MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBkgnd)
  MESSAGE_HANDLER(kAccordionRefit, OnRefit)
  MESSAGE_HANDLER(kAccordionSetWarning, OnSetWarning)
  MESSAGE_HANDLER(kAccordionSetDone, OnSetDone)
  END_MSG_MAP()

  // Expands or collapses with the animation; returns the result of SetTimer (0 when nothing was
  // to do).
  UINT_PTR SetExpanded(bool expand);

  int State() const { return state_; }
  bool Expanded() const { return expanded_; }
  bool Done() const { return done_; }
  bool Warning() const { return warning_; }
  bool Hot() const { return hot_; }
  HWND Content() const { return content_; }
  int HeaderHeight() const { return headerHeight_; }
  HFONT TitleFont() const { return titleFont_; }
  const std::u16string& WarningTitle() const { return warningTitle_; }
  const std::u16string& WarningText() const { return warningText_; }
  // Geometry in client coordinates (the header is the client rectangle cut to its height).
  int Indent() const;
  RECT ArrowRect();
  RECT IconRect();
  RECT TitleRect(HDC dc);

 protected:
  virtual void DrawBackground(HDC dc, bool hot);
  virtual void DrawHeader(HDC dc, bool hot);
  virtual void DrawTitle(HDC dc, bool hot);
  virtual COLORREF GetTitleColour() { return RGB(68, 68, 68); }
  virtual COLORREF GetHotTitleColour() { return RGB(0, 0, 0); }

  virtual void ShowWarningBalloon();
  // The balloon ShowWarningBalloon shows (a heap object that deletes itself once shown).
  virtual WTL::CBalloonHelp* MakeBalloon();

 private:
  using Image = std::unique_ptr<Gdiplus::Bitmap>;

  LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnNcDestroy(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnWindowPosChanging(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnTimer(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnMouseMove(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnMouseLeave(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnLButtonUp(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnLButtonDblClk(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnPaint(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnEraseBkgnd(UINT, WPARAM, LPARAM, BOOL&) { return 1; }
  LRESULT OnRefit(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnSetWarning(UINT, WPARAM, LPARAM, BOOL&);
  LRESULT OnSetDone(UINT, WPARAM, LPARAM, BOOL&);

  LRESULT Notify(UINT code, NMHDR* header = nullptr);
  RECT HeaderRect();
  void RepaintHeaderNow();
  void StartAnimation();
  int ContentHeight() const;
  Gdiplus::Bitmap* Load(Image& slot, UINT id);
  bool BufferedPaintAvailable() const;

  bool keepContent_ = false;
  int state_ = kCollapsed;
  bool expanded_ = false;
  bool ignoreNextClick_ = false;
  [[maybe_unused]] bool arrowAtLeft_ = false;        // not read
  bool paintedHot_ = false;
  bool hot_ = false;
  bool buttonHot_ = false;
  int collapsedHeight_ = 0;
  int startHeight_ = 0;
  int targetHeight_ = 0;
  int headerHeight_ = 0;
  int lastWidth_ = 0;
  DWORD startTick_ = 0;
  bool done_ = false;
  bool warning_ = false;
  [[maybe_unused]] bool showHeaderButton_ = false;  // not read
  bool immediatePaint_ = false;
  Image doneIcon_, arrowCollapsed_, arrowExpanded_, arrowCollapsedHot_, arrowExpandedHot_,
      warningIcon_, headerButton_, headerButtonHot_;
  POINT lastMouse_{-32768, -32768};
  RECT balloonRect_{0, 0, 0, 0};
  HFONT titleFont_ = nullptr;
  HWND content_ = nullptr;
  std::u16string warningTitle_, warningText_;
  [[maybe_unused]] bool flatStyle_ = false;  // not read
};

}  // namespace QorControls
