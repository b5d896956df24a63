// saline_step.cpp — the saline calibration step page and the bolus edit dialog.
#include "workflow/saline_step.h"

#include <cmath>

#include "analysis/cardyx_data.h"
#include "commands/message_data.h"
#include "controls/suppress_edit_change.h"
#include "document/calibrator_base.h"
#include "document/edit_numbers.h"
#include "document/setting_ids.h"
#include "document/step_helpers.h"
#include "foundation/string_streams.h"
#include "foundation/ui/window_utils.h"
#include "hostclient/nearly_equal.h"
#include "platform/theme/system_parameters.h"
#include "platform/win/user/controls.h"
#include "workflow/page_buttons.h"
#include "workflow/step_page_helpers.h"

namespace Cardyx {
namespace {

constexpr WORD kAnalyzeCardyxNow = 257, kAddAnalyzedVp = 281,
               kRemoveVpFromList = 282;
constexpr UINT kRowText = 22946;        // "%1 %2"
constexpr UINT kVpFormat = 456;         // "Parallel Conductance: %1 %2"
constexpr UINT kAnalyzedFormat = 457;   // "Analyzed: %1 %2"
constexpr UINT kNothingToAddText = 458;  // "Nothing to add"
// The pixels a list row keeps beside its text: 4 before it and 2 after.
constexpr int kCellTextMargins = 6;
// The host prefix code of a value without a unit below a fraction bar (factor 1).
constexpr std::int32_t kNoPrefixCode = 8;

// `format` with %1 = the value's text and %2 = the unit's text.
Qor::String ValueWithUnit(UINT format, const Qor::String& value, const UnitSetting& unit) {
  Qor::OFormatStringStream text(Qor::FormatResource{format});
  text << value.c_str() << unit.ToString().c_str();
  return text.GetString();
}

// The forms a static may show of `format` with a value: with its unit, then the value alone
// (the unit left out, as the list's rows leave it out where it is too long).
std::vector<std::u16string> ValueForms(UINT format, const Qor::String& value,
                                       const UnitSetting& unit) {
  const Qor::String whole = ValueWithUnit(format, value, unit);
  Qor::OFormatStringStream bare(Qor::FormatResource{format});
  bare << value.c_str() << u"";
  std::u16string alone(bare.GetString().c_str());
  while (!alone.empty() && alone.back() == u' ') alone.pop_back();
  return {std::u16string(whole.c_str()), alone};
}

}  // namespace

// ---- the bolus edit dialog ----------------------------------------------------------------------

LRESULT EditBolusDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
  HWND edit = GetDlgItem(kValueEdit);
  QorControls::SuppressEditChangeOnSetText(edit);
  SetEditDouble(ConvertPrefixedRatio({*value_, 1.0, 1.0}, unit_.PrefixCode(), kNoPrefixCode).value,
                edit);
  ::SetDlgItemTextW(m_hWnd, kUnitText, unit_.ToString().c_str());
  ::EnableWindow(GetDlgItem(IDOK), TRUE);
  return TRUE;
}

LRESULT EditBolusDlg::OnTextChanged(WORD, WORD, HWND, BOOL&) {
  ::EnableWindow(GetDlgItem(IDOK), std::isnan(ReadEditDouble(m_hWnd, kValueEdit)) ? FALSE : TRUE);
  return 0;
}

LRESULT EditBolusDlg::OnOk(WORD, WORD, HWND, BOOL&) {
  const double typed = ReadEditDouble(m_hWnd, kValueEdit);
  if (std::isnan(typed)) return 0;  // OK is disabled then
  *value_ = ConvertPrefixedRatio(MakePrefixedValue(typed, unit_, UnitSetting()), 1, 1).value;
  EndDialog(IDOK);
  return 0;
}

LRESULT EditBolusDlg::OnCancel(WORD, WORD, HWND, BOOL&) {
  EndDialog(IDCANCEL);
  return 0;
}

// ---- the page -----------------------------------------------------------------------------------

SalineStep::~SalineStep() {
  if (headingFont_) ::DeleteObject(headingFont_);
}

UnitSetting SalineStep::DisplayUnit() const {
  // The unit the volume channel shows, its recorded prefix included ("uL" is microlitres).
  const UnitSetting shown = Document().GetChannelDisplay(Document().GetVolumeChannel()).unit;
  return shown.Unit().empty() ? GetVolumeChannelUnit(Document(), true) : shown;
}

Qor::String SalineStep::ValueText(double litres, const UnitSetting& unit) {
  return FormatDoubleForEdit(
      ConvertPrefixedRatio({litres, 1.0, 1.0}, unit.PrefixCode(), kNoPrefixCode).value);
}

const BolusList* SalineStep::Boluses() const { return Model().GetBolusListSetting(kSettingBoluses); }

LRESULT SalineStep::OnInitDialog(UINT, WPARAM, LPARAM, BOOL& handled) {
  // The heading in bold: the icon-title font's face at the height of the dialog's font.
  LOGFONTW face{};
  SystemParametersInfoW(SPI_GETICONTITLELOGFONT, sizeof face, &face, 0);
  LOGFONTW dialogFont{};
  HFONT font = reinterpret_cast<HFONT>(::SendMessageW(m_hWnd, WM_GETFONT, 0, 0));
  if (font && ::GetObjectW(font, sizeof dialogFont, &dialogFont) == sizeof dialogFont)
    face.lfHeight = dialogFont.lfHeight;
  face.lfWeight = FW_BOLD;
  headingFont_ = ::CreateFontIndirectW(&face);
  if (HWND heading = GetDlgItem(kHeading))
    ::SendMessageW(heading, WM_SETFONT, reinterpret_cast<WPARAM>(headingFont_), FALSE);

  if (HWND analysed = GetDlgItem(kAnalyzedText)) {
    RECT r{};
    ::GetWindowRect(analysed, &r);
    analysedWidth_ = r.right - r.left;
  }
  AlignToControl(m_hWnd, kSeparatorTop, kBolusList);
  AlignToControl(m_hWnd, kSeparatorBottom, kBolusList);

  if (HWND list = GetDlgItem(kBolusList); list && list_.SubclassWindow(list)) {
    QorLinkingUtils::SetWindowTheme(list, u"Explorer", nullptr);
    ::SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE,
                   LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER,
                   LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
    LVCOLUMNW column{};
    column.mask = LVCF_SUBITEM;
    column.iSubItem = 0;
    ::SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
    // The list's size so far came before the subclass: the column takes it now.
    RECT client{};
    ::GetClientRect(list, &client);
    FitColumn(client.right);
  }

  const int ids[2] = {kAnalyzeButton, kSettingsButton};
  const UINT bitmaps[2] = {kAnalyzeBitmap, kGearBitmap};
  for (int i = 0; i < 2; ++i) {
    HWND button = GetDlgItem(ids[i]);
    if (!button || !buttons_[i].SubclassWindow(button)) continue;
    images_[i].reset(Gdiplus::Bitmap::FromResource(
        Instance(), MAKEINTRESOURCEW(static_cast<UINT_PTR>(bitmaps[i]))));
    if (images_[i]) buttons_[i].SetImage(images_[i].get());
  }
  handled = FALSE;  // the framework's initialisation follows
  return TRUE;
}

void SalineStep::FitColumn(int width) {
  // The single column spans the list's client width; no horizontal scroll bar.
  ::SendMessageW(list_.m_hWnd, LVM_SETCOLUMNWIDTH, 0, static_cast<LPARAM>(width));
  ::ShowScrollBar(list_.m_hWnd, SB_HORZ, FALSE);
}

LRESULT SalineStep::OnListSize(UINT, WPARAM, LPARAM lparam, BOOL&) {
  FitColumn(LOWORD(lparam));
  return 0;
}

LRESULT SalineStep::OnGetDispInfo(int, LPNMHDR header, BOOL&) {
  auto* info = reinterpret_cast<NMLVDISPINFOW*>(header);
  LVITEMW& item = info->item;
  if (item.mask & LVIF_STATE) {
    const IndexSet* selection = Model().GetIndexSetSetting(kSettingBolusSelection);
    item.state = selection != nullptr && selection->count(item.iItem) ? LVIS_SELECTED : 0;
  }
  const BolusList* boluses = Boluses();
  if ((item.mask & LVIF_TEXT) && item.iSubItem == 0 && item.iItem >= 0 && boluses != nullptr &&
      static_cast<std::size_t>(item.iItem) < boluses->size()) {
    const UnitSetting unit = DisplayUnit();
    const Qor::String value =
        ValueText((*boluses)[static_cast<std::size_t>(item.iItem)].value, unit);
    const Qor::String text = ValueWithUnit(kRowText, value, unit);
    if (rowTexts_.size() <= static_cast<std::size_t>(item.iItem))
      rowTexts_.resize(static_cast<std::size_t>(item.iItem) + 1);
    std::u16string& buffer = rowTexts_[static_cast<std::size_t>(item.iItem)];
    buffer.assign(text.c_str(), text.Length());
    // A row is shown whole or not at all, never cut with the list's ellipsis: where the value
    // with its unit (a long unit text) is wider than the column, the value alone (the page's
    // texts above and below the list name the unit), and nothing where even that is too wide.
    const int room =
        static_cast<int>(::SendMessageW(list_.m_hWnd, LVM_GETCOLUMNWIDTH, 0, 0)) - kCellTextMargins;
    if (TextWidth(list_.m_hWnd, buffer) > room) {
      buffer.assign(value.c_str(), value.Length());
      if (TextWidth(list_.m_hWnd, buffer) > room) buffer.clear();
    }
    item.pszText = buffer.data();
  }
  return 0;
}

LRESULT SalineStep::OnItemChanged(int, LPNMHDR, BOOL&) {
  if (writingRows_) return 0;
  ModelBaseNoTpl& model = Model();
  const int count = static_cast<int>(::SendMessageW(list_.m_hWnd, LVM_GETITEMCOUNT, 0, 0));
  IndexSet selected;
  for (int row = 0; row < count; ++row)
    if (::SendMessageW(list_.m_hWnd, LVM_GETITEMSTATE, static_cast<WPARAM>(row), LVIS_SELECTED) &
        LVIS_SELECTED)
      selected.insert(row);
  SetBolusSelectionSetting(model, selected);
  const BolusList* boluses = Boluses();
  int n = 0;
  double sum = 0.0;
  for (std::int32_t row : selected)
    if (boluses != nullptr && static_cast<std::size_t>(row) < boluses->size()) {
      ++n;
      sum += (*boluses)[static_cast<std::size_t>(row)].value;
    }
  // The mean of the selected entries; none selected, or none of them in the list: no value.
  const double vp = n > 0 ? sum / n : EmptyNumber();
  if (!model.IsLocked(kSettingParallelVolume)) {
    const double stored = ReadDouble(model, kSettingParallelVolume);
    if (std::isnan(vp) || std::isnan(stored) || !NearlyEqual(vp, stored))
      SetParallelConductanceSetting(model, vp);
  }
  model.Commit();
  return 0;
}

int SalineStep::FocusedRow() const {
  return static_cast<int>(::SendMessageW(list_.m_hWnd, LVM_GETNEXTITEM, static_cast<WPARAM>(-1),
                                         LVNI_FOCUSED));
}

LRESULT SalineStep::OnContextMenu(UINT, WPARAM wparam, LPARAM lparam, BOOL& handled) {
  HWND list = list_.m_hWnd;
  if (list == nullptr || reinterpret_cast<HWND>(wparam) != list) {
    handled = FALSE;
    return 0;
  }
  POINT point{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
  if (point.x == -1 && point.y == -1) {
    // The menu key: at the centre of the focused row.
    const int focused = FocusedRow();
    if (focused < 0) return 0;
    RECT bounds{LVIR_BOUNDS, 0, 0, 0};
    ::SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(focused),
                   reinterpret_cast<LPARAM>(&bounds));
    point = {(bounds.left + bounds.right) / 2, (bounds.top + bounds.bottom) / 2};
    ::ClientToScreen(list, &point);
  }
  LVHITTESTINFO hit{};
  hit.pt = point;
  ::ScreenToClient(list, &hit.pt);
  const int row = static_cast<int>(::SendMessageW(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
  if (row >= 0) {
    LVITEMW state{};
    state.state = LVIS_FOCUSED;
    state.stateMask = LVIS_FOCUSED;
    ::SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&state));
  }
  HMENU menu = ::LoadMenuW(Instance(), MAKEINTRESOURCEW(static_cast<UINT_PTR>(kBolusMenu)));
  if (menu == nullptr) return 0;
  if (HMENU popup = ::GetSubMenu(menu, 0)) {
    if (::MonitorFromPoint(point, MONITOR_DEFAULTTONULL) == nullptr) {
      MONITORINFO info{};
      info.cbSize = sizeof info;
      if (::GetMonitorInfoW(::MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST), &info)) {
        if (point.x < info.rcWork.left) point.x = info.rcWork.left;
        if (point.x >= info.rcWork.right) point.x = info.rcWork.right - 1;
      }
    }
    ::TrackPopupMenu(popup, TPM_RIGHTBUTTON, point.x, point.y, 0, m_hWnd, nullptr);
  }
  ::DestroyMenu(menu);
  return 0;
}

LRESULT SalineStep::OnEdit(WORD, WORD, HWND, BOOL&) {
  const int row = FocusedRow();
  const BolusList* boluses = Boluses();
  if (row < 0 || boluses == nullptr || static_cast<std::size_t>(row) >= boluses->size()) return 0;
  double value = (*boluses)[static_cast<std::size_t>(row)].value;
  const UnitSetting unit = DisplayUnit();
  EditBolusDlg dialog(&value, unit);
  if (dialog.DoModal(::GetActiveWindow()) != IDOK) return 0;
  // The command carries the number in the display unit.
  const Commands::MsgData2 record(
      row + 1, ConvertPrefixedRatio({value, 1.0, 1.0}, unit.PrefixCode(), kNoPrefixCode).value);
  Document().SendNewMessage(record.Record(), 0);
  return 0;
}

LRESULT SalineStep::OnDelete(WORD, WORD, HWND, BOOL&) {
  const int row = FocusedRow();
  if (row < 0) return 0;
  // The position goes unchecked: the document ignores one outside the list.
  const Commands::MsgData1 record(kRemoveVpFromList, static_cast<std::int32_t>(row + 1));
  Document().SendNewMessage(record.Record(), 0);
  return 0;
}

LRESULT SalineStep::OnAnalyze(WORD, WORD, HWND, BOOL&) {
  SendStepCommand(Document(), kAnalyzeCardyxNow);
  return 0;
}

LRESULT SalineStep::OnDetectorSettings(WORD, WORD, HWND, BOOL&) {
  SendOpenCardyxSettings(Document());
  return 0;
}

LRESULT SalineStep::OnAdd(WORD, WORD, HWND, BOOL&) {
  SendStepCommand(Document(), kAddAnalyzedVp);
  return 0;
}

LRESULT SalineStep::OnApply(WORD, WORD, HWND, BOOL&) {
  const DisarmFlagGuard guard(updating_);
  ApplyCheckBoxRule(m_hWnd, kApplyBox, Model(), kSettingSalineApplied, &updating_);
  return 0;
}

void SalineStep::ShowSelection() {
  const BolusList* boluses = Boluses();
  const IndexSet* selection = Model().GetIndexSetSetting(kSettingBolusSelection);
  if (boluses == nullptr || list_.m_hWnd == nullptr) return;
  const bool setHere = !writingRows_;
  writingRows_ = true;
  for (std::size_t row = 0; row < boluses->size(); ++row) {
    LVITEMW state{};
    state.state = selection != nullptr && selection->count(static_cast<std::int32_t>(row))
                      ? LVIS_SELECTED
                      : 0;
    state.stateMask = LVIS_SELECTED;
    ::SendMessageW(list_.m_hWnd, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&state));
  }
  // The list scrolls to the newest selected row, so that the value the page reads is seen.
  if (selection != nullptr && !selection->empty()) {
    const std::int32_t newest = *selection->rbegin();
    if (newest >= 0 && static_cast<std::size_t>(newest) < boluses->size())
      ::SendMessageW(list_.m_hWnd, LVM_ENSUREVISIBLE, static_cast<WPARAM>(newest), FALSE);
  }
  if (setHere) writingRows_ = false;
}

void SalineStep::OnModelChanged(const SettingIdSet& changed) {
  ModelBaseNoTpl& model = Model();
  if (changed.Test(kSettingSalineApplied))
    ::CheckDlgButton(m_hWnd, kApplyBox,
                     ReadBool(model, kSettingSalineApplied) ? BST_CHECKED : BST_UNCHECKED);
  if (changed.Test(kSettingParallelVolume)) {
    const double vp = ReadDouble(model, kSettingParallelVolume);
    std::vector<std::u16string> forms;
    if (!std::isnan(vp)) {
      const UnitSetting unit = DisplayUnit();
      forms = ValueForms(kVpFormat, ValueText(vp, unit), unit);
    }
    staticForms_[kVpText] = forms;
    ShowWhole(kVpText);
  }
  if (changed.Test(kSettingBoluses) && list_.m_hWnd != nullptr) {
    const BolusList* boluses = Boluses();
    const bool setHere = !writingRows_;
    writingRows_ = true;
    const std::size_t before =
        static_cast<std::size_t>(::SendMessageW(list_.m_hWnd, LVM_GETITEMCOUNT, 0, 0));
    const std::size_t count = boluses != nullptr ? boluses->size() : 0;
    ::SendMessageW(list_.m_hWnd, LVM_SETITEMCOUNT, count, 0);
    // A row added is brought into view (the selection, shown below, may move the view on).
    if (count > before)
      ::SendMessageW(list_.m_hWnd, LVM_ENSUREVISIBLE, static_cast<WPARAM>(count - 1), FALSE);
    if (setHere) writingRows_ = false;
  }
  if (changed.Test(kSettingBolusSelection)) ShowSelection();
}

void SalineStep::OnDataChanged() {
  double intercept = 0.0, slope = 0.0, rSquared = 0.0;
  double analysed = EmptyNumber();
  if (!IsHostSampling(Document()) &&
      Document().Results().FitSalineLine(intercept, slope, rSquared) && !NearlyEqual(slope, 1.0))
    analysed = ParallelConductanceFromFit(intercept, slope) *
               Document().GetChannelDisplay(Document().GetVolumeChannel()).AnalysisToBase();
  HWND add = GetDlgItem(kAddButton);
  if (std::isnan(analysed)) {
    ::EnableWindow(add, FALSE);
    staticForms_[kAnalyzedText] = {std::u16string(StepPageText(kNothingToAddText).c_str())};
    ShowWhole(kAnalyzedText);
    return;
  }
  ::EnableWindow(add, TRUE);
  const UnitSetting unit = DisplayUnit();
  staticForms_[kAnalyzedText] = ValueForms(kAnalyzedFormat, ValueText(analysed, unit), unit);
  ShowWhole(kAnalyzedText);
}

void SalineStep::ShowWhole(int id) {
  HWND control = GetDlgItem(id);
  if (control == nullptr) return;
  RECT client{};
  ::GetClientRect(control, &client);
  std::u16string shown;
  for (const std::u16string& form : staticForms_[id]) {
    if (TextWidth(control, form) <= client.right - client.left) {
      shown = form;
      break;
    }
  }
  ::SetWindowTextW(control, shown.c_str());
}

void SalineStep::FitRows() {
  const auto placed = [this](int id) {
    RECT r{0, 0, 0, 0};
    if (HWND control = GetDlgItem(id)) {
      ::GetWindowRect(control, &r);
      ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&r), 2);
    }
    return r;
  };
  // The analysed value ends a few dialog units before Add, which keeps its distance to the
  // page's right edge: on a page narrower than its template Add would otherwise stand over it.
  RECT gap{0, 0, 3, 0};
  ::MapDialogRect(m_hWnd, &gap);
  if (HWND analysed = GetDlgItem(kAnalyzedText)) {
    const RECT add = placed(kAddButton);
    RECT r = placed(kAnalyzedText);
    r.right = std::max(r.left, std::min(r.left + analysedWidth_, add.left - gap.right));
    ::SetWindowPos(analysed, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // A word-wrapped hint whose lines at its width need more height than it has is left out
  // rather than cut after its last whole line.
  for (const int id : HintStatics()) {
    HWND hint = GetDlgItem(id);
    if (hint == nullptr) continue;
    RECT client{};
    ::GetClientRect(hint, &client);
    char16_t text[512] = {};
    const int length = ::GetWindowTextW(hint, text, 512);
    HDC dc = ::GetDC(hint);
    if (dc == nullptr) continue;
    HGDIOBJ old =
        ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(hint, WM_GETFONT, 0, 0)));
    RECT need{0, 0, client.right, 0};
    ::DrawTextW(dc, text, length, &need, DT_WORDBREAK | DT_CALCRECT | DT_NOPREFIX);
    ::SelectObject(dc, old);
    ::ReleaseDC(hint, dc);
    ::ShowWindow(hint, need.bottom <= client.bottom && need.right <= client.right ? SW_SHOWNA
                                                                                   : SW_HIDE);
  }
}

LRESULT SalineStep::OnPageSize(UINT, WPARAM wparam, LPARAM, BOOL& handled) {
  if (wparam != SIZE_MINIMIZED) {
    FitRows();
    for (const int id : {static_cast<int>(kAnalyzedText), static_cast<int>(kVpText)})
      ShowWhole(id);
  }
  handled = FALSE;
  return 0;
}

StepDlgClassObjBase& SalineStepClass() {
  static StepDlgClassObj<SalineStep> classObject;
  return classObject;
}

}  // namespace Cardyx
