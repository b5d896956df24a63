#include "hostclient/ui/comment_popup.h"

#include <algorithm>

#include "hostclient/ui/comment.h"
#include "platform/owl/dc.h"
#include "platform/theme/system_parameters.h"

namespace {
ApplicationVisibleQuery visibleQuery = nullptr;

void Offset(RECT& r, int dx, int dy) {
  r.left += dx;
  r.right += dx;
  r.top += dy;
  r.bottom += dy;
}
}  // namespace

void SetApplicationVisibleQuery(ApplicationVisibleQuery query) { visibleQuery = query; }

CommentPopup::CommentPopup(owl::TWindow* parent, POINT anchor, TrellCommentBase* comment,
                           IQorString* timeText, int markerHeight)
    : owl::TWindow(static_cast<owl::TWindow*>(nullptr), u"", nullptr),
      timeText_(timeText ? Qor::String::StringFromInterface(timeText) : Qor::String()),
      comment_(comment),
      anchor_(anchor),
      markerHeight_(markerHeight) {
  // The popup is a top-level window of its own: it is owned by its COM count, never by the OWL
  // object of the window it was opened from (which may go first).
  (void)parent;
  comment_->AddRef();
  HDC screen = GetDC(nullptr);
  LOGFONTW lf{};
  GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(lf), &lf);
  lf.lfHeight = screen ? -MulDiv(9, GetDeviceCaps(screen, LOGPIXELSY), 72) : 0;
  lf.lfWidth = 0;
  normalFont_ = CreateFontIndirectW(&lf);
  lf.lfWeight = FW_BOLD;
  boldFont_ = CreateFontIndirectW(&lf);
  int w = 0, h = 0, bw = 0;
  if (screen != nullptr) {
    TEXTMETRICW tm{};
    HGDIOBJ old = SelectObject(screen, normalFont_);
    GetTextMetricsW(screen, &tm);
    w = tm.tmAveCharWidth;
    h = tm.tmHeight + tm.tmExternalLeading;
    SelectObject(screen, boldFont_);
    GetTextMetricsW(screen, &tm);
    bw = tm.tmAveCharWidth;
    SelectObject(screen, old);
    ReleaseDC(nullptr, screen);
  }
  const int n = static_cast<int>(comment_->Text().Length());
  const int lines = std::min(n / 40 + 1, 7);
  labelRect_ = RECT{0, 0, 8 * w, h};
  textRect_ = RECT{0, h + 7, 40 * w, h + lines * h + 7};
  const int width = 40 * w + 14;
  const int height = (lines + 1) * h + 21;
  Offset(labelRect_, 9, 7);
  Offset(textRect_, 7, 7);
  textOrigin_ = POINT{labelRect_.right + 2 * bw, labelRect_.top};
  Attr.Style = 0x88800000u;  // WS_POPUP | WS_DISABLED | WS_BORDER
  Attr.X = anchor_.x;
  Attr.Y = anchor_.y - height;
  Attr.W = width;
  Attr.H = height;
  if (Create() && (visibleQuery == nullptr || visibleQuery())) ShowWindow(SW_SHOWNOACTIVATE);
}

CommentPopup::~CommentPopup() {
  if (HWindow != nullptr && ::IsWindow(HWindow)) ::DestroyWindow(HWindow);
  DeleteObject(normalFont_);
  DeleteObject(boldFont_);
  comment_->Release();
}

HRESULT CommentPopup::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (iid != IID_IUnknown && iid != IID_ICommentPopupWindow) return E_NOINTERFACE;
  *out = static_cast<ICommentPopupWindow*>(this);
  AddRef();
  return S_OK;
}
ULONG CommentPopup::AddRef() { return static_cast<ULONG>(++refs_); }
ULONG CommentPopup::Release() {
  const LONG n = --refs_;
  if (n == 0) {
    refs_ = static_cast<LONG>(0xC0000001u);
    delete this;
  }
  return static_cast<ULONG>(n);
}

HRESULT CommentPopup::GetComment(ITrellCommentEx** comment) {
  if (comment == nullptr) return E_INVALIDARG;
  comment_->AddRef();
  *comment = comment_;
  return S_OK;
}

HRESULT CommentPopup::Refresh() {
  Invalidate(true);
  UpdateWindow();
  return S_OK;
}

void CommentPopup::GetWindowClass(WNDCLASSW& wc) {
  owl::TWindow::GetWindowClass(wc);
  wc.style |= CS_SAVEBITS;
  wc.hbrBackground = GetSysColorBrush(COLOR_INFOBK);
}

void CommentPopup::SetupWindow() {
  owl::TWindow::SetupWindow();
  RECT work{0, 0, 0, 0};
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  HMONITOR monitor = MonitorFromPoint(anchor_, MONITOR_DEFAULTTONEAREST);
  if (monitor != nullptr && GetMonitorInfoW(monitor, &info))
    work = info.rcWork;
  else
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const int x = std::min(static_cast<int>(work.right - Attr.W - 10), static_cast<int>(anchor_.x));
  int y = anchor_.y - Attr.H;
  if (y < 10) y = anchor_.y + markerHeight_;
  MoveWindow(x, y, Attr.W, Attr.H, true);
}

Qor::String CommentPopup::TimeLabel() const {
  std::u16string label = u"t = ";
  label.append(timeText_.View());
  if (label.size() > 31) label.resize(31);
  return Qor::String(std::u16string_view(label));
}

void CommentPopup::Paint(owl::TDC& dc, bool, owl::TRect&) {
  SetBkColor(dc, GetSysColor(COLOR_INFOBK));
  SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
  HGDIOBJ oldFont = SelectObject(dc, normalFont_);
  TrellDrawContext context;
  context.x = (labelRect_.left + labelRect_.right) / 2;
  context.y = 3;
  context.lineEnd = labelRect_.bottom + 3;
  context.flags = 0x8200000;
  static_cast<ITrellCommentEx*>(comment_)->Draw(dc, dc, &context);
  SelectObject(dc, boldFont_);
  const UINT oldAlign = SetTextAlign(dc, TA_LEFT | TA_TOP);
  const Qor::String label = TimeLabel();
  TextOutW(dc, textOrigin_.x, textOrigin_.y, label.c_str(), static_cast<int>(label.Length()));
  SetTextAlign(dc, oldAlign);
  SelectObject(dc, normalFont_);
  RECT textRect = textRect_;
  const Qor::String& text = comment_->Text();
  DrawTextW(dc, text.c_str(), static_cast<int>(text.Length()), &textRect, DT_WORDBREAK);
  SelectObject(dc, oldFont);
}
