// comment_popup.h — CommentPopup, the small disabled popup that shows a comment's marker, the
// event time ("t = <time>", bold) and the comment's text (word-wrapped).
//
// Layout, in pixels of the screen DC, with w the normal font's average character width, h its
// height plus external leading and bw the bold font's average width: the label rectangle is
// (0, 0, 8w, h) moved by (9, 7); the text rectangle (0, h + 7, 40w, h + lines × h + 7) moved by
// (7, 7), lines = n / 40 + 1 for n text characters, at most 7; the window is their union grown by
// 7 on every side (40w + 14 wide, (lines + 1) h + 21 high); the time label starts at (label right
// + 2 bw, label top). The window's bottom-left corner is put on the anchor point (screen
// coordinates); on set-up it is kept 10 pixels inside the right edge of the work area and goes
// below the marker when its top would be above y = 10. The normal font is the default GUI face at
// 9 points of the screen DPI; the bold font is the same at weight 700. The popup is disabled
// (WS_POPUP | WS_DISABLED | WS_BORDER), so it never takes input or focus. It lives while its
// ICommentPopupWindow is held; a release to zero writes 0xC0000001 into the count and deletes it.
#pragma once
#include <atomic>

#include "foundation/qor_string.h"
#include "hostclient/view_interfaces.h"
#include "platform/owl/window.h"

class TrellCommentBase;

// Whether the host application is visible (null query: visible).
using ApplicationVisibleQuery = bool (*)();
void SetApplicationVisibleQuery(ApplicationVisibleQuery query);

class CommentPopup final : public owl::TWindow, public ICommentPopupWindow {
 public:
  // Creates and (when the application is visible) shows the window. The popup holds the comment.
  CommentPopup(owl::TWindow* parent, POINT anchor, TrellCommentBase* comment, IQorString* timeText,
               int markerHeight);

  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT GetComment(ITrellCommentEx** comment) override;
  HRESULT Refresh() override;

  LPCWSTR GetClassName() override { return u"CommentPopup"; }
  void GetWindowClass(WNDCLASSW& wc) override;
  void SetupWindow() override;
  void Paint(owl::TDC& dc, bool erase, owl::TRect& rect) override;

  const RECT& LabelRect() const { return labelRect_; }
  const RECT& TextRect() const { return textRect_; }
  POINT TextOrigin() const { return textOrigin_; }
  // "t = " and the time text, cut to 31 characters.
  Qor::String TimeLabel() const;

 private:
  ~CommentPopup() override;
  std::atomic<LONG> refs_{0};
  Qor::String timeText_;
  TrellCommentBase* comment_;
  POINT anchor_;
  HFONT normalFont_ = nullptr;
  HFONT boldFont_ = nullptr;
  int markerHeight_;
  RECT labelRect_{};
  RECT textRect_{};
  POINT textOrigin_{};
};
