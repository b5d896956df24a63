// twyn_calibration_steps.cpp — the row tables and class objects of the two-channel pages.
#include "workflow/twyn_calibration_steps.h"

#include "document/setting_ids.h"
#include "document/step_helpers.h"

namespace Cardyx {
namespace {

// Scriptable commands that store a point from the selection (point index: data kind 2).
constexpr WORD kPressureFromSelection = 273;
// These values are passed as the command field of the rows below: 274 belongs to the conductance
// row and 283 to the volume row, while 273 and 288 sit in rows that both pages share.
constexpr WORD kConductanceFromSelection = 274;
constexpr WORD kVolumeFromSelection = 283;
constexpr WORD kPhaseFromSelection = 288;
constexpr WORD kMagnitudeFromSelection = 289;

// The settings edited inside the page's setter (no shared typed edit exists for them).
bool SetVolumeAppliedSetting(ModelBaseNoTpl& m, bool v) {
  // Returns what SetSettingValue reports and calls no Commit itself. The signature has to match
  // the setter slots of TwynRowSpec, because the rows below store the function's address.
  return SetSettingValue<SettingType::kBool>(m, kSettingVolumeApplied, v, true);
}
// Each converted value has its own function because a row stores a bare function pointer, which
// has no room for a setting id.
bool SetMagnitudeConverted1Setting(ModelBaseNoTpl& m, double v) {
  return SetSettingValue<SettingType::kDouble>(m, kSettingMagnitudeConverted1, v, true);
}
bool SetMagnitudeConverted2Setting(ModelBaseNoTpl& m, double v) {
  return SetSettingValue<SettingType::kDouble>(m, kSettingMagnitudeConverted2, v, true);
}
bool SetMagnitudeUnitSetting(ModelBaseNoTpl& m, const UnitSetting& v) {
  return SetSettingValue<SettingType::kUnit>(m, kSettingMagnitudeUnit, v, true);
}
bool SetMagnitudeAppliedSetting(ModelBaseNoTpl& m, bool v) {
  return SetSettingValue<SettingType::kBool>(m, kSettingMagnitudeApplied, v, true);
}

// Listed for the phase row, whose fourth field is true. The list repeats the row's own edit ids,
// 1220, 1228, 1221 and 1229, so an id changed in the row has to be changed here too.
constexpr int kPhaseControls[] = {1262, 1216, 1220, 1224, 1228, 1226,
                                  1217, 1221, 1225, 1229, 1227, 1233};
constexpr int kMagnitudeControls[] = {1261, 1245, 1246, 1247, 1248, 1249,
                                      1250, 1251, 1252, 1253, 1254, 1255};

// Kept as a separate constant because both page tables copy it as their first row, so an edit here
// changes both pages. It has to be defined above those tables, since they are initialised from it.
const TwynRowSpec kPressureRow{
    kModelPressureCalib, kSettingPressureChannel, &GetPressureChannelUnit, false,
    {3, 4, 5, 6},
    {&SetPressureBase1Setting, &SetPressureConverted1Setting, &SetPressureBase2Setting,
     &SetPressureConverted2Setting},
    {1079, 1078, 1081, 1080}, 7, &SetPressureAppliedSetting,
    0, nullptr, nullptr, nullptr, 0, 0, {1109, 1110},
    1231, 1287, {1075, 1076}, kPressureFromSelection, 406, 407, {}, {0, 0}, 0};

const TwynRowSpec kPhaseRow{
    kModelPhaseCalib, kSettingPhaseChannel, &GetPhaseChannelUnit, true,
    {77, 78, 79, 80},
    {&SetPhaseBase1Setting, &SetPhaseConverted1Setting, &SetPhaseBase2Setting,
     &SetPhaseConverted2Setting},
    {1220, 1228, 1221, 1229}, 81, &SetPhaseAppliedSetting,
    0, nullptr, nullptr, nullptr, 0, 0, {1224, 1225},
    1233, 1289, {1216, 1217}, kPhaseFromSelection, 468, 469, kPhaseControls, {1257, 1258}, 2};

// The middle row uses the same channel setting and edit controls (1218, 1127, 1219, 1128) as the
// volume row of the other table. The two differ in model, setting ids, setters, unit and command.
const TwynRowSpec kConductanceRows[] = {
    kPressureRow,
    {kModelConductanceCalib, kSettingVolumeChannel, &GetVolumeChannelUnit, false,
     {8, 9, 10, 11},
     {&SetConductanceBase1Setting, &SetConductanceConverted1Setting, &SetConductanceBase2Setting,
      &SetConductanceConverted2Setting},
     {1218, 1127, 1219, 1128}, 12, &SetConductanceAppliedSetting,
     13, &SetConductanceUnitSetting, &GetMagnitudeUnitChoices, u"S", 1106, 1230, {1222, 1223},
     1232, 1288, {1214, 1215}, kConductanceFromSelection, 440, 441, {}, {0, 0}, 3},
    kPhaseRow};

// In each row the setting ids and the setters run in parallel: base 1, converted 1, base 2,
// converted 2. The volume ids therefore read 50, 52, 51, 53; sorting them would pair 51 with the
// setter of converted 1.
const TwynRowSpec kAdmittanceRows[] = {
    kPressureRow,
    {kModelVolumeCalib, kSettingVolumeChannel, &GetVolumeChannelUnit, false,
     {50, 52, 51, 53},
     {&SetVolumeBase1Setting, &SetVolumeConverted1Setting, &SetVolumeBase2Setting,
      &SetVolumeConverted2Setting},
     {1218, 1127, 1219, 1128}, 54, &SetVolumeAppliedSetting,
     49, &SetVolumeUnitSetting, &GetVolumeUnitChoices, u"L", 1106, 1230, {1222, 1223},
     1232, 1288, {1214, 1215}, kVolumeFromSelection, 440, 441, {}, {0, 0}, 1},
    kPhaseRow,
    {kModelMagnitudeCalib, kSettingMagnitudeChannel, &GetMagnitudeChannelUnit, true,
     {83, 84, 85, 86},
     {&SetMagnitudeBase1Setting, &SetMagnitudeConverted1Setting, &SetMagnitudeBase2Setting,
      &SetMagnitudeConverted2Setting},
     {1246, 1248, 1251, 1253}, 88, &SetMagnitudeAppliedSetting,
     87, &SetMagnitudeUnitSetting, &GetMagnitudeUnitChoices, u"S", 1249, 1254, {1247, 1252},
     1255, 1290, {1245, 1250}, kMagnitudeFromSelection, 470, 471, kMagnitudeControls,
     {1259, 1260}, 3}};

// These ids also stand in the page's resize map in the header with DLSZ_SIZE_X. A separator added
// here needs an entry there as well if it is to widen with the page.
constexpr int kConductanceSeparators[] = {1072, 1073, 1099, 1100, 1101, 1102};
constexpr int kAdmittanceSeparators[] = {1072, 1073, 1099, 1100, 1101, 1102, 1104};

}  // namespace

// Built on the first call and shared from then on. The page constructors pass this reference to
// their base, so it has to stay valid for as long as a page lives, which the static guarantees.
const TwynPageSpec& TwynConductancePageSpec() {
  static const TwynPageSpec spec{kConductanceRows, kConductanceSeparators, false, true};
  return spec;
}

const TwynPageSpec& TwynAdmittancePageSpec() {
  static const TwynPageSpec spec{kAdmittanceRows, kAdmittanceSeparators, true, false};
  return spec;
}

// Every call returns the same object, constructed on the first call.
StepDlgClassObjBase& TwynConductanceStepClass() {
  static StepDlgClassObj<TwynConductanceChanCalibrationStep> classObject;
  return classObject;
}

StepDlgClassObjBase& TwynAdmittanceStepClass() {
  static StepDlgClassObj<TwynAdmittanceChanCalibrationStep> classObject;
  return classObject;
}

}  // namespace Cardyx
