// controls.cpp — OWL control classes and validators.
#include "platform/owl/controls.h"

#include <string>

namespace owl {

// Gives Win32 controls an object that either makes its own window or binds to one a dialog already
// has. The constructor used decides: this one, with a place and size, sets createsOwnWindow, which
// makes Create skip the dialog lookup. Both routes attach the window before calling SetupWindow,
// so overrides can send messages there. The edit, combo box and scroll bar code builds on this,
// and an edit can hand its text to a validator such as the range check at the end.
TControl::TControl(TWindow* parent, int id, LPCWSTR title, int x, int y, int w, int h,
                   TModule* module)
    : TWindow(parent, title, module) {
  createsOwnWindow = true;
  Attr.Id = id;
  Attr.X = x;
  Attr.Y = y;
  Attr.W = w;
  Attr.H = h;
  Attr.Style = WS_CHILD | WS_VISIBLE | WS_GROUP | WS_TABSTOP;
}

TControl::TControl(TWindow* parent, int resource_id, TModule* module)
    : TWindow(parent, nullptr, module) {
  Attr.Id = resource_id;
}

bool TControl::Create() {
  // A control of a dialog template is bound to the existing window instead (not one made with a
  // place of its own).
  if (Parent && Parent->HWindow && Attr.Id && !createsOwnWindow) {
    // If the dialog has no control with this ID, the code falls through and creates a window
    // instead.
    if (HWND existing = ::GetDlgItem(Parent->HWindow, Attr.Id)) {
      Attach(existing, true);
      SetupWindow();
      return true;
    }
  }
  // A repeated call with a live window succeeds without running SetupWindow again.
  if (HWindow) return true;
  HWND parent = Parent ? Parent->HWindow : nullptr;
  HWND h = CreateWindowExW(Attr.ExStyle, GetClassName(), GetTitle().c_str(), Attr.Style, Attr.X,
                           Attr.Y, Attr.W, Attr.H, parent,
                           reinterpret_cast<HMENU>(static_cast<std::intptr_t>(Attr.Id)),
                           GetModule() ? GetModule()->GetHandle() : nullptr, nullptr);
  if (!h) return false;
  // The built-in class procedure does the default processing; the object sees the messages.
  Attach(h, true);
  SetupWindow();
  return true;
}

TEdit::TEdit(TWindow* parent, int id, LPCWSTR text, int x, int y, int w, int h, uint text_limit,
             TModule* module)
    : TStatic(parent, id, text, x, y, w, h, module), text_limit_(text_limit) {
  Attr.Style = (Attr.Style & ~SS_LEFT) | WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP;
}

TEdit::TEdit(TWindow* parent, int resource_id, uint text_limit, TModule* module)
    : TStatic(parent, resource_id, module), text_limit_(text_limit) {}

void TEdit::SetupWindow() {
  TStatic::SetupWindow();
  // The limit counts the terminating null, so 11 allows 10 characters. Zero sends nothing and
  // leaves the control's own limit.
  if (text_limit_) SendMessage(EM_LIMITTEXT, text_limit_ > 0 ? text_limit_ - 1 : 0);
}

void TEdit::SetTextLimit(uint limit) {
  text_limit_ = limit;
  // Zero is sent on here, unlike in SetupWindow, and an edit control takes it as its maximum
  // length.
  if (HWindow) SendMessage(EM_LIMITTEXT, limit > 0 ? limit - 1 : 0);
}

void TEdit::GetSelection(int& start, int& end) const {
  DWORD a = 0, b = 0;
  // The positions are fetched through pointers because the message's return value has only 16 bits
  // for each.
  SendMessageW(HWindow, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
  start = static_cast<int>(a);
  end = static_cast<int>(b);
}

bool TEdit::IsValid(bool report_error) {
  // With no validator or no window there is nothing to check, and that counts as valid.
  if (!validator_ || !HWindow) return true;
  std::u16string text = GetWindowText();
  if (validator_->IsValid(text.c_str())) return true;
  if (report_error) {
    // The focus is set after the message box has closed, as the box takes it while open.
    validator_->Error(HWindow);
    ::SetFocus(HWindow);
  }
  return false;
}

std::u16string TComboBox::GetString(int index) const {
  LRESULT n = SendMessageW(HWindow, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
  if (n < 0) return {};
  // The reported length leaves out the null that the control writes: "Red" gives 3, needs 4, and
  // is cut back to 3.
  std::u16string s(static_cast<size_t>(n) + 1, u'\0');
  SendMessageW(HWindow, CB_GETLBTEXT, static_cast<WPARAM>(index),
               reinterpret_cast<LPARAM>(s.data()));
  s.resize(static_cast<size_t>(n));
  return s;
}

// The buffer must hold the text and its null; no size is passed on. A bad index gives CB_ERR.
int TComboBox::GetString(LPWSTR buffer, int index) const {
  return static_cast<int>(SendMessageW(HWindow, CB_GETLBTEXT, static_cast<WPARAM>(index),
                                       reinterpret_cast<LPARAM>(buffer)));
}

TScrollBar::TScrollBar(TWindow* parent, int id, int x, int y, int w, int h, bool horizontal,
                       TModule* module)
    : TControl(parent, id, nullptr, x, y, w, h, module) {
  Attr.Style = (Attr.Style & ~WS_TABSTOP) | (horizontal ? SBS_HORZ : SBS_VERT);
}

namespace {
std::u16string Number(long v) {
  std::string s = std::to_string(v);
  // Digits and the minus sign are ASCII, so widening character by character is enough.
  return std::u16string(s.begin(), s.end());
}
}  // namespace

// Accepts spaces, an optional sign, digits and trailing spaces: " -12 " is read as -12, while
// "12a" stops at the letter and is refused. Both bounds belong to the range.
bool TRangeValidator::IsValid(LPCWSTR text) {
  if (!text) return false;
  std::u16string t(text);
  size_t i = 0;
  while (i < t.size() && t[i] == u' ') ++i;
  bool neg = false;
  if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) neg = t[i++] == u'-';
  if (i >= t.size()) return false;
  long long v = 0;
  for (; i < t.size() && t[i] >= u'0' && t[i] <= u'9'; ++i) {
    v = v * 10 + (t[i] - u'0');
    // Stopping above 2^40 keeps the next multiplication by ten well inside 64 bits, so a long run
    // of digits is refused instead of wrapping into the range.
    if (v > 1LL << 40) return false;
  }
  while (i < t.size() && t[i] == u' ') ++i;
  if (i != t.size()) return false;
  if (neg) v = -v;
  return v >= min_ && v <= max_;
}

void TRangeValidator::Error(HWND owner) {
  std::u16string text =
      u"Value is not in the range " + Number(min_) + u" to " + Number(max_) + u".";
  MessageBoxW(owner, text.c_str(), u"Invalid value", MB_ICONEXCLAMATION | MB_OK);
}

}  // namespace owl
