// analysis_step.cpp — the analysis step page.
#include "workflow/analysis_step.h"

#include <cstdint>
#include <vector>

#include "document/setting_ids.h"
#include "document/step_helpers.h"
#include "hostclient/host_commands.h"
#include "platform/com/com_object.h"
#include "platform/win/user/controls.h"
#include "workflow/page_buttons.h"
#include "workflow/step_page_helpers.h"

namespace Cardyx {
namespace {
constexpr WORD kAnalyzeCardyxNow = 257;
constexpr WORD kOpenCardyxSettings = 276;
}  // namespace

AnalyseStep::~AnalyseStep() = default;

LRESULT AnalyseStep::OnInitDialog(UINT, WPARAM, LPARAM, BOOL& handled) {
  AlignToDescription(m_hWnd, kSeparator);
  std::vector<Qor::String> names;
  GetAnalysisTypeNames(names);
  FillDropDownList(m_hWnd, GetDlgItem(kTypeList), names);
  // The two arrays run in parallel, and the same index picks the entries of buttons_ and images_,
  // so a further button needs all four extended together.
  const int ids[3] = {kAnalyzeButton, kSettingsButton, kManagerButton};
  const UINT bitmaps[3] = {kAnalyzeBitmap, kGearBitmap, kManagerBitmap};
  for (int i = 0; i < 3; ++i) {
    HWND button = GetDlgItem(ids[i]);
    // A button that is absent or cannot be subclassed is passed over, and the others are still set
    // up.
    if (!button || !buttons_[i].SubclassWindow(button)) continue;
    // The page keeps ownership of the bitmap in images_; the button only receives the raw pointer.
    images_[i].reset(Gdiplus::Bitmap::FromResource(
        Instance(), MAKEINTRESOURCEW(static_cast<UINT_PTR>(bitmaps[i]))));
    if (images_[i]) buttons_[i].SetImage(images_[i].get());
  }
  handled = FALSE;  // the framework's initialisation follows
  return TRUE;
}

LRESULT AnalyseStep::OnTypeChosen(WORD, WORD, HWND control, BOOL&) {
  const DisarmFlagGuard guard(updating_);
  const LRESULT index = ::SendMessageW(control, CB_GETCURSEL, 0, 0);
  // The item position is the type. No selection (CB_ERR) and any further item are stored as -1.
  const std::int32_t type = index == 0 ? 0 : index == 1 ? 1 : -1;
  ModelBaseNoTpl& model = Model();
  SetSettingValue<SettingType::kInt>(model, kSettingAnalysisType, type, true);
  model.Commit();
  return 0;
}

LRESULT AnalyseStep::OnAnalyze(WORD, WORD, HWND, BOOL&) {
  SendStepCommand(Document(), kAnalyzeCardyxNow);
  return 0;
}

LRESULT AnalyseStep::OnDetectorSettings(WORD, WORD, HWND, BOOL&) {
  SendOpenCardyxSettings(Document());
  return 0;
}

LRESULT AnalyseStep::OnAnalysisManager(WORD, WORD, HWND, BOOL&) {
  // The smart pointer keeps its reference until the function returns, so the object outlives the
  // send below.
  ComPtr<IUnknown> property;
  // The cast comes before the shift because shifting a 32-bit value by 32 is undefined. The result
  // holds 1 in the upper half and the key in the lower: 0x00000001800D000E.
  GetHostPropertyObject(property.ReleaseAndGetAddressOf(), kManagerMessage,
                        (static_cast<ULONGLONG>(1) << 32) | kManagerKey);
  // The key exceeds the int32 maximum, so it becomes a negative number with the same 32 bits.
  const std::int32_t payload[4] = {kOpenCardyxSettings, static_cast<std::int32_t>(kManagerKey), 1,
                                   1};
  Document().SendWithObject(MakeMessageRecord(kManagerMessage, kManagerFlags, payload),
                            property.Get(), 0);
  return 0;
}

void AnalyseStep::OnModelChanged(const SettingIdSet& changed) {
  if (!changed.Test(kSettingAnalysisType)) return;
  // Types other than 0 and 1 end as -1, which clears the list's selection. Setting the selection
  // in code raises no CBN_SELCHANGE, so nothing is written back to the model.
  const std::int32_t type = ReadInt(Model(), kSettingAnalysisType, -1);
  ::SendMessageW(GetDlgItem(kTypeList), CB_SETCURSEL,
                 static_cast<WPARAM>(type == 0 || type == 1 ? type : -1), 0);
}

StepDlgClassObjBase& AnalyseStepClass() {
  static StepDlgClassObj<AnalyseStep> classObject;
  return classObject;
}

}  // namespace Cardyx
