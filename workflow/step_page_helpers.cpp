#include "workflow/step_page_helpers.h"

#include <cmath>
#include <string_view>

#include "commands/message_data.h"
#include "document/cardyx_document.h"
#include "document/edit_numbers.h"
#include "document/step_helpers.h"
#include "foundation/branded_string.h"
#include "foundation/special_numbers.h"
#include "foundation/string_streams.h"
#include "foundation/ui/window_utils.h"
#include "hostclient/channel_calc_helpers.h"
#include "hostclient/module_state.h"

namespace Cardyx {

namespace {

// Balloon options: close on mouse move, deactivation and button presses, delete the object with
// its window, show and close without fading (CBalloonHelp's option bits).
constexpr UINT kWarningBalloonOptions = 0x7E00;
constexpr UINT kWarningBalloonFormat = 0x2111;
// A page's warning is about what the user just did: it closes at the user's next action (a key,
// a mouse press, the focus moving on) and after this long, so that it never stays over the page.
constexpr UINT kWarningBalloonTimeoutMs = 10000;
// A check box is pointed at this far inside its top-left corner, in pixels.
constexpr int kCheckBoxAnchorInset = 7;
// The button style bit that all check-box styles share.
constexpr LONG kCheckBoxStyleBit = 0x2;

Qor::String ModuleText(UINT id) { return LoadBrandedString(ModuleState::Instance(), id, true); }

bool IsCheckBox(HWND control) {
  WCHAR name[16] = {};
  const int length = GetClassNameW(control, name, 16);
  std::u16string_view view(name, length > 0 ? static_cast<std::size_t>(length) : 0);
  constexpr std::u16string_view kButton = u"button";
  if (view.size() != kButton.size()) return false;
  for (std::size_t i = 0; i < view.size(); ++i) {
    const char16_t c = view[i] >= u'A' && view[i] <= u'Z' ? view[i] - u'A' + u'a' : view[i];
    if (c != kButton[i]) return false;
  }
  return (GetWindowLongW(control, GWL_STYLE) & kCheckBoxStyleBit) != 0;
}

}  // namespace

bool ShowWarningBalloonOn(WTL::CBalloonHelp* balloon, HWND control, const Qor::String& title,
                          const Qor::String& text) {
  if (IsCheckBox(control)) {
    RECT r{};
    GetWindowRect(control, &r);
    balloon->SetAnchorPoint(POINT{r.left + kCheckBoxAnchorInset, r.top + kCheckBoxAnchorInset});
    balloon->PositionWindow();
  } else {
    balloon->SetAnchorWindow(control);
  }
  balloon->SetIcon(LoadIconW(nullptr, IDI_WARNING));
  balloon->closeOnUserAction = true;
  const bool created =
      balloon->Create(control, title.c_str(), text.c_str(), nullptr, kWarningBalloonOptions,
                      nullptr, kWarningBalloonTimeoutMs, kWarningBalloonFormat);
  if (!created) delete balloon;  // a created balloon deletes itself when it closes
  return created;
}

bool ShowWarningBalloon(HWND control, const Qor::String& title, const Qor::String& text) {
  return ShowWarningBalloonOn(new WTL::CBalloonHelp, control, title, text);
}

bool ShowWarningBalloonRes(HWND control, UINT titleId, UINT textId) {
  return ShowWarningBalloon(control, ModuleText(titleId), ModuleText(textId));
}

bool ShowStatusBalloon(HWND control, const ModelStatus& status) {
  return ShowWarningBalloon(control, status.caption, status.message);
}

void SendStepCommand(CardyxDocument& document, WORD number, DWORD flags) {
  const Commands::MsgData0 record(number, flags);
  document.SendNewMessage(record.Record(), 0);
}

int TextWidth(HWND control, const std::u16string& text) {
  HDC dc = ::GetDC(control);
  if (dc == nullptr) return 0;
  HGDIOBJ old =
      ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0)));
  SIZE size{0, 0};
  ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  ::SelectObject(dc, old);
  ::ReleaseDC(control, dc);
  return size.cx;
}

}  // namespace Cardyx
