// static_text_error_provider.cpp — QorControls::StaticTextErrorProvider.
#include "controls/static_text_error_provider.h"

#include "platform/owl/dc.h"

namespace QorControls {

DEFINE_RESPONSE_TABLE1(StaticTextErrorProvider, owl::TStatic)
EV_WM_MOVE, END_RESPONSE_TABLE;

StaticTextErrorProvider::StaticTextErrorProvider(owl::TWindow* parent, int id, LPCWSTR text, int x,
                                                 int y, int w, int h, owl::TModule* module)
    : owl::TStatic(parent, id, text, x, y, w, h, module),
      icon_(new MoveableErrProv(parent, x, y)) {}

StaticTextErrorProvider::StaticTextErrorProvider(owl::TWindow* parent, int resourceId,
                                                 owl::TModule* module)
    : owl::TStatic(parent, resourceId, module), icon_(new MoveableErrProv(parent, 0, 0)) {}

StaticTextErrorProvider::~StaticTextErrorProvider() { delete icon_; }

namespace {
// A window's rectangle in its parent's client coordinates, or the creation attributes before
// the window exists.
RECT PlaceInParent(const owl::TWindow& w) {
  if (w.HWindow == nullptr) return RECT{w.Attr.X, w.Attr.Y, w.Attr.X + w.Attr.W, w.Attr.Y + w.Attr.H};
  RECT r = w.GetWindowRect();
  ::MapWindowPoints(nullptr, ::GetParent(w.HWindow), reinterpret_cast<POINT*>(&r), 2);
  return r;
}
}  // namespace

POINT StaticTextErrorProvider::IconPlace() const {
  const RECT self = PlaceInParent(*this);
  const std::u16string text = HWindow ? GetWindowText() : GetTitle();
  if (text.empty()) return POINT{self.left, self.top};
  SIZE extent{0, 0};
  {
    owl::TClientDC dc(HWindow);
    HFONT font = HWindow ? GetWindowFont() : nullptr;
    HGDIOBJ old = dc.SelectObject(font ? static_cast<HGDIOBJ>(font) : ::GetStockObject(SYSTEM_FONT));
    ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    dc.SelectObject(old);
  }
  const RECT icon = PlaceInParent(*icon_);
  const int iconHeight = icon.bottom - icon.top;
  const int height = self.bottom - self.top;
  return POINT{self.left + extent.cx + kGap, self.top + (height - iconHeight) / 2 + 1};
}

bool StaticTextErrorProvider::MoveIcon() {
  const POINT p = IconPlace();
  const RECT icon = PlaceInParent(*icon_);
  return icon_->MoveWindow(p.x, p.y, icon.right - icon.left, icon.bottom - icon.top, false);
}

void StaticTextErrorProvider::SetText(LPCWSTR text) {
  SetWindowText(text);
  if (MoveIcon() && HWindow) {
    Invalidate();
    if (icon_->HWindow) icon_->Invalidate();
  }
}

void StaticTextErrorProvider::SetError(bool show, const std::u16string& title,
                                       const std::u16string& message) {
  icon_->title = title;
  icon_->message = message;
  if (icon_->HWindow) icon_->ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void StaticTextErrorProvider::SetupWindow() {
  owl::TStatic::SetupWindow();
  MoveIcon();
}

void StaticTextErrorProvider::EvMove(const owl::TPoint&) {
  DefaultProcessing();
  if (MoveIcon()) {
    Invalidate();
    if (icon_->HWindow) icon_->Invalidate();
  }
}

}  // namespace QorControls
