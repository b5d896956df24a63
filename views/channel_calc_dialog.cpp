// channel_calc_dialog.cpp — Cardyx::CardyxChannelCalculationDlg.
#include "views/channel_calc_dialog.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "analysis/cardyx_data.h"
#include "analysis/channel_calc_class.h"
#include "analysis/loop_parameters.h"
#include "document/cardyx_document.h"
#include "document/edit_numbers.h"
#include "document/step_helpers.h"
#include "foundation/xqor.h"
#include "hostclient/channel_calc_interfaces.h"
#include "hostclient/channel_helpers.h"
#include "hostclient/host_services.h"
#include "hostclient/runtime_ids.h"
#include "hostclient/trell_data_child.h"
#include "platform/win/user/commctrl.h"
#include "views/view_texts.h"

namespace Cardyx {

namespace {

constexpr int kMaxEditChars = 98;
// Parameters are numbered from 1 to this count; the combo box keeps the number as item data.
constexpr int kParameterCount = 31;

// The text of an edit, at most kMaxEditChars characters.
std::u16string EditText(const owl::TEdit& edit) {
  char16_t buffer[kMaxEditChars + 1] = {};
  const int n = edit.GetWindowText(buffer, kMaxEditChars + 1);
  return std::u16string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
}

// The number of a text, 0 when it holds none.
double NumberOrZero(const std::u16string& text) {
  // NaN stands for a text without a number; turning it into 0 here keeps NaN out of the settings.
  const double value = ParseDoubleText(text);
  return std::isnan(value) ? 0.0 : value;
}

// The decimal places as the whole number the dialog works with (truncated, saturated).
std::int64_t WholeDecimals(float decimals) {
  // NaN has to be caught first: it fails both range comparisons below and would reach the integer
  // cast.
  if (std::isnan(decimals)) return 0;
  const double t = std::trunc(static_cast<double>(decimals));
  // Saturating keeps the result within 32 bits, so the cast to int in WriteControls loses nothing.
  // For example 2.7 gives 2 and 3e9 gives 2147483647.
  if (t > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (t < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int64_t>(t);
}

// Takes 64 bits so that the spin handler's subtraction cannot overflow before the clamp. -1
// becomes 0 and 7 becomes 6.
float ClampDecimals(std::int64_t decimals) {
  return static_cast<float>(
      std::clamp<std::int64_t>(decimals, 0, CardyxChannelCalculationDlg::kMaxDecimals));
}

}  // namespace

DEFINE_RESPONSE_TABLE1(CardyxChannelCalculationDlg, Qor::DialogBase)
EV_COMMAND(CardyxChannelCalculationDlg::kHelpId, OnHelp),
    EV_NOTIFY(CardyxChannelCalculationDlg::kSpinId, UDN_DELTAPOS, OnDecimalsSpin),
    EV_EN_CHANGE(CardyxChannelCalculationDlg::kDecimalsId, OnDecimalsChanged),
    EV_BN_CLICKED(CardyxChannelCalculationDlg::kAutoScaleId, OnAutoScaleClicked),
    EV_CBN_SELCHANGE(CardyxChannelCalculationDlg::kParameterId, OnParameterChanged),
    END_RESPONSE_TABLE;

// settings_ is a reference, so the caller's copy must outlive the dialog, and handlers change it
// directly.
CardyxChannelCalculationDlg::CardyxChannelCalculationDlg(
    owl::TWindow* parent, std::int32_t channel, IUnknown* hostDocument,
    CardyxChannelCalculation::Settings& settings, owl::TModule* module)
    : Qor::DialogBase(parent, kTemplateId, module),
      channel_(channel),
      hostDocument_(hostDocument),
      settings_(settings),
      parameter_(new owl::TComboBox(this, kParameterId)),
      top_(new owl::TEdit(this, kTopId)),
      bottom_(new owl::TEdit(this, kBottomId)),
      decimals_(new owl::TEdit(this, kDecimalsId)),
      autoScale_(new owl::TCheckBox(this, kAutoScaleId)),
      topUnit_(new owl::TStatic(this, kTopUnitId)),
      bottomUnit_(new owl::TStatic(this, kBottomUnitId)),
      spin_(new owl::TUpDown(this, kSpinId)),
      help_(QorControls::TBmpTxtButton::TBmpTxtButtonFromResource(this, kHelpId)) {
  // This reference is held for the dialog's lifetime and released in the destructor. document_
  // gets none of its own, since both smart pointers below let go at the end of the block.
  if (hostDocument_ != nullptr) hostDocument_->AddRef();
  try {
    ComPtr<IUnknown> child = HostChildData(hostDocument_, GetCardyxIdBase());
    ComPtr<ICardyxDocInterface> face;
    if (child && SUCCEEDED(child->QueryInterface(IID_ICardyxDocInterface,
                                                 face.ReleaseAndGetVoidAddress())))
      document_ = dynamic_cast<CardyxDocument*>(face.Get());
  } catch (const XQor&) {
    document_ = nullptr;  // no id registry: the document stays unknown
  }
}

CardyxChannelCalculationDlg::~CardyxChannelCalculationDlg() {
  if (hostDocument_ != nullptr) hostDocument_->Release();
}

void CardyxChannelCalculationDlg::SetupWindow() {
  Qor::DialogBase::SetupWindow();
  // The controls are filled from the settings before anything reads them back. UpdateUnits leaves
  // them unread here because initialised_ is still false.
  WriteControls();
  UpdateEnabling();
  UpdateUnits();
  // The results model: the module document's own; without the document, the host document's
  // child data of the module's data type.
  if (document_ != nullptr) results_ = &document_->Results();
  if (results_ == nullptr) try {
    ComPtr<IUnknown> child = HostChildData(hostDocument_, GetCardyxDocumentTypeId());
    ComPtr<ITrellDataChildData> data;
    if (child && SUCCEEDED(child->QueryInterface(IID_ITrellDataChildData,
                                                 data.ReleaseAndGetVoidAddress())))
      results_ = dynamic_cast<CardyxData*>(data.Get());
  } catch (const XQor&) {
    results_ = nullptr;
  }
  // A stored parameter outside the list leaves the first entry selected; the setting itself
  // changes only once StoreParameter runs.
  int selected = 0;
  for (int number = 1; number <= kParameterCount; ++number) {
    const Qor::String name = GetParameterName(number, false);
    const int index = parameter_->AddString(name.c_str());
    // The number travels with the entry, so StoreParameter does not have to derive it from the
    // list position.
    parameter_->SetItemData(index, number);
    if (number == settings_.parameter) selected = index;
  }
  parameter_->SetSelIndex(selected);
  help_->SetGlyphResource(kHelpGlyphBitmap);
  help_->SetTipText(std::u16string(ViewTexts::Load(kHelpTipText).View()));
  // From here on UpdateUnits reads the controls before it refreshes the units.
  initialised_ = true;
}

void CardyxChannelCalculationDlg::ReadControls() {
  // The clamp keeps the value within 32-bit range, and the fraction is dropped: "2.9" is stored as
  // 2. The limit of 0 to kMaxDecimals is applied by the two decimals handlers, not here.
  settings_.decimals = static_cast<float>(
      std::trunc(std::clamp(NumberOrZero(EditText(*decimals_)), -2.0e9, 2.0e9)));
  settings_.autoRange = autoScale_->GetCheck() == BST_CHECKED;
  settings_.low = static_cast<float>(NumberOrZero(EditText(*bottom_)));
  settings_.high = static_cast<float>(NumberOrZero(EditText(*top_)));
}

void CardyxChannelCalculationDlg::WriteControls() {
  // Setting an edit's text raises EN_CHANGE at once. Unguarded, OnDecimalsChanged would read the
  // top and bottom edits before they are written and overwrite the settings with their old texts.
  // The earlier flag value is put back, so a handler that already set it stays guarded after this
  // call.
  const bool was = updating_;
  updating_ = true;
  decimals_->SetWindowText(IntToString(static_cast<int>(WholeDecimals(settings_.decimals))).c_str());
  autoScale_->SetCheck(settings_.autoRange ? BST_CHECKED : BST_UNCHECKED);
  top_->SetWindowText(FormatDoubleForEdit(settings_.high).c_str());
  bottom_->SetWindowText(FormatDoubleForEdit(settings_.low).c_str());
  updating_ = was;
}

// Works from settings_, not from the check box, so the settings must be current before the call.
void CardyxChannelCalculationDlg::UpdateEnabling() {
  const bool manual = !settings_.autoRange;
  for (int id : {kTopId, kBottomId, kTopLabelId, kBottomLabelId, kTopUnitId, kBottomUnitId})
    ::EnableWindow(GetDlgItem(id), manual ? TRUE : FALSE);
}

void CardyxChannelCalculationDlg::UpdateUnits() {
  // Keeps what the user has typed so far. Only the unit texts change afterwards; the scale numbers
  // are not converted, so a top of 60 stays 60 under the new unit.
  if (initialised_) ReadControls();
  if (document_ != nullptr)
    settings_.unit = GetParameterUnit(*document_, static_cast<std::uint32_t>(settings_.parameter));
  const Qor::String text = settings_.unit.ToString();
  topUnit_->SetText(text.c_str());
  bottomUnit_->SetText(text.c_str());
}

void CardyxChannelCalculationDlg::StoreParameter() {
  const int index = parameter_->GetSelIndex();
  // With nothing selected the index is negative and the previous parameter stays.
  if (index >= 0) settings_.parameter = static_cast<std::int32_t>(parameter_->GetItemData(index));
  // Without a results model the source calculations and their names keep the values they had in
  // the copy.
  if (results_ == nullptr) return;
  const CalcType loops = results_->First().LoopType();
  const CalcType pva = results_->First().PvaType();
  settings_.loopSource = loops;
  settings_.pvaSource = pva;
  ComPtr<ITrellDataDocument> data;
  ComPtr<IUnknown> raw;
  ComPtr<IChannelCalcComponent> component;
  // Each step runs only if the one before it succeeded; otherwise component stays null and both
  // source names below are stored empty.
  if (hostDocument_ != nullptr &&
      SUCCEEDED(hostDocument_->QueryInterface(IID_ITrellDataDocument,
                                              data.ReleaseAndGetVoidAddress())) &&
      data && SUCCEEDED(data->GetCalculationComponent(raw.ReleaseAndGetAddressOf())) && raw)
    raw->QueryInterface(IID_IChannelCalcComponent, component.ReleaseAndGetVoidAddress());
  auto nameOf = [&](CalcType type) {
    Qor::String name;
    // A failed call may have left something in the string, so it is replaced by an empty one.
    if (component && FAILED(component->GetSourceName(CalcSourceRef{type.id, type.tag}, &name)))
      name = Qor::String();
    return name;
  };
  settings_.loopSourceName = nameOf(loops);
  settings_.pvaSourceName = nameOf(pva);
}

void CardyxChannelCalculationDlg::OnParameterChanged() {
  // Has to run first, because UpdateUnits looks the unit up by settings_.parameter.
  StoreParameter();
  UpdateUnits();
}

void CardyxChannelCalculationDlg::OnAutoScaleClicked() {
  // Brings the new check state into settings_, from which UpdateEnabling decides.
  ReadControls();
  UpdateEnabling();
}

LRESULT CardyxChannelCalculationDlg::OnDecimalsSpin(NMHDR& header) {
  if (updating_) return 0;
  updating_ = true;
  // Picks up scale texts typed since the last read; WriteControls below rewrites every edit and
  // would otherwise discard them.
  ReadControls();
  const auto& change = reinterpret_cast<const NMUPDOWN&>(header);
  // The up arrow reports a negative delta because the range runs backwards, hence the subtraction:
  // 2 - (-1) gives 3, and at 6 the resulting 7 is clamped to 6.
  settings_.decimals = ClampDecimals(WholeDecimals(settings_.decimals) - change.iDelta);
  WriteControls();
  updating_ = false;
  // Zero lets the up-down control go on with its own position change.
  return 0;
}

void CardyxChannelCalculationDlg::OnDecimalsChanged() {
  if (updating_) return;
  updating_ = true;
  ReadControls();
  const std::int64_t decimals = WholeDecimals(settings_.decimals);
  // As unsigned, a negative count becomes huge, so one comparison catches both ends: -1 and 12 are
  // both corrected, to 0 and 6. Values in range are not rewritten, so an emptied edit, which reads
  // as 0, stays empty while the user types.
  if (static_cast<std::uint32_t>(decimals) > static_cast<std::uint32_t>(kMaxDecimals)) {
    settings_.decimals = ClampDecimals(decimals);
    WriteControls();
  }
  updating_ = false;
}

void CardyxChannelCalculationDlg::OnHelp() {
  if (IHostAppServices* app = GetHostAppServices())
    app->ShowHelpTopic(u"CardyxHelp", u"pv_channel_calculations");
}

bool CardyxChannelCalculationDlg::CanClose() {
  // If the base class refuses to close, the settings are left as they are. Otherwise the last
  // texts are read before the parameter and its sources are stored.
  if (!Qor::DialogBase::CanClose()) return false;
  ReadControls();
  StoreParameter();
  return true;
}

int RunChannelCalculationDialog(HWND parent, LONG channel, IUnknown* hostDocument,
                                CardyxChannelCalculation::Settings& settings) {
  // Wraps the caller's existing window handle. It is declared before the dialog so that it is
  // destroyed after it.
  owl::TWindow parentWindow(parent);
  CardyxChannelCalculationDlg dialog(parent != nullptr ? &parentWindow : nullptr, channel,
                                     hostDocument, settings);
  // Any result other than IDOK, a failed start included, is reported as IDCANCEL.
  return dialog.Execute() == IDOK ? IDOK : IDCANCEL;
}

void InstallChannelCalculationDialog() { SetChannelCalcDialog(&RunChannelCalculationDialog); }

}  // namespace Cardyx
