// command_checks.h — what every face that delivers the module's scriptable commands (`run`'s
// macros, `document --message`, `workflow`'s set-setting) checks around a command, so that a
// command never ends without a word while the document did nothing:
//   - before: whether the command can act on the document as the face set it up. The commands
//     that take a value from the host's selection (the pressure, conductance, volume, phase,
//     magnitude and known-volume points) do nothing without a selection that lies in one record
//     and includes their channel (the step pages check the same before they send them); the face
//     refuses them with the reason instead, and the same for the cuvette command that fills the
//     Cuvette Calibration view's table when no such view is open;
//   - after: whether a calibration the command (or a script's write of its applied flag) applied
//     is still applied. The document switches a
//     calibration off again when its apply check fails (a prerequisite step not complete, a value
//     not filled in); the face says so, naming the check, and goes on.
#pragma once
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hostclient/document_script_interfaces.h"
#include "hostclient/results_interfaces.h"

struct ICustomDocument;
namespace Kiv {
class HostDataDocument;
}

namespace Vireonix {

// Empty when `command` (its registered name) can act on the document; otherwise why not, as a
// clause after "NAME cannot act: ", such as "it takes its value from the selection, and there is
// no selection". AddSelToCardyxCuvetteCalibration needs `document`'s Cuvette Calibration view open
// in the host. Commands without such a need always can.
std::string WhyCommandCannotAct(const std::string& command, const Kiv::HostDataDocument& data,
                                ICardyxSettingsText& settings, ICustomDocument* document);

// Empty unless `command` applies a calibration that its apply check switched off again; then the
// line's text after "NAME: ", such as "the saline calibration (model 6) is switched off by its
// apply check: Can't Apply Calibration: Complete the cuvette calibration step before applying
// saline calibration."
std::string CalibrationSwitchedOff(const std::string& command, ICardyxDocumentScript& script);
// Whether an error box the document showed is a calibration's apply check that keeps it (or
// switches it) off, captioned "Can't Apply Calibration": a failing apply check refuses no edit, so
// every door says it on stderr and goes on (exit 0), as `--set` does, rather than failing.
bool IsApplyCheckBox(const std::u16string& caption, unsigned long style);
// CalibrationSwitchedOff's line without the model's apply status after it, for a door that says
// the apply check's own box instead (the command refused the calibration before the model took
// its values, so the model's status speaks of values it never got).
std::string SwitchedOffWithoutStatus(const std::string& off);
// Empty unless a calibration that reads applied has values its model refuses on the document's
// recording (a settings file's, opened over another recording: a parallel volume beyond its
// volumes); then the refusal in `--set`'s words ("model 6 refuses 'true' for setting 19 (…)").
// Each applied flag is written again as it is, checked: the model commits nothing unchanged.
std::string CalibrationRefusedOnRecording(ICardyxDocumentScript& script);
// Empty unless a model every analysis reads (the set-up, analysis-step, loop-view, table and Tau
// models) holds values its check refuses on the document's recording (a settings file's,
// restored as saved: a channel the recording does not have, a choice outside its list), or
// an applied calibration's values are refused as CalibrationRefusedOnRecording refuses them (a
// unit with a control character, values beyond its range), asked without a write; then the
// first refusal: "model 1 holds a value its rule refuses (REASON)". The run that would use such
// settings is refused with it.
std::string SettingsRefusedOnRecording(ICardyxDocumentScript& script);
// The same for a write of `written` to setting `setting` of model `model` (`workflow`'s
// set-setting, `document --set`): empty unless it wrote "true" to a calibration's applied flag
// that reads false now (a flag written false was switched off by the write, not by the check).
std::string CalibrationSwitchedOff(LONG model, LONG setting, std::string_view written,
                                   ICardyxDocumentScript& script);

// The applied flags of the calibrations as they read now (in the order of the module's
// calibration models), for CalibrationsSwitchedOff to compare after a write.
std::vector<bool> AppliedFlags(ICardyxDocumentScript& script);
// Every calibration that a write of `written` to setting `setting` of model `model` (`document
// --set`, `workflow`'s set-setting) left switched off, one line each in the words every door
// gives after its own prefix:
//   - its applied flag written "true" and reading false: CalibrationSwitchedOff's line;
//   - on before the write (`before`, from AppliedFlags) and off after it, the flag not written
//     itself: a write to the calibration's own model whose apply check now fails (a point
//     cleared) gives "the pressure calibration (model 2) is switched off by its apply check:
//     Can't Apply Calibration: Fill in all the pressure calibration boxes before applying."; a
//     write to another model (the channel it calibrates moved, the workflow kind changed) gives
//     "the pressure calibration (model 2) is switched off by the change of setting 1.1".
// The saline calibration is left out when `saidByBox`: the document said why in its own box.
std::vector<std::string> CalibrationsSwitchedOff(const std::vector<bool>& before, LONG model,
                                                 LONG setting, std::string_view written,
                                                 ICardyxDocumentScript& script, bool saidByBox);

// Every setting of every model the document has made, as its text, for a door whose input names
// no setting (a step page's list, box or button) to tell afterwards what the input changed.
using SettingTexts = std::map<std::pair<LONG, LONG>, std::string>;
SettingTexts AllSettingTexts(ICardyxDocumentScript& script, ICardyxSettingsText& settings);
// The calibrations such an input switched off by changing another model, one line each in the
// words CalibrationsSwitchedOff gives a write of that setting: "the cuvette calibration (model 5)
// is switched off by the change of setting 3.13". `before` is AppliedFlags and `was`
// AllSettingTexts before the input. Of the settings the input changed in other models, the one
// named is the first that is a choice (a channel, unit or choice-list setting: what a page's
// list chose, rather than the numbers it converted to the new unit), else the first changed. A
// calibration the input switched off through its own model only (its box emptied, its Apply
// unticked) is left out: its page shows it.
std::vector<std::string> CalibrationsSwitchedOffByInput(const std::vector<bool>& before,
                                                        const SettingTexts& was,
                                                        ICardyxDocumentScript& script,
                                                        ICardyxSettingsText& settings);

// The settings a write to another setting may reset, as they read now (empty for a model not
// made), for SettingsReset to compare after a write: the rho calibration's segment entry
// (19.93), which a catheter (1.92) without that segment leaves at -1, none.
std::vector<std::string> ResettableSettings(ICardyxDocumentScript& script);
// Each of them the write of setting `setting` of model `model` changed, one line each in the
// words every door gives after its own prefix: "the segment entry of the rho calibration
// (setting 19.93) is reset from 2 to -1 by the change of setting 1.92".
std::vector<std::string> SettingsReset(const std::vector<std::string>& before, LONG model,
                                       LONG setting, ICardyxDocumentScript& script);

// A record or channel a line names that the recording does not have, and a time beyond a
// record's end, in the words every door gives (`--select`, `--pressure`, `workflow`'s selection
// and read lines): "record 4 does not exist: the recording has 3 records", "volume channel 4
// does not exist: the recording has 3 channels" (`role` and a blank first, when given), "record 1
// is 4 s long, shorter than 5 s". Records and channels count from 1.
std::string MissingRecord(long record, long records);
std::string MissingChannel(const std::string& role, long channel, long channels);
// A channel of a role (pressure, volume, ECG …) the recording does not have, in the words of the
// channel settings' rule: "The pressure channel (setting 1.1) is channel 7, which the recording
// does not have: it has 3 channels." (`setting` empty: a role no setting holds, worded without
// it). The module's own refusal of the setting comes first where it has one.
std::string RoleChannelRefusal(const std::string& role, const std::string& setting, long channel,
                               long channels);
std::string RecordTooShort(long record, double seconds, double time);
// The one check of a time in a record (`--select`, workflow `selection`): empty when `time` lies
// from 0 to the record's length `seconds`, otherwise RecordTooShort's words. A time past the end
// is refused however little past it is (it names no sample of the record).
std::string RecordTimeRefusal(long record, double seconds, double time);

// The module's models are numbered 1 to kLastModel; a number beyond names no model at all.
constexpr LONG kLastModel = 19;

// The refusal of a setting's value by the module's answer `hr` to writing or comparing it
// (`document --set`, `workflow`'s set-setting and expect-setting), in one wording whichever door,
// after the door's own prefix: "there is no model M", "model M has no setting S", "'VALUE' does
// not read as the value of model M setting S", "model M refuses 'VALUE' for setting S (REASON)"
// (E_FAIL: the model's check refused it, `reason` its words), "model M setting S cannot be used
// (0x…)". VALUE has its control characters escaped. A door that stores the value given in other
// units (a command's micro-units) names the value given as VALUE and the setting's value after
// it: "model 5 refuses '1e-300' (stored as 1e-306) for setting 15 (…)"; `stored` empty or equal
// to VALUE: nothing after it.
std::string SettingRefusal(LONG model, LONG setting, std::string_view value, HRESULT hr,
                           const std::string& reason, std::string_view stored = {});

}  // namespace Vireonix
