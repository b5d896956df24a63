// cardyx_setup_dialog.cpp — Cardyx::CardyxSetupDialog and RunCardyxSetupDialog.
#include "views/cardyx_setup_dialog.h"

#include <cmath>
#include <string>
#include <vector>

#include "controls/settings_warning_dialog.h"
#include "document/cardyx_document.h"
#include "document/edit_numbers.h"
#include "document/model_base.h"
#include "document/setting_ids.h"
#include "document/setting_text.h"
#include "document/step_helpers.h"
#include "foundation/string_streams.h"
#include "hostclient/host_services.h"
#include "hostclient/preview_interfaces.h"
#include "platform/base/utf.h"
#include "platform/com/bstr.h"
#include "platform/win/user/winuser.h"
#include "views/settings_preview.h"
#include "views/view_texts.h"

namespace Cardyx {

namespace {

// Marks a channel setting for which no channel has been chosen yet: the lowest 32-bit value, which
// cannot be a list index. LoadSettings replaces it with a default, and PressureScale and
// PressureUnitText treat it like a missing setting.
constexpr std::int32_t kNoChannelValue = static_cast<std::int32_t>(0x80000000u);
// The longest text read from an edit, in UTF-16 code units without the terminator.
constexpr int kControlTextChars = 100;
constexpr std::u16string_view kOwnDisplayText = u"Cardyx";
// The position in this array is the Tau model's number: SetupWindow stores 0, 1 or 2 as the item
// data of the matching text.
constexpr UINT kTauNames[] = {500, 501, 502};
constexpr UINT kTextSameChannels = 175, kTextCircular = 177, kCaption = 174;
constexpr UINT kPeakNanTitle = 22909, kPeakNanText = 22910, kPeakRangeTitle = 22911,
               kPeakRangeText = 22912, kPeriodNanTitle = 22913, kPeriodNanText = 22914,
               kPeriodRangeTitle = 22915, kPeriodRangeText = 22916;
constexpr int kHelpGlyphBitmap = 1002, kHelpTipText = 134;
// The bounds stored when the whole channel is analysed. The end uses the largest signed 32-bit
// value for both parts, so it needs no update when the recording grows.
constexpr DataPosition kWholeStart{0, 0};
constexpr DataPosition kWholeEnd{0x7FFFFFFF, 0x7FFFFFFF};

// Takes over the string: the caller must not free or use `text` afterwards. Null gives an empty
// string, and SysFreeString accepts null too.
std::u16string TakeBstr(BSTR text) {
  std::u16string result = text != nullptr ? std::u16string(text) : std::u16string();
  SysFreeString(text);
  return result;
}

// Folds the letters a to z alone, independent of the locale: "CARDYX" equals "Cardyx", while an
// accented letter matches just its own code unit. Equal length is required first, so a prefix does
// not match.
bool EqualsIgnoringCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'a' && x <= u'z') x = static_cast<char16_t>(x - u'a' + u'A');
    if (y >= u'a' && y <= u'z') y = static_cast<char16_t>(y - u'a' + u'A');
    if (x != y) return false;
  }
  return true;
}

// T is named at each call, which converts plain arguments such as 0 or Qor::String() to the
// setting's own type before the write.
template <SettingType T>
void Store(ModelBaseNoTpl& model, int id, const SettingMemberType<T>& value) {
  SetSettingValue<T>(model, id, value, true);
}

// A third, indeterminate button state counts as not checked.
bool IsChecked(HWND dialog, int id) {
  return ::SendMessageW(::GetDlgItem(dialog, id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}
// BM_SETCHECK changes this one button and sends no BN_CLICKED. Callers therefore set both buttons
// of a pair themselves, and loading the dialog does not run the save handlers bound to the clicks.
void SetChecked(HWND dialog, int id, bool checked) {
  ::SendMessageW(::GetDlgItem(dialog, id), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}
// The controls are invalidated with their background erased, so that each is drawn afresh in its
// new state.
void Enable(HWND dialog, std::initializer_list<int> ids, bool enabled) {
  for (int id : ids) {
    HWND control = ::GetDlgItem(dialog, id);
    ::EnableWindow(control, enabled ? TRUE : FALSE);
    ::InvalidateRect(control, nullptr, TRUE);
  }
}

}  // namespace

// Works in two passes: it first pages through all the host's channel names, then asks for each
// name's calculation and display text. A name that fails one of the queries is skipped and the
// rest still get their turn.
void FillQrsSourceMap(IUnknown* recordInterface, QrsSourceMap& map) {
  if (recordInterface == nullptr) return;
  ComPtr<IHostChannelNames> names;
  ComPtr<IHostChannelCalcAccess> access;
  if (FAILED(recordInterface->QueryInterface(IID_IHostChannelNames,
                                             names.ReleaseAndGetVoidAddress())) ||
      !names ||
      FAILED(recordInterface->QueryInterface(IID_IHostChannelCalcAccess,
                                             access.ReleaseAndGetVoidAddress())) ||
      !access)
    return;
  std::vector<std::u16string> all;
  // `first` moves on by a full block each time. With a block of 10 and 23 names, the calls start
  // at 0, 10 and 20, and the third ends the loop because it brings just 3. If the names fill the
  // last block exactly and the host still answers S_OK, one more call that brings none ends it.
  for (LONG first = 0;; first += kChannelNameBlock) {
    BSTR block[kChannelNameBlock] = {};
    LONG fetched = 0;
    const HRESULT hr = names->EnumNames(kAllChannelKinds, first, kChannelNameBlock, block, &fetched);
    if (FAILED(hr)) break;
    // The count comes from the host and is used as an index into `block`, so it is held within the
    // array.
    fetched = std::clamp<LONG>(fetched, 0, kChannelNameBlock);
    for (LONG i = 0; i < fetched; ++i) all.push_back(TakeBstr(block[i]));
    // Tested after the names are taken: a last block reported with a success code other than S_OK
    // still counts.
    if (hr != S_OK || fetched < kChannelNameBlock) break;
  }
  for (const std::u16string& name : all) {
    PreviewChannelRef reference;
    if (FAILED(names->GetNameReference(name.c_str(), &reference))) continue;
    ComPtr<IUnknown> calculation;
    // Compared with S_OK and not with SUCCEEDED: a success code such as S_FALSE is taken as "no
    // calculation", as is a null pointer.
    if (access->GetChannelCalculation(reference, calculation.ReleaseAndGetAddressOf()) != S_OK ||
        !calculation)
      continue;
    ComPtr<IHostCalcInformation> info;
    BOOL yes = FALSE;
    // `yes` starts as FALSE, so a channel is kept when the call succeeds and really sets the flag.
    if (FAILED(calculation->QueryInterface(IID_IHostCalcInformation,
                                           info.ReleaseAndGetVoidAddress())) ||
        !info || FAILED(info->GetFlag(0, &yes)) || !yes)
      continue;
    BSTR text = nullptr;
    if (FAILED(names->GetDisplayText(name.c_str(), &text))) {
      SysFreeString(text);
      continue;
    }
    std::u16string display = TakeBstr(text);
    if (EqualsIgnoringCase(display, kOwnDisplayText)) continue;
    map.emplace(std::move(display), name);  // after equal keys: insertion order is kept
  }
}

// Most choices go straight to SaveSettings, which reads the whole dialog again and so need not
// know which control changed. The Tau list has no entry here: its choice is read when SaveSettings
// next runs for another reason.
DEFINE_RESPONSE_TABLE1(CardyxSetupDialog, Qor::DialogBase)
EV_CBN_SELCHANGE(CardyxSetupDialog::kPressureId, OnPressureSourceChange),
    EV_CBN_SELCHANGE(CardyxSetupDialog::kVolumeId, OnVolumeSourceChange),
    EV_CBN_SELCHANGE(CardyxSetupDialog::kQrsListId, SaveSettings),
    EV_CBN_SELCHANGE(CardyxSetupDialog::kPeriodUnitId, OnPeriodUnitChange),
    EV_COMMAND(CardyxSetupDialog::kHelpId, OnHelp),
    EV_BN_CLICKED(CardyxSetupDialog::kFromPressureId, OnFindFromPressure),
    EV_BN_CLICKED(CardyxSetupDialog::kFromEcgId, OnFindFromEcg),
    EV_EN_CHANGE(CardyxSetupDialog::kPeakHeightId, OnMinPeakHeightChange),
    EV_EN_CHANGE(CardyxSetupDialog::kPeriodId, OnMinPeriodChange),
    EV_EN_KILLFOCUS(CardyxSetupDialog::kPeakHeightId, OnMinPeakHeightKillFocus),
    EV_EN_KILLFOCUS(CardyxSetupDialog::kPeriodId, OnMinPeriodKillFocus),
    EV_BN_CLICKED(CardyxSetupDialog::kWholeChannelId, SaveSettings),
    EV_BN_CLICKED(CardyxSetupDialog::kSelectionId, SaveSettings),
    EV_BN_CLICKED(CardyxSetupDialog::kStableSvId, SaveSettings),
    EV_BN_CLICKED(CardyxSetupDialog::kVmaxVminId, SaveSettings),
    EV_BN_CLICKED(CardyxSetupDialog::kMaxPvPointId, SaveSettings),
    EV_BN_CLICKED(CardyxSetupDialog::kSineFitId, SaveSettings),
    EV_BN_CLICKED(CardyxSetupDialog::kEfDpdtId, SaveSettings),
    EV_BN_CLICKED(CardyxSetupDialog::kEfEdvId, SaveSettings), END_RESPONSE_TABLE;

// The controls are made with this dialog as their parent, which ties their lifetime to it as usual
// in OWL; the members are plain pointers that the destructor does not delete. The preview alone is
// held by a unique_ptr.
CardyxSetupDialog::CardyxSetupDialog(owl::TWindow* parent, CardyxDocument& document,
                                     ModelBaseNoTpl& setup, ModelBaseNoTpl& tau,
                                     owl::TModule* module)
    : Qor::DialogBase(parent, kTemplateId, module),
      document_(document),
      setup_(setup),
      tau_(tau),
      pressure_(new owl::TComboBox(this, kPressureId)),
      volume_(new owl::TComboBox(this, kVolumeId)),
      tauList_(new owl::TComboBox(this, kTauId)),
      qrsList_(new owl::TComboBox(this, kQrsListId)),
      periodUnit_(new owl::TComboBox(this, kPeriodUnitId)),
      peakHeight_(new owl::TEdit(this, kPeakHeightId)),
      period_(new owl::TEdit(this, kPeriodId)),
      peakUnit_(new QorControls::StaticTextErrorProvider(this, kPeakUnitId)),
      periodError_(QorControls::ErrorProvider::ErrorProviderFromResource(this)),
      help_(QorControls::TBmpTxtButton::TBmpTxtButtonFromResource(this, kHelpId)),
      preview_(std::make_unique<SettingsPreview>()) {
  // The preview gets the model copy and the document before Init hands it the data. Without a data
  // document, Init receives null for both the document and the component.
  preview_->SetModel(setup_, document_);
  ITrellDataDocument* data = document_.DataDocument();
  ComPtr<IUnknown> source;
  if (data != nullptr) data->GetComponent(0, source.ReleaseAndGetAddressOf());
  preview_->Init(data, source.Get(), this);
}

// Defined here and not in the header because the unique_ptr needs the complete SettingsPreview
// type to delete it, and the header just declares that class.
CardyxSetupDialog::~CardyxSetupDialog() = default;

// The factor from the shown pressure unit to the base unit: ParseMinPeakHeight multiplies by it
// and SetMinPeakHeightText divides by it. It follows the stored channel, not the list's selection,
// so callers must mind whether a new channel has been stored yet. Without a channel it is 1, which
// leaves numbers unchanged.
double CardyxSetupDialog::PressureScale() const {
  const std::int32_t* channel = setup_.GetChannelSetting(kSettingPressureChannel);
  if (channel == nullptr || *channel == kNoChannelValue) return 1.0;
  return GetChannelAnalysisFactor(document_, *channel);
}

Qor::String CardyxSetupDialog::PressureUnitText() const {
  const std::int32_t* channel = setup_.GetChannelSetting(kSettingPressureChannel);
  if (channel == nullptr || *channel == kNoChannelValue) return Qor::String();
  return GetChannelUnit(document_, *channel, true).ToString();
}

// Gives an empty text before the window exists or when the control is missing; the number parsers
// then see an empty edit. Longer texts are cut at kControlTextChars.
std::u16string CardyxSetupDialog::GetControlText(int id) const {
  HWND control = HWindow != nullptr ? ::GetDlgItem(HWindow, id) : nullptr;
  if (control == nullptr) return std::u16string();
  char16_t buffer[kControlTextChars + 1] = {};
  const int n = ::GetWindowTextW(control, buffer, kControlTextChars + 1);
  return std::u16string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
}

// The order matters: the base class runs before the controls are used, the lists are filled before
// LoadSettings selects items in them, and the preview is placed once the settings are loaded.
void CardyxSetupDialog::SetupWindow() {
  Qor::DialogBase::SetupWindow();
  help_->SetGlyphResource(kHelpGlyphBitmap);
  help_->SetTipText(std::u16string(ViewTexts::Load(kHelpTipText).View()));
  std::vector<Qor::String> titles;
  GetChannelTitles(document_, titles);
  // Both lists take the titles in channel order, because an item's index is stored directly as the
  // channel number. Sorting or filtering one of them would make the settings point at other
  // channels.
  for (const Qor::String& title : titles) {
    pressure_->AddString(title.c_str());
    volume_->AddString(title.c_str());
  }
  for (int model = 0; model < 3; ++model) {
    // The model number goes to the index AddString returns, so the item keeps its model wherever
    // the list puts it; loading and saving go by this data, not by position.
    const int index = tauList_->AddString(ViewTexts::Load(kTauNames[model]).c_str());
    tauList_->SetItemData(index, model);
  }
  // Emptied first, since filling a multimap again would add every source a second time.
  qrsSources_.clear();
  FillQrsSourceMap(document_.DataDocument(), qrsSources_);
  for (const auto& [display, name] : qrsSources_) qrsList_->AddString(display.c_str());
  // Done before LoadSettings, so that the radio buttons and the enabled controls already show
  // detection from the pressure signal.
  if (qrsSources_.empty()) Store<SettingType::kInt>(setup_, kSettingDetectionSource, 0);
  // Item 0 must be milliseconds: loading and saving both take index 0 as ms and other indexes as
  // seconds.
  periodUnit_->AddString(u"ms");
  periodUnit_->AddString(u"s");
  LoadSettings();
  preview_->PlaceOverControl(kPreviewPlaceId);
}

// Brings the controls in line with the model copies. It also writes: unset channels get defaults,
// and an ECG source that is no longer offered is cleared.
void CardyxSetupDialog::LoadSettings() {
  std::int32_t* pressure = setup_.GetChannelSetting(kSettingPressureChannel);
  std::int32_t* volume = setup_.GetChannelSetting(kSettingVolumeChannel);
  // Pressure defaults to the first channel and volume to the second; they have to differ, as
  // CanClose refuses equal ones.
  if (pressure != nullptr && *pressure == kNoChannelValue)
    Store<SettingType::kChannel>(setup_, kSettingPressureChannel, 0);
  if (volume != nullptr && *volume == kNoChannelValue)
    Store<SettingType::kChannel>(setup_, kSettingVolumeChannel, 1);
  // Read again through the same pointers, so a default stored just above is seen here.
  const std::int32_t p = pressure != nullptr ? *pressure : 0;
  const std::int32_t v = volume != nullptr ? *volume : 1;
  // Follows the default for the pressure channel, because the unit text is looked up from the
  // stored setting.
  peakUnit_->SetText(PressureUnitText().c_str());
  pressure_->SetSelIndex(p);
  volume_->SetSelIndex(v);
  const std::int32_t region = ReadInt(setup_, kSettingAnalysisRegion);
  // A value other than 0 or 1 checks neither button, and SaveSettings then stores the whole
  // channel.
  SetChecked(HWindow, kWholeChannelId, region == 1);
  SetChecked(HWindow, kSelectionId, region == 0);
  const std::int32_t sv = ReadInt(setup_, kSettingStrokeVolumeMethod);
  SetChecked(HWindow, kStableSvId, sv == 0);
  SetChecked(HWindow, kVmaxVminId, sv == 1);
  const std::int32_t tauModel = ReadInt(tau_, kSettingTauModel);
  // The selection is cleared first, so a stored model that the list does not hold leaves no item
  // selected and SaveSettings keeps its number.
  tauList_->SetSelIndex(-1);
  for (int i = 0; i < tauList_->GetCount(); ++i)
    if (tauList_->GetItemData(i) == tauModel) tauList_->SetSelIndex(i);
  periodUnit_->SetSelIndex(ReadInt(setup_, kSettingPeriodUnit) == kMilliseconds ? 0 : 1);
  // The number is in base units and is divided by the scale of the channel settled above.
  SetMinPeakHeightText(ReadDouble(setup_, kSettingMinPeakHeight));
  SetMinPeriodText(ReadDouble(setup_, kSettingMinPeriod));
  const bool fromEcg = ReadInt(setup_, kSettingDetectionSource) == 1;
  SetChecked(HWindow, kFromPressureId, !fromEcg);
  SetChecked(HWindow, kFromEcgId, fromEcg);
  EnableDetectionControls(fromEcg);
  if (qrsList_->GetCount() > 0) {
    // The first source is preselected, so that switching to the ECG has a source to store even if
    // none was stored before.
    qrsList_->SetSelIndex(0);
    const Qor::String* source = setup_.GetStringSetting(kSettingQrsSource);
    if (source != nullptr && !source->IsEmpty()) {
      const int listed = FindQrsSourceItem(*source);
      if (listed >= 0) {
        qrsList_->SetSelIndex(listed);
      } else if (fromEcg) {
        // The stored source is no longer offered: detection falls back to the pressure signal,
        // shown as such, and the source is emptied, as a save of a vanished choice does.
        Store<SettingType::kInt>(setup_, kSettingDetectionSource, 0);
        Store<SettingType::kString>(setup_, kSettingQrsSource, Qor::String());
        // The buttons and controls were set further up from the old value of `fromEcg`, so they
        // are turned round here to match the settings just written.
        SetChecked(HWindow, kFromPressureId, true);
        SetChecked(HWindow, kFromEcgId, false);
        EnableDetectionControls(false);
      }
    }
  }
  ::EnableWindow(::GetDlgItem(HWindow, kFromEcgId), qrsSources_.empty() ? FALSE : TRUE);
  const std::int32_t es = ReadInt(setup_, kSettingEndSystoleMethod);
  SetChecked(HWindow, kMaxPvPointId, es == 0);
  SetChecked(HWindow, kSineFitId, es == 1);
  const std::int32_t ef = ReadInt(setup_, kSettingEjectionFractionMethod);
  SetChecked(HWindow, kEfDpdtId, ef == 0);
  SetChecked(HWindow, kEfEdvId, ef == 1);
}

int CardyxSetupDialog::FindQrsSourceItem(const Qor::String& source) const {
  // The list's text of the name, as the host displays it, matched whole and in its own case
  // from the first item on: sources often share a prefix ("ECG", "ECG filtered"), and the
  // first of equal texts is the one a save maps back to its name.
  ComPtr<IHostChannelNames> names;
  ITrellDataDocument* data = document_.DataDocument();
  if (data == nullptr ||
      FAILED(data->QueryInterface(IID_IHostChannelNames, names.ReleaseAndGetVoidAddress())) ||
      !names)
    return -1;
  BSTR text = nullptr;
  std::u16string display;
  if (SUCCEEDED(names->GetDisplayText(source.c_str(), &text)))
    display = TakeBstr(text);
  else
    SysFreeString(text);
  // A name the host cannot display counts as not offered. Without this test an empty text could
  // match an empty item.
  if (display.empty()) return -1;
  for (int i = 0; i < qrsList_->GetCount(); ++i)
    if (qrsList_->GetString(i) == display) return i;
  return -1;
}

// Exactly one of the two groups is enabled. The radio buttons themselves are left to the caller.
void CardyxSetupDialog::EnableDetectionControls(bool fromEcg) {
  Enable(HWindow, {kQrsListId, kQrsLabelId}, fromEcg);
  Enable(HWindow,
         {kPeakHeightId, kPeriodId, kPeakUnitId, kPeakLabelId, kPeriodLabelId, kPeriodUnitId},
         !fromEcg);
}

// Copies the whole dialog into the model copies and then refreshes the preview once. It can run at
// any time, also with an unfinished number in an edit: such a number is passed over and the stored
// one stays.
void CardyxSetupDialog::SaveSettings() {
  Store<SettingType::kChannel>(setup_, kSettingPressureChannel, pressure_->GetSelIndex());
  Store<SettingType::kChannel>(setup_, kSettingVolumeChannel, volume_->GetSelIndex());
  if (IsChecked(HWindow, kSelectionId)) {
    Store<SettingType::kInt>(setup_, kSettingAnalysisRegion, 0);
    // Online mode is switched off in this branch alone; choosing the whole channel leaves it as it
    // is.
    Store<SettingType::kBool>(setup_, kSettingOnlineMode, false);
    HostPosition start, end;
    ComPtr<IHostSelectionRange> range;
    IUnknown* selection = document_.SelectionComponent();
    // Without a selection in the host the stored region is kept: the host's "no selection"
    // marker is no region to analyse.
    if (selection != nullptr &&
        SUCCEEDED(
            selection->QueryInterface(IID_IHostSelectionRange, range.ReleaseAndGetVoidAddress())) &&
        range && range->GetSelectionRange(&start, &end) == S_OK) {
      Store<SettingType::kDataPosition>(setup_, kSettingRegionStart,
                                        DataPosition{start.offset, start.block});
      Store<SettingType::kDataPosition>(setup_, kSettingRegionEnd,
                                        DataPosition{end.offset, end.block});
    }
  } else {
    Store<SettingType::kInt>(setup_, kSettingAnalysisRegion, 1);
    // The full bounds replace those of an earlier selection, so the stored region agrees with the
    // choice.
    Store<SettingType::kDataPosition>(setup_, kSettingRegionStart, kWholeStart);
    Store<SettingType::kDataPosition>(setup_, kSettingRegionEnd, kWholeEnd);
  }
  // A list without a selected item leaves the Tau model as it was.
  const int tauIndex = tauList_->GetSelIndex();
  if (tauIndex >= 0)
    Store<SettingType::kInt>(tau_, kSettingTauModel,
                             static_cast<std::int32_t>(tauList_->GetItemData(tauIndex)));
  // The pressure channel has been stored by now, so the typed height is scaled with the factor of
  // the channel shown.
  double value = 0.0;
  if (ParseMinPeakHeight(value) == kValid)
    Store<SettingType::kDouble>(setup_, kSettingMinPeakHeight, value);
  // Must come before the unit is stored: ParseMinPeriod reads the unit from the setting, and the
  // text still belongs to that one.
  if (ParseMinPeriod(value) == kValid)
    Store<SettingType::kDouble>(setup_, kSettingMinPeriod, value);
  Store<SettingType::kInt>(setup_, kSettingPeriodUnit,
                           periodUnit_->GetSelIndex() == 0 ? kMilliseconds : kSeconds);
  const bool fromEcg = IsChecked(HWindow, kFromEcgId);
  Store<SettingType::kInt>(setup_, kSettingDetectionSource, fromEcg ? 1 : 0);
  // With detection from the pressure signal the stored QRS source is left alone, so a later
  // LoadSettings can select it again.
  if (fromEcg) {
    const int index = qrsList_->GetSelIndex();
    const std::u16string chosen =
        index >= 0 ? qrsList_->GetString(index).substr(0, kControlTextChars) : std::u16string();
    auto found = qrsSources_.find(chosen);  // the first of equal texts
    // Without a usable source, the detection just stored as 1 is taken back to 0, so that the
    // settings do not ask for ECG detection with no channel to read.
    if (index < 0 || found == qrsSources_.end()) {
      Store<SettingType::kInt>(setup_, kSettingDetectionSource, 0);
      Store<SettingType::kString>(setup_, kSettingQrsSource, Qor::String());
    } else {
      Store<SettingType::kString>(setup_, kSettingQrsSource, Qor::String(found->second));
    }
  }
  // For this and the two methods below, 0 is stored when the first button is checked and 1
  // otherwise, also when neither is.
  Store<SettingType::kInt>(setup_, kSettingStrokeVolumeMethod,
                           IsChecked(HWindow, kStableSvId) ? 0 : 1);
  Store<SettingType::kInt>(setup_, kSettingEndSystoleMethod,
                           IsChecked(HWindow, kMaxPvPointId) ? 0 : 1);
  Store<SettingType::kInt>(setup_, kSettingEjectionFractionMethod,
                           IsChecked(HWindow, kEfDpdtId) ? 0 : 1);
  preview_->OnSettingsChanged();
}

// `value` is written in each case: NaN when the text is no number, else the height in base units,
// even when out of range. CanClose passes that on to explain a refusal.
CardyxSetupDialog::ParseResult CardyxSetupDialog::ParseMinPeakHeight(double& value) {
  value = ParseDoubleText(GetControlText(kPeakHeightId));
  // Has to precede the range test: both comparisons are false for NaN, which would then pass as
  // valid.
  if (std::isnan(value)) return kNotANumber;
  // With a factor of 2, a typed 50 becomes 100 base units. The limits are in base units, so the
  // test comes after the scaling.
  value *= PressureScale();
  return value < kMinPeakHeight || value > kMaxPeakHeight ? kOutOfRange : kValid;
}

// Gives the period in seconds. The unit comes from the stored setting and not from the unit list:
// "250" is 0.25 with milliseconds stored and 250 with seconds.
CardyxSetupDialog::ParseResult CardyxSetupDialog::ParseMinPeriod(double& value) {
  value = ParseDoubleText(GetControlText(kPeriodId));
  if (std::isnan(value)) return kNotANumber;
  if (ReadInt(setup_, kSettingPeriodUnit) == kMilliseconds) value /= 1000.0;
  return value < kMinPeriod || value > kMaxPeriod ? kOutOfRange : kValid;
}

// Setting the text makes the edit send EN_CHANGE at once. `updating_` makes the change handler
// ignore it, so text written by the program is not judged like typing. The earlier value is put
// back rather than false, which keeps nested use working.
void CardyxSetupDialog::SetMinPeakHeightText(double value) {
  const bool was = updating_;
  updating_ = true;
  peakHeight_->SetWindowText(FormatDoubleForEdit(value / PressureScale()).c_str());
  updating_ = was;
}

// Takes seconds and shows them in the stored unit: 0.25 appears as 250 in milliseconds.
void CardyxSetupDialog::SetMinPeriodText(double value) {
  const bool was = updating_;
  updating_ = true;
  const bool ms = ReadInt(setup_, kSettingPeriodUnit) == kMilliseconds;
  period_->SetWindowText(FormatDoubleForEdit(ms ? value * 1000.0 : value).c_str());
  updating_ = was;
}

void CardyxSetupDialog::OnPressureSourceChange() {
  double value = 0.0;
  // Parsed before the new channel is stored, while the scale still fits the text. If the old
  // factor is 2 and the new one 4, "100" is read as 200 base units and then shown as "50": the
  // same pressure in the new unit. Text that is not valid stays as typed.
  const ParseResult result = ParseMinPeakHeight(value);
  Store<SettingType::kChannel>(setup_, kSettingPressureChannel, pressure_->GetSelIndex());
  peakUnit_->SetText(PressureUnitText().c_str());
  if (result == kValid) SetMinPeakHeightText(value);
  preview_->OnSettingsChanged();
}

void CardyxSetupDialog::OnVolumeSourceChange() {
  Store<SettingType::kChannel>(setup_, kSettingVolumeChannel, volume_->GetSelIndex());
  // Reloads all the controls from the copies, so text in an edit that was not stored gives way to
  // the stored number.
  LoadSettings();
}

void CardyxSetupDialog::OnPeriodUnitChange() {
  double value = 0.0;
  // The text is read with the old unit before the new one is stored: "250" in ms is 0.25 s and is
  // rewritten as "0.25" when seconds are chosen. The period itself stays the same, so the preview
  // is not refreshed.
  const ParseResult result = ParseMinPeriod(value);
  Store<SettingType::kInt>(setup_, kSettingPeriodUnit,
                           periodUnit_->GetSelIndex() == 0 ? kMilliseconds : kSeconds);
  if (result == kValid) SetMinPeriodText(value);
}

void CardyxSetupDialog::OnHelp() {
  // Without the host's application services the button does nothing.
  if (IHostAppServices* app = GetHostAppServices()) app->ShowHelpTopic(u"CardyxHelp", u"PV_settings");
}

// The other button is cleared explicitly before SaveSettings, which decides the detection source
// by the ECG button alone.
void CardyxSetupDialog::OnFindFromPressure() {
  SetChecked(HWindow, kFromEcgId, false);
  EnableDetectionControls(false);
  SaveSettings();
}

void CardyxSetupDialog::OnFindFromEcg() {
  SetChecked(HWindow, kFromPressureId, false);
  EnableDetectionControls(true);
  SaveSettings();
}

// Judges the text at each keystroke but stores nothing; a valid number reaches the copy when the
// edit loses the focus or on another save.
void CardyxSetupDialog::OnMinPeakHeightChange() {
  if (updating_) return;
  double value = 0.0;
  switch (ParseMinPeakHeight(value)) {
    case kValid:
      peakUnit_->SetError(false, u"", u"");
      break;
    case kNotANumber:
      peakUnit_->SetError(true, std::u16string(ViewTexts::Load(kPeakNanTitle).View()),
                          std::u16string(ViewTexts::Load(kPeakNanText).View()));
      break;
    case kOutOfRange: {
      // The limits are turned back into the shown unit: with a factor of 2, the upper limit of
      // 1000 base units is reported as 500.
      const double scale = PressureScale();
      Qor::OFormatStringStream text(ViewTexts::Load(kPeakRangeText));
      // The values fill the text's places in this order: lowest, highest, unit.
      text << FormatDoubleForEdit(kMinPeakHeight / scale).View()
           << FormatDoubleForEdit(kMaxPeakHeight / scale).View() << PressureUnitText().View();
      peakUnit_->SetError(true, std::u16string(ViewTexts::Load(kPeakRangeTitle).View()),
                          std::u16string(text.GetString().View()));
      break;
    }
  }
}

void CardyxSetupDialog::OnMinPeriodChange() {
  if (updating_) return;
  double value = 0.0;
  switch (ParseMinPeriod(value)) {
    case kValid:
      periodError_->ClearError();
      break;
    case kNotANumber:
      periodError_->SetError(std::u16string(ViewTexts::Load(kPeriodNanTitle).View()),
                             std::u16string(ViewTexts::Load(kPeriodNanText).View()));
      break;
    case kOutOfRange: {
      Qor::OFormatStringStream text(ViewTexts::Load(kPeriodRangeText));
      // The limits are whole seconds, so the conversion to int drops nothing.
      text << static_cast<int>(kMinPeriod) << static_cast<int>(kMaxPeriod);
      periodError_->SetError(std::u16string(ViewTexts::Load(kPeriodRangeTitle).View()),
                             std::u16string(text.GetString().View()));
      break;
    }
  }
}

// An invalid text is left in the edit with its mark, so the user can correct it. A valid one is
// rewritten in the standard format before everything is saved.
void CardyxSetupDialog::OnMinPeakHeightKillFocus() {
  double value = 0.0;
  if (ParseMinPeakHeight(value) != kValid) return;
  SetMinPeakHeightText(value);
  SaveSettings();
}

void CardyxSetupDialog::OnMinPeriodKillFocus() {
  double value = 0.0;
  if (ParseMinPeriod(value) != kValid) return;
  SetMinPeriodText(value);
  SaveSettings();
}

namespace {

// Why the setting refuses the box's value, in the words of its rule that every other door gives
// ("Setting 1.30 takes a number from 1e-09 to 1000, not 0."). A text that is no number of the
// box is read as every other door reads the setting's value ("nan", "inf" and "empty" read,
// "0x10" does not) and judged by the model's check, so that it is refused in the same words.
std::u16string RefusedBoxReason(ModelBaseNoTpl& model, int id, double value,
                                const std::u16string& text) {
  double checked = value;
  // The number named as typed, as every door names it (blanks around it dropped).
  std::string typed = Utf16ToUtf8(text);
  typed.erase(0, typed.find_first_not_of(' '));
  // For a text of blanks alone, the first erase removes everything; the search then finds nothing,
  // and npos + 1 wraps to 0, so this erase is still in range.
  typed.erase(typed.find_last_not_of(' ') + 1);
  const ModelStatus status =
      CheckSettingRule(model.GetModelId(), id, model.Rule(id),
                       MakeSettingValue<SettingType::kDouble>(checked), 0, typed);
  // Covers numbers out of range. NaN goes on to the steps below, which judge the typed text
  // itself.
  if (status.failed && !std::isnan(value)) return std::u16string(status.message.View());
  const std::string name =
      "model " + std::to_string(model.GetModelId()) + " setting " + std::to_string(id);
  double read = 0.0;
  // Parsing fills `read` through the wrapper made around it.
  if (!ParseSettingValue(MakeSettingValue<SettingType::kDouble>(read), Utf16ToUtf8(text)))
    return Utf8ToUtf16("'" + Utf16ToUtf8(text) + "' does not read as the value of " + name + ".");
  if (double* held = model.GetDoubleSetting(id)) {
    // The dialog's copy of the model takes the value for the check only.
    const double before = *held;
    *held = read;
    // Judged as the same text is at every door that reads a value's text.
    model.NoteWrittenText(id, typed);
    const ModelStatus judged = model.ValidateSettings();
    model.ForgetWrittenText();
    *held = before;
    if (judged.failed) return std::u16string(judged.message.View());
  }
  // Reached when the text reads as a value and no check refused it, though the box does not take
  // it. It ensures that CanClose gets a reason that is not empty.
  return u"Setting " +
         Utf8ToUtf16(std::to_string(model.GetModelId()) + "." + std::to_string(id)) +
         u" takes a number, not '" + text + u"'.";
}

}  // namespace

// The checks run from the numbers to the channels and stop at the first failure, so one message is
// shown at a time. The copies are saved after all have passed.
bool CardyxSetupDialog::CanClose() {
  if (!Qor::DialogBase::CanClose()) return false;
  double value = 0.0;
  std::u16string reason;
  // The peak height comes first: if both numbers are invalid, just the height is named.
  if (ParseMinPeakHeight(value) != kValid)
    reason = RefusedBoxReason(setup_, kSettingMinPeakHeight, value, GetControlText(kPeakHeightId));
  else if (ParseMinPeriod(value) != kValid)
    reason = RefusedBoxReason(setup_, kSettingMinPeriod, value, GetControlText(kPeriodId));
  if (!reason.empty()) {
    QorControls::DialogSettingsWarningDlg warning(this, reason);
    warning.Execute();
    return false;
  }
  // Taken from the lists as shown, since the final save has not yet run.
  const std::int32_t pressure = pressure_->GetSelIndex();
  const std::int32_t volume = volume_->GetSelIndex();
  const Qor::String caption = ViewTexts::Load(kCaption);
  if (pressure == volume) {
    ::MessageBoxW(HWindow, ViewTexts::Load(kTextSameChannels).c_str(), caption.c_str(),
                  MB_OK | MB_ICONERROR);
    return false;
  }
  constexpr std::int32_t kChannelKind = static_cast<std::int32_t>(0xC0000000u);
  // An answer of true for either channel means here that it depends on this module's own analysis,
  // which would make the calculation feed on itself.
  if (document_.IsChannelAvailable(pressure, kChannelKind) ||
      document_.IsChannelAvailable(volume, kChannelKind)) {
    ::MessageBoxW(HWindow, ViewTexts::Load(kTextCircular).c_str(), caption.c_str(),
                  MB_OK | MB_ICONERROR);
    return false;
  }
  // Needed although the handlers save as they go: pressing Enter in an edit closes the dialog
  // without a kill-focus, and a Tau choice has no handler of its own.
  SaveSettings();
  return true;
}

// The dialog writes to the copies while it is open, so they may hold changes after IDCANCEL too;
// the caller should use them on IDOK and drop them otherwise.
INT_PTR RunCardyxSetupDialog(HWND parent, CardyxDocument& document, ModelBaseNoTpl& setupCopy,
                             ModelBaseNoTpl& tauCopy) {
  // Declared before the dialog so that it is destroyed after it. With a null parent the wrapper is
  // made but not used.
  owl::TWindow parentWindow(parent);
  CardyxSetupDialog dialog(parent != nullptr ? &parentWindow : nullptr, document, setupCopy,
                           tauCopy);
  // Other results, such as a failure to open the dialog, are reported as IDCANCEL.
  return dialog.Execute() == IDOK ? IDOK : IDCANCEL;
}

}  // namespace Cardyx
