/*
 * Decides whether a volume calibration may go ahead, asking or telling the user through modal
 * message boxes where needed, and writes numbers into edit boxes. The two single checks return
 * true to stop, whereas MayApplyVolumeCalibration returns true to go on. The box texts are formats
 * that receive the volume channel's number just before they are shown.
 */
#include "views/volume_calibration.h"

#include <cmath>

#include "document/cardyx_document.h"
#include "document/edit_numbers.h"
#include "document/setting_ids.h"
#include "document/step_helpers.h"
#include "foundation/branded_string.h"
#include "foundation/special_numbers.h"
#include "foundation/string_streams.h"
#include "foundation/ui/window_utils.h"
#include "hostclient/channel_calc_helpers.h"
#include "hostclient/module_state.h"

namespace Cardyx {

namespace {

constexpr UINT kCaptionText = 174;             // "Cardyx"
constexpr UINT kInconsistentUnitsText = 169;   // the volume channel's blocks differ in units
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
  // Addition binds tighter than <<, so the sum is what gets streamed: channel index 2 is reported
  // as 3.
  Qor::OFormatStringStream text(format);
  text << channel + 1;
  return text.GetString();
}

}  // namespace

void SetEditDouble(double value, HWND edit) {
  // This test must come first: the empty number is itself a NaN and would otherwise leave the old
  // text standing.
  if (IsEmptyNumberBits(value)) {
    SetWindowTextW(edit, u"");
  } else if (!std::isnan(value)) {
    SetWindowTextW(edit, FormatDoubleForEdit(value).c_str());
  }
}

bool ConfirmVolumeUnitRewrite(CardyxDocument& document) {
  if (HasUniformVolumeUnits(document)) return false;
  const Qor::String text =
      WithChannelNumber(InconsistentUnitsFormat(), document.GetVolumeChannel());
  const int answer = MessageBoxW(GetTopmostWindow(), text.c_str(), CaptionText().c_str(),
                                 MB_YESNO | MB_ICONQUESTION);
  // MessageBoxW returns 0 when it fails, so a box that could not be shown counts as a refusal too.
  return answer != IDYES;
}

bool ReportVolumeChannelCalculation(CardyxDocument& document) {
  const std::int32_t channel = document.GetVolumeChannel();
  if (TestChannelCalcFlags(document.DataDocument(), channel, false)) return false;
  const Qor::String text = WithChannelNumber(ChannelCalculationFormat(), channel);
  MessageBoxW(GetTopmostWindow(), text.c_str(), CaptionText().c_str(), MB_OK | MB_ICONERROR);
  return true;
}

bool MayApplyVolumeCalibration(CardyxDocument& document) {
  std::shared_ptr<ModelBaseNoTpl> setup = document.GetWorkflowSetupModel();
  // Without a setup model the read is skipped and the checks below run as they do outside workflow
  // mode.
  if (setup && ReadBool(*setup, kSettingGuidedWorkflow)) return true;
  if (ReportVolumeChannelCalculation(document)) return false;
  // Inverted because true from the question means stop.
  return !ConfirmVolumeUnitRewrite(document);
}

}  // namespace Cardyx
