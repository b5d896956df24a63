#include "workflow/step_page_helpers.h"

#include <cmath>
#include <string_view>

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
// A check box is pointed at this far inside its top-left corner, in pixels.
constexpr int kCheckBoxAnchorInset = 7;
// The button style bit that all check-box styles share.
constexpr LONG kCheckBoxStyleBit = 0x2;

constexpr UINT kCaptionText = 174;           // "Cardyx"
constexpr UINT kInconsistentUnitsText = 169;  // the volume channel's blocks differ in units
constexpr UINT kChannelCalculationText = 176;  // a channel calculation stops the calibration

Qor::String ModuleText(UINT id) { return LoadBrandedString(ModuleState::Instance(), id, true); }

// The texts of the message boxes, loaded once per process.
const Qor::String& CaptionText() {
  static const Qor::String text = ModuleText(kCaptionText);
  return text;
}
const Qor::String& InconsistentUnitsFormat() {
  static const Qor::String text = ModuleText(kInconsistentUnitsText);
  return text;
}
const Qor::String& ChannelCalculationFormat() {
  static const Qor::String text = ModuleText(kChannelCalculationText);
  return text;
}

// `format` with %1 = the channel's number as the user counts (index + 1).
Qor::String WithChannelNumber(const Qor::String& format, std::int32_t channel) {
  Qor::OFormatStringStream text(format);
  text << channel + 1;
  return text.GetString();
}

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

void SetEditDouble(double value, HWND edit) {
  if (IsEmptyNumberBits(value)) {
    SetWindowTextW(edit, u"");
  } else if (!std::isnan(value)) {
    SetWindowTextW(edit, FormatDoubleForEdit(value).c_str());
  }
}

void FillDropDownList(HWND owner, HWND list, const std::vector<Qor::String>& texts) {
  if (!list) return;
  int widest = static_cast<int>(SendMessageW(list, CB_GETDROPPEDWIDTH, 0, 0));
  HDC dc = GetDC(owner);
  HGDIOBJ oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  for (const Qor::String& text : texts) {
    SIZE extent{0, 0};
    INT fit = 0;
    GetTextExtentExPointW(dc, text.c_str(), static_cast<int>(text.Length()),
                          kDropWidthMeasureLimit, &fit, nullptr, &extent);
    if (extent.cx > widest) {
      SendMessageW(list, CB_SETDROPPEDWIDTH, static_cast<WPARAM>(extent.cx + kDropWidthMargin), 0);
      widest = extent.cx;
    }
    SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
  SelectObject(dc, oldFont);
  ReleaseDC(owner, dc);
}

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
  const bool created = balloon->Create(control, title.c_str(), text.c_str(), nullptr,
                                       kWarningBalloonOptions, nullptr, 0, kWarningBalloonFormat);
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

bool ConfirmVolumeUnitRewrite(CardyxDocument& document) {
  if (HasUniformVolumeUnits(document)) return false;
  const Qor::String text =
      WithChannelNumber(InconsistentUnitsFormat(), document.GetVolumeChannel());
  const int answer = MessageBoxW(GetTopmostWindow(), text.c_str(), CaptionText().c_str(),
                                 MB_YESNO | MB_ICONQUESTION);
  return answer != IDYES;
}

bool ReportVolumeChannelCalculation(CardyxDocument& document) {
  const std::int32_t channel = document.GetVolumeChannel();
  if (TestChannelCalcFlags(document.DataDocument(), channel, false)) return false;
  const Qor::String text = WithChannelNumber(ChannelCalculationFormat(), channel);
  MessageBoxW(GetTopmostWindow(), text.c_str(), CaptionText().c_str(), MB_OK | MB_ICONERROR);
  return true;
}

}  // namespace Cardyx
