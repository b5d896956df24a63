/*
 * Holds the fixed table of scriptable commands and looks entries up by number. Small constexpr
 * builders fill in each entry's name, description, parameters and data kind, so the table is a
 * compile-time constant. Callers either walk it as a span or ask for one command; both ways point
 * into the same read-only array, so nothing is copied or has to be released.
 */
#include "commands/command_catalogue.h"

namespace Cardyx::Commands {
namespace {

// Fills the parameter slots a command does not use. Its kInt32 type means nothing there; the count
// written before the array tells how many slots are real.
constexpr ParamDefinition kNoParam{nullptr, ParamType::kInt32};
// Shared by commands 274, 283, 286, 288 and 289, so a change of wording here reaches all five.
constexpr const char16_t* kBoxIndex = u"pointIdx - boxes are indexed from left to right";

// Only 276 passes dataFlags, with the value 4. One and Two write 0 themselves, so a command that
// has parameters and needs flags cannot be built with them as they stand.
constexpr CommandDefinition None(WORD n, const char16_t* name, const char16_t* description,
                                 DWORD dataFlags = 0) {
  return {n, name, description, 0, {kNoParam, kNoParam}, DataKind::kNone, dataFlags, false};
}
// The kind is given apart from the parameter's type and need not mirror it: 264 takes a kBool
// parameter but has DataKind::kUInt32. The last argument is true for 269, 273, 274, 283, 286, 288
// and 289.
constexpr CommandDefinition One(WORD n, const char16_t* name, const char16_t* description,
                                ParamDefinition p, DataKind kind, bool second = false) {
  return {n, name, description, 1, {p, kNoParam}, kind, 0, second};
}
// One kind covers both values in parameter order: 270 pairs two doubles with kDoubleDouble, 285 an
// integer and a double with kInt32Double. Swapping p1 and p2 means changing kind too.
constexpr CommandDefinition Two(WORD n, const char16_t* name, const char16_t* description,
                                ParamDefinition p1, ParamDefinition p2, DataKind kind) {
  return {n, name, description, 2, {p1, p2}, kind, 0, false};
}
// The type carries no range or base, so the text has to: 268 counts loops from zero with -1 for
// none, while 282 and 285 count list positions from 1.
constexpr ParamDefinition Int(const char16_t* d) { return {d, ParamType::kInt32}; }
// Units likewise stand only in the text: 262 takes unprefixed units, 285 prefixed volume units.
constexpr ParamDefinition Dbl(const char16_t* d) { return {d, ParamType::kDouble}; }
constexpr ParamDefinition Str(const char16_t* d) { return {d, ParamType::kString}; }

// By number; the Boolean, string and unsigned signatures are written out where they occur.
constexpr CommandDefinition kCatalogue[] = {
    None(256, u"AddSelToCardyxCuvetteCalibration",
         u"Adds the current Trell View selection to Cuvette Calibration in Cardyx."),
    None(257, u"AnalyzeCardyxNow", u"Performs the analysis currently set up in the Cardyx module"),
    None(258, u"ClearCardyxAnalysis", u"Clears the last analysis performed by Cardyx"),
    None(259, u"ReselectCardyxAnalyzedRegion",
         u"Reselects the data that was used in the last Cardyx analysis"),
    None(260, u"ToggleCardyxOnlineMode", u"Enables/disables Cardyx from analyzing while sampling"),
    None(261, u"ToggleCardyxEventMarkers",
         u"Enables/disables the event markers appearing on Cardyx events"),
    One(262, u"ApplyCardyxSalineCalibration",
        u"Uses Vp as the parallel conductance to use in Cardyx calculations, and reanalyzes",
        Dbl(u"Vp - parallel conductance; in unprefixed units"), DataKind::kDouble),
    None(263, u"DisableCardyxSalineCalibration", u"Disables saline calibration, and reanalyzes"),
    One(264, u"ShowESPVRegression",
        u"Enables or disables showing the end-systolic pressure-volume relation in Loop view.",
        {u"ShowESPVR", ParamType::kBool}, DataKind::kUInt32),
    One(265, u"ShowEDPVRegression",
        u"Enables or disables showing the end-diastolic pressure-volume relation in Loop view.",
        {u"ShowEDPVR", ParamType::kBool}, DataKind::kUInt32),
    One(266, u"SetESPVRegressionType",
        u"Sets the regression type for the end-systolic pressure-volume relation in Loop view.",
        Str(u"RegressionType - Can be one of: \"Linear\"; \"Quadratic\"; \"Perpendicular\" or "
            u"\"Tangent\""),
        DataKind::kString),
    One(267, u"SetEDPVRegressionType",
        u"Sets the regression type for the end-diastolic pressure-volume relation in Loop view.",
        Str(u"RegressionType - Can be one of: \"Linear\" or \"Exponential\""), DataKind::kString),
    One(268, u"SelectACardyx", u"Selects specified loop in the Loop View and Hemodynamics Table",
        Int(u"LoopIdx - loop index, starting from zero. -1 will deselect all loops"),
        DataKind::kInt32),
    One(269, u"CardyxTableRowSelected",
        u"Message for special handling for when the table row being selected",
        {u"RowIdx - row index, starting from zero", ParamType::kUInt32}, DataKind::kUInt32, true),
    Two(270, u"ApplyCardyxCuvetteCalibration",
        u"Sets the values for the cuvette calibration, and reanalyzes",
        Dbl(u"slope - coefficient of linear conversion; in uL per unprefixed conductance unit"),
        Dbl(u"intercept - intercept of linear conversion; in uL"), DataKind::kDoubleDouble),
    None(271, u"DisableCardyxCuvetteCalibration", u"Disables cuvette calibration, and reanalyzes"),
    None(272, u"CopyPVTableToDataPad", u"Copies data from the Hemodynamics Table to the Data Pad."),
    One(273, u"SetCardyxPressureValueFromSel",
        u"Sets the base values for the pressure calibration from the selection",
        Int(u"pointIdx - 0 for the first point or 1 for the second point"), DataKind::kInt32, true),
    One(274, u"SetCardyxConductanceValueFromSel", u"Sets the values for conductance calibration",
        Int(kBoxIndex), DataKind::kInt32, true),
    None(276, u"OpenCardyxSettings", u"Opens the Cardyx settings dialog", 4),
    None(280, u"ArrangeCardyxViews",
         u"Arranges the views according to the current step in the workflow"),
    None(281, u"AddAnalyzedParallelConductance",
         u"Adds the currently analyzed parallel conductance to the workflow view"),
    One(282, u"RemoveParallelConductanceFromList",
        u"Removes the specified parallel conductance from the list in the saline calibration step",
        Int(u"position - position in the list (starting from 1) of the parallel conductance to "
            u"remove"),
        DataKind::kInt32),
    One(283, u"SetCardyxVolumeValueFromSel", u"Sets the values for volume calibration",
        Int(kBoxIndex), DataKind::kInt32, true),
    None(284, u"OpenOrvuControlSoftware",
         u"Launches Tavrin Instruments' Orvu Vasta Control Interface"),
    Two(285, u"EditParallelConductanceInList",
        u"Edits the value of a parallel conductance which is currently in the list in the saline "
        u"calibration step",
        Int(u"position - position in the list (starting from 1) of the parallel conductance to "
            u"edit"),
        Dbl(u"parallelConductance - the new parallel conductance in prefixed volume units"),
        DataKind::kInt32Double),
    One(286, u"SetKnownCardyxVolumeValueFromSel", u"Sets the values for known volume calibration",
        Int(kBoxIndex), DataKind::kInt32, true),
    One(287, u"SetShowESPointsType",
        u"Sets the type of end-systolic points to be shown in the Loop View and used to determine "
        u"end-systolic-based parameters in the Hemodynamics Table and other Views.",
        Str(u"esPointsType - can be one of: \"PerBeatESPoints\" or \"TangentFitESPoints\""),
        DataKind::kString),
    One(288, u"SetCardyxPhaseValueFromSel", u"Sets the values for phase calibration",
        Int(kBoxIndex), DataKind::kInt32, true),
    One(289, u"SetCardyxMagnitudeValueFromSel", u"Sets the values for magnitude calibration",
        Int(kBoxIndex), DataKind::kInt32, true),
};
// Stops the build when an entry is added or lost unnoticed: 256 to 274 give 19, 276 one and 280 to
// 289 ten, 30 together. A repeated number would pass.
static_assert(std::size(kCatalogue) == 30);

}  // namespace

// The span stays valid while the module is loaded, because kCatalogue has static storage.
std::span<const CommandDefinition> CommandCatalogue() { return kCatalogue; }

const CommandDefinition* FindCommand(WORD number) {
  // A linear scan relies neither on the table's order nor on contiguous numbers; if a number were
  // repeated, the first entry would win.
  for (const CommandDefinition& c : kCatalogue)
    if (c.number == number) return &c;
  // Numbers in the gaps, 275 and 277 to 279, end here just like those outside 256 to 289, so
  // callers must check for null.
  return nullptr;
}

}  // namespace Cardyx::Commands
