/*
 * Explains in words why a command or a setting write had no effect, or which calibrations and
 * entries it changed on the side. Each check asks the document and answers with text, where an
 * empty string or list means there is nothing to say. The checks on side effects come in pairs: a
 * snapshot (AppliedFlags, AllSettingTexts, ResettableSettings) has to be taken before the change
 * and handed back after it, when the document is asked again and the two are compared. The
 * calibration table ties them together, since snapshots refer to its rows by position. The small
 * functions at the end word refusals about records, channels and setting values.
 */
#include "host/cli/command_checks.h"

#include <algorithm>
#include <charconv>

#include "host/cli/picture_job.h"
#include "host/host_data_document.h"
#include "host/host_view_area.h"
#include "host/kiv_host.h"
#include "host/message_text.h"
#include "host/number_text.h"
#include "platform/base/utf.h"
#include "platform/com/bstr.h"

namespace Vireonix {
namespace {

// A command that takes a value from the selection, and the set-up setting (model 1) that holds
// its channel.
struct SelectionCommand {
  const char* name;
  LONG channelSetting;
  // The word the refusals put before "channel".
  const char* channel;
};
constexpr SelectionCommand kSelectionCommands[] = {
    {"SetCardyxPressureValueFromSel", 1, "pressure"},
    {"SetCardyxConductanceValueFromSel", 2, "volume"},
    {"SetCardyxVolumeValueFromSel", 2, "volume"},
    {"SetKnownCardyxVolumeValueFromSel", 2, "volume"},
    {"SetCardyxPhaseValueFromSel", 76, "phase"},
    {"SetCardyxMagnitudeValueFromSel", 82, "magnitude"},
};

// The calibrations: their model and the model's applied flag.
struct Calibration {
  LONG model;
  LONG appliedSetting;
  // Opens the reported lines as it stands, so it carries its article.
  const char* name;
};
// The row order is part of the contract between AppliedFlags and the functions that take its
// result as `before`: entry i of that vector belongs to row i here.
constexpr Calibration kCalibrations[] = {
    {2, 7, "the pressure calibration"},       {3, 12, "the conductance calibration"},
    {5, 17, "the cuvette calibration"},       {6, 19, "the saline calibration"},
    {10, 43, "the alpha calibration"},        {11, 54, "the volume calibration"},
    {14, 71, "the known-volume calibration"}, {15, 81, "the phase calibration"},
    {16, 88, "the magnitude calibration"},    {19, 91, "the rho calibration"},
};

// The commands that apply a calibration, and its model.
struct ApplyCommand {
  const char* name;
  LONG model;
};
// Each model here needs a row in kCalibrations, where CalibrationSwitchedOff looks up its applied
// flag; without one the command would report nothing.
constexpr ApplyCommand kApplyCommands[] = {
    {"ApplyCardyxSalineCalibration", 6},
    {"ApplyCardyxCuvetteCalibration", 5},
};

// Takes ownership of `text`, so the caller must not use or free it afterwards. Null gives an empty
// string. The length comes from the BSTR itself, so embedded zero characters are kept.
std::string TakeText(BSTR text) {
  std::string utf8 =
      text != nullptr ? Utf16ToUtf8(std::u16string_view(text, SysStringLen(text))) : std::string();
  // Freed only after the conversion, because the view above points into this memory.
  SysFreeString(text);
  return utf8;
}

// The setting's text form, empty when the document does not answer it.
std::string SettingText(ICardyxSettingsText& settings, LONG model, LONG setting) {
  BSTR text = nullptr;
  if (FAILED(settings.GetSettingText(model, setting, &text))) {
    // Frees whatever a failing call may have left; SysFreeString accepts null.
    SysFreeString(text);
    return {};
  }
  return TakeText(text);
}

}  // namespace

// Empty means that nothing checked here stands in the way, which is also the answer for a command
// this function does not know. The selection checks run from general to specific: a selection
// exists, it lies in one record, its channel is chosen, and it includes that channel.
std::string WhyCommandCannotAct(const std::string& command, const Kiv::HostDataDocument& data,
                                ICardyxSettingsText& settings, ICustomDocument* document) {
  if (command == "AddSelToCardyxCuvetteCalibration") {
    // The module's view types are numbered within its registered id (index × 65536 + n); the
    // Cuvette Calibration view is number 11.
    constexpr LONG kCuvetteViewNumber = 11;
    // The low 16 bits give the view's number whatever the module's index: with index 2 the type id
    // is 2 × 65536 + 11 = 131083, and masking leaves 11. A view of another document does not
    // count.
    for (const Kiv::HostViewArea::OpenView& view : Kiv::Host::Instance().ViewArea().OpenViews())
      if (!view.closed && view.document == document && (view.typeId & 0xFFFF) == kCuvetteViewNumber)
        return {};
    return "it puts the selection into the table of the Cuvette Calibration view, and no such "
           "view is open";
  }
  for (const SelectionCommand& c : kSelectionCommands) {
    if (command != c.name) continue;
    const HostPosition start = data.SelectionStart(), end = data.SelectionEnd();
    // This block number marks the absence of a selection. Testing it first also keeps it out of
    // the `+ 1` below, which would overflow.
    if (start.block == 0x7FFFFFFF)
      return "it takes its value from the selection, and there is no selection";
    // Blocks count from 0 and the text counts records from 1, so blocks 0 and 2 read as "from
    // record 1 to record 3".
    if (start.block != end.block)
      return "it takes its value from the selection, which must lie in one record; it runs from "
             "record " +
             std::to_string(start.block + 1) + " to record " + std::to_string(end.block + 1);
    const std::string text = SettingText(settings, 1, c.channelSetting);
    long channel = -1;
    const auto read = std::from_chars(text.data(), text.data() + text.size(), channel);
    // The whole text has to be a number: an empty text fails on `ec`, while "1.5" stops at the
    // point and fails on `ptr`.
    const bool chosen = read.ec == std::errc() && read.ptr == text.data() + text.size();
    const int channels = data.Document().ChannelCount();
    // The setting holds a channel counted from 0, so with 4 channels 0 to 3 pass, and -1 or 4
    // count as not chosen.
    if (!chosen || channel < 0 || channel >= channels)
      return std::string("it takes its value from the ") + c.channel +
             " channel over the selection, and no " + c.channel +
             " channel of the recording is chosen (setting 1." + std::to_string(c.channelSetting) +
             " is " + (text.empty() ? "empty" : text) + ")";
    if (!data.SelectionIncludes(static_cast<LONG>(channel)))
      return std::string("it takes its value from the ") + c.channel + " channel " +
             std::to_string(channel + 1) + " over the selection, which does not include it";
    return {};
  }
  return {};
}

// Meant to be called after the write: the flag was written true, and if it now compares as
// different, the model has turned it off again. Any written text other than exactly "true" gives
// an empty answer, as does a setting that is no calibration's applied flag.
std::string CalibrationSwitchedOff(LONG model, LONG setting, std::string_view written,
                                   ICardyxDocumentScript& script) {
  if (written != "true") return {};
  for (const Calibration& c : kCalibrations) {
    if (model != c.model || setting != c.appliedSetting) continue;
    BSTR actual = nullptr;
    // CompareSetting answers S_OK for a match and S_FALSE for a difference. The actual value it
    // hands out is not needed here, but still has to be freed.
    const HRESULT applied = script.CompareSetting(c.model, c.appliedSetting, u"true", &actual);
    SysFreeString(actual);
    if (applied != S_FALSE) return {};  // applied, or no such model: nothing to say
    BSTR captionText = nullptr, messageText = nullptr;
    const HRESULT status = script.GetApplyStatus(c.model, &captionText, &messageText);
    const std::string caption = TakeText(captionText), message = TakeText(messageText);
    std::string line = std::string(c.name) + " (model " + std::to_string(c.model) +
                       ") is switched off by its apply check";
    // The caption and message are added only when the status is S_FALSE and at least one has text.
    // The inner ": " appears only when both do, giving "…apply check: CAPTION: MESSAGE" or "…apply
    // check: MESSAGE".
    if (status == S_FALSE && !(caption.empty() && message.empty()))
      line += ": " + caption + (caption.empty() || message.empty() ? "" : ": ") + message;
    return line;
  }
  return {};
}

namespace {
// Whether the calibration's model exists and its applied flag is on (asked, not written).
bool CalibrationApplied(ICardyxDocumentScript& script, const Calibration& c) {
  if (script.FindModel(c.model, VARIANT_FALSE) != S_OK) return false;
  BSTR actual = nullptr;
  const HRESULT applied = script.CompareSetting(c.model, c.appliedSetting, u"true", &actual);
  SysFreeString(actual);
  // Compared with S_OK rather than tested with SUCCEEDED, because S_FALSE is a success code too
  // and here means the flag is off.
  return applied == S_OK;
}
}  // namespace

// One entry per row of kCalibrations, in its order. Take it before a change, as the functions that
// compare need the earlier state.
std::vector<bool> AppliedFlags(ICardyxDocumentScript& script) {
  std::vector<bool> flags;
  for (const Calibration& c : kCalibrations) flags.push_back(CalibrationApplied(script, c));
  return flags;
}

// Compares `before` with the state after one setting was written, and returns a line for each
// calibration that went off. The reason given depends on what was written: the calibration's own
// flag, another setting of its model, or a setting of a different model.
std::vector<std::string> CalibrationsSwitchedOff(const std::vector<bool>& before, LONG model,
                                                 LONG setting, std::string_view written,
                                                 ICardyxDocumentScript& script, bool saidByBox) {
  std::vector<std::string> lines;
  std::size_t i = 0;
  for (const Calibration& c : kCalibrations) {
    // A row beyond the end of `before` counts as off, so a short or empty vector yields no line
    // for it.
    const bool wasOn = i < before.size() && before[i];
    ++i;
    const bool flagWritten = model == c.model && setting == c.appliedSetting;
    // The written flag is judged whatever its earlier state, since a calibration that was off can
    // be written true and be turned off at once. The `continue` keeps it from being reported a
    // second time below.
    if (flagWritten) {
      if (std::string off = CalibrationSwitchedOff(model, setting, written, script); !off.empty())
        lines.push_back(std::move(off));
      continue;
    }
    if (!wasOn || CalibrationApplied(script, c)) continue;
    // Leaves out the saline calibration when the caller says a box has already told of it. A
    // direct write to its flag was handled above and is still reported.
    if (saidByBox && c.model == 6) continue;
    const std::string name = std::string(c.name) + " (model " + std::to_string(c.model) + ")";
    // A write to another model is named as the cause itself, such as "is switched off by the
    // change of setting 1.2". Within the calibration's own model, its apply status is asked for
    // instead.
    if (model != c.model) {
      lines.push_back(name + " is switched off by the change of setting " +
                      std::to_string(model) + "." + std::to_string(setting));
      continue;
    }
    BSTR captionText = nullptr, messageText = nullptr;
    const HRESULT status = script.GetApplyStatus(c.model, &captionText, &messageText);
    const std::string caption = TakeText(captionText), message = TakeText(messageText);
    std::string line = name + " is switched off by its apply check";
    if (status == S_FALSE && !(caption.empty() && message.empty()))
      line += ": " + caption + (caption.empty() || message.empty() ? "" : ": ") + message;
    lines.push_back(std::move(line));
  }
  return lines;
}

// A snapshot of the text of every setting the document will give, keyed by model and setting.
// Models that are not found and settings whose text cannot be read have no entry.
SettingTexts AllSettingTexts(ICardyxDocumentScript& script, ICardyxSettingsText& settings) {
  SettingTexts texts;
  for (LONG model = 1; model <= kLastModel; ++model) {
    if (script.FindModel(model, VARIANT_FALSE) != S_OK) continue;
    // `setting` is both the position to continue from and the place for the next number; -1 starts
    // before the first. The loop ends at the first answer other than S_OK.
    for (LONG setting = -1; script.NextBoundSetting(model, setting, &setting) == S_OK;) {
      BSTR text = nullptr;
      if (SUCCEEDED(settings.GetSettingText(model, setting, &text)))
        texts[{model, setting}] = TakeText(text);
      else
        SysFreeString(text);
    }
  }
  return texts;
}

// Used when the written setting is not known: it compares two snapshots to find what changed and
// names one change as the cause. `before` and `was` must both come from before the input.
std::vector<std::string> CalibrationsSwitchedOffByInput(const std::vector<bool>& before,
                                                        const SettingTexts& was,
                                                        ICardyxDocumentScript& script,
                                                        ICardyxSettingsText& settings) {
  std::vector<std::string> lines;
  std::vector<bool> off;
  bool any = false;
  std::size_t i = 0;
  for (const Calibration& c : kCalibrations) {
    const bool wasOn = i < before.size() && before[i];
    ++i;
    off.push_back(wasOn && !CalibrationApplied(script, c));
    any = any || off.back();
  }
  // Returns before every setting is read again, which is needed only when some calibration went
  // off.
  if (!any) return lines;
  std::vector<std::pair<LONG, LONG>> changed;
  for (const auto& [key, text] : AllSettingTexts(script, settings)) {
    const auto found = was.find(key);
    // A setting with no earlier text counts as changed, for instance one whose model was not there
    // before.
    if (found == was.end() || found->second != text) changed.push_back(key);
  }
  // Tells whether a setting's rule text begins with "channel", "unit" or "choices"; `rfind` with
  // position 0 tests only the start. A setting whose rule cannot be read does not count.
  const auto isChoice = [&script](const std::pair<LONG, LONG>& key) {
    BSTR ruleText = nullptr;
    if (FAILED(script.GetSettingRule(key.first, key.second, &ruleText))) {
      SysFreeString(ruleText);
      return false;
    }
    const std::string rule = TakeText(ruleText);
    return rule.rfind("channel", 0) == 0 || rule.rfind("unit", 0) == 0 ||
           rule.rfind("choices", 0) == 0;
  };
  i = 0;
  for (const Calibration& c : kCalibrations) {
    // The index moves on before the `continue`, so it stays in step with the table row.
    if (!off[i++]) continue;
    std::vector<std::pair<LONG, LONG>> causes;
    for (const auto& key : changed)
      if (key.first != c.model) causes.push_back(key);
    if (causes.empty()) continue;
    auto cause = std::find_if(causes.begin(), causes.end(), isChoice);
    // A channel, unit or choice setting is preferred as the cause; without one, the first change
    // from another model is named.
    if (cause == causes.end()) cause = causes.begin();
    lines.push_back(std::string(c.name) + " (model " + std::to_string(c.model) +
                    ") is switched off by the change of setting " + std::to_string(cause->first) +
                    "." + std::to_string(cause->second));
  }
  return lines;
}

namespace {
// The settings a write elsewhere may reset: model, setting and what they are.
struct Resettable {
  LONG model, setting;
  const char* name;
};
constexpr Resettable kResettable[] = {{19, 93, "the segment entry of the rho calibration"}};

// Reads the value through a comparison: whether "0" matches is ignored, and the text handed out as
// the actual value is the result. It is empty when the model is not found or no text is handed
// out.
std::string SettingText(ICardyxDocumentScript& script, LONG model, LONG setting) {
  if (script.FindModel(model, VARIANT_FALSE) != S_OK) return {};
  BSTR actual = nullptr;
  script.CompareSetting(model, setting, u"0", &actual);
  return TakeText(actual);
}
}  // namespace

// Taken before a write, in the order of kResettable, for SettingsReset to compare afterwards.
std::vector<std::string> ResettableSettings(ICardyxDocumentScript& script) {
  std::vector<std::string> values;
  for (const Resettable& r : kResettable) values.push_back(SettingText(script, r.model, r.setting));
  return values;
}

std::vector<std::string> SettingsReset(const std::vector<std::string>& before, LONG model,
                                       LONG setting, ICardyxDocumentScript& script) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < std::size(kResettable) && i < before.size(); ++i) {
    const Resettable& r = kResettable[i];
    if (r.model == model && r.setting == setting) continue;  // written itself
    const std::string now = SettingText(script, r.model, r.setting);
    // An empty text on either side means there was no value to compare, so it is not called a
    // reset. With "3" before and "0" now, after a write to 1.2, the line ends "is reset from 3 to
    // 0 by the change of setting 1.2".
    if (before[i].empty() || now.empty() || now == before[i]) continue;
    lines.push_back(std::string(r.name) + " (setting " + std::to_string(r.model) + "." +
                    std::to_string(r.setting) + ") is reset from " + before[i] + " to " + now +
                    " by the change of setting " + std::to_string(model) + "." +
                    std::to_string(setting));
  }
  return lines;
}

// Writes true again to each applied flag, so that the document judges the calibration anew, and
// returns the first refusal.
std::string CalibrationRefusedOnRecording(ICardyxDocumentScript& script) {
  for (const Calibration& c : kCalibrations) {
    // A flag that is off must be skipped, since writing true to it would ask for that calibration
    // to be switched on.
    if (!CalibrationApplied(script, c)) continue;
    BSTR reason = nullptr;
    const HRESULT hr =
        script.WriteSetting(c.model, c.appliedSetting, u"true", VARIANT_TRUE, &reason);
    const std::string why = TakeText(reason);
    if (FAILED(hr)) return SettingRefusal(c.model, c.appliedSetting, "true", hr, why);
  }
  return {};
}

// Returns the first refusal found, the general models before the applied calibrations. Only E_FAIL
// is taken as a rule's refusal of a stored value; a model that is not found is passed over.
std::string SettingsRefusedOnRecording(ICardyxDocumentScript& script) {
  // The models every analysis reads; a calibration is used only while applied, and is checked so
  // by CalibrationRefusedOnRecording.
  for (const LONG model : {1, 7, 8, 12, 13}) {
    if (script.FindModel(model, VARIANT_FALSE) != S_OK) continue;
    BSTR reason = nullptr;
    const HRESULT hr = script.CheckModelValues(model, &reason);
    const std::string why = TakeText(reason);
    if (hr == E_FAIL)
      return "model " + std::to_string(model) + " holds a value its rule refuses" +
             (why.empty() ? std::string() : " (" + EscapedControls(why) + ")");
  }
  // Asked, not written again: a write of a flag to its own value commits nothing, yet its
  // snapshot is a copy that other models would hear about.
  for (const Calibration& c : kCalibrations) {
    if (!CalibrationApplied(script, c)) continue;
    BSTR reason = nullptr;
    const HRESULT hr = script.CheckModelValues(c.model, &reason);
    const std::string why = TakeText(reason);
    if (hr == E_FAIL) return SettingRefusal(c.model, c.appliedSetting, "true", hr, why);
  }
  return {};
}

// For use after the command has run: it goes from the command to its model and applied flag, then
// asks as if that flag had been written true. ApplyCardyxCuvetteCalibration leads to model 5 and
// setting 17. Other commands give an empty answer.
std::string CalibrationSwitchedOff(const std::string& command, ICardyxDocumentScript& script) {
  for (const ApplyCommand& c : kApplyCommands) {
    if (command != c.name) continue;
    for (const Calibration& calibration : kCalibrations)
      if (calibration.model == c.model)
        return CalibrationSwitchedOff(c.model, calibration.appliedSetting, "true", script);
  }
  return {};
}

bool IsApplyCheckBox(const std::u16string& caption, unsigned long style) {
  constexpr unsigned long kIconMask = 0xF0, kIconError = 0x10;  // MB_ICONMASK, MB_ICONERROR
  // The icon is a number within the masked bits, not a single flag: a warning icon is 0x30 and
  // also contains 0x10, so the whole field has to be compared.
  return (style & kIconMask) == kIconError && caption == u"Can't Apply Calibration";
}

// Cuts off the caption and message that follow the apply-check wording. A line with another
// reason, such as a changed setting, comes back whole.
std::string SwitchedOffWithoutStatus(const std::string& off) {
  // Must match, word for word, the text that CalibrationSwitchedOff and CalibrationsSwitchedOff
  // build, or nothing is cut.
  constexpr std::string_view kSaid = " is switched off by its apply check";
  const std::size_t at = off.find(kSaid);
  return at == std::string::npos ? off : off.substr(0, at + kSaid.size());
}

// Prints `record` as given, so the caller passes it in the count the user sees. The singular is
// used for exactly 1, so none reads "0 records".
std::string MissingRecord(long record, long records) {
  return "record " + std::to_string(record) + " does not exist: the recording has " +
         std::to_string(records) + (records == 1 ? " record" : " records");
}

std::string MissingChannel(const std::string& role, long channel, long channels) {
  return (role.empty() ? std::string() : role + " ") + "channel " + std::to_string(channel) +
         " does not exist: the recording has " + std::to_string(channels) +
         (channels == 1 ? " channel" : " channels");
}

std::string RoleChannelRefusal(const std::string& role, const std::string& setting, long channel,
                               long channels) {
  return "The " + role + " channel " + (setting.empty() ? "" : "(setting " + setting + ") ") +
         "is channel " + std::to_string(channel) + ", which the recording does not have: it has " +
         std::to_string(channels) + (channels == 1 ? " channel." : " channels.");
}

std::string RecordTooShort(long record, double seconds, double time) {
  return "record " + std::to_string(record) + " is " + ShortestNumber(seconds) +
         " s long, shorter than " + ShortestNumber(time) + " s";
}

std::string RecordTimeRefusal(long record, double seconds, double time) {
  // Both ends are allowed: 0 and the record's exact length pass. A time that is not a number fails
  // both comparisons and is refused.
  if (time >= 0 && time <= seconds) return {};
  return RecordTooShort(record, seconds, time);
}

// Picks the wording by the kind of failure. `reason` is used only for E_FAIL, where the model
// refused a value it could read; a code not named here ends up in the last line as a number.
std::string SettingRefusal(LONG model, LONG setting, std::string_view value, HRESULT hr,
                           const std::string& reason, std::string_view stored) {
  const std::string m = "model " + std::to_string(model);
  const std::string s = std::to_string(setting);
  std::string quoted = "'" + EscapedOption(value) + "'";
  // The stored form is added only when it differs from what was written, so the reader sees which
  // value was judged.
  if (!stored.empty() && stored != value) quoted += " (stored as " + EscapedOption(stored) + ")";
  if (hr == CARDYX_E_NOMODEL) return "there is no " + m;
  if (hr == CARDYX_E_NOSETTING) return m + " has no setting " + s;
  if (hr == CARDYX_E_SETTINGTEXT)
    return quoted + " does not read as the value of " + m + " setting " + s;
  if (hr == E_FAIL)
    return m + " refuses " + quoted + " for setting " + s +
           (reason.empty() ? std::string() : " (" + EscapedControls(reason) + ")");
  return m + " setting " + s + " cannot be used (" + HexCode(hr) + ")";
}

}  // namespace Vireonix
