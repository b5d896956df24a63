// The catalogue as the host sees it through each class object: number, name, category,
// description, parameters, data kind and flags, the two Boolean queries and the message code.
#include <gtest/gtest.h>

#include <string>

#include "commands/tests/command_test_support.h"
#include "foundation/qor_string.h"

namespace {

using Cardyx::Commands::DataKind;
using Cardyx::Commands::ParamType;
using command_test::ObjectFor;

constexpr ParamType I = ParamType::kInt32;
constexpr ParamType U = ParamType::kUInt32;
constexpr ParamType D = ParamType::kDouble;
constexpr ParamType B = ParamType::kBool;
constexpr ParamType S = ParamType::kString;

// One expected parameter. Its place in the vector is its index in the definition's params array,
// so the order within a row matters.
struct Param {
  const char16_t* description;
  ParamType type;
};
// One row of expectations, written out independently of the catalogue so that a changed definition
// shows up as a difference. The kind in a row goes with its parameter types: 0 without parameters,
// 1 for a Boolean or a uint32, 2 for an int32, 3 for a double, 7 for a string, 50 for an int32 and
// a double, 51 for two doubles. A row whose types change therefore usually needs another kind as
// well.
struct CatalogueCase {
  // Also the low 16 bits of the expected message code.
  WORD number;
  const char16_t* name;
  const char16_t* description;
  std::vector<Param> params;
  int dataKind;
  DWORD dataFlags;
  // The expected answer of GetBooleanProperty2. The first Boolean query has no column because the
  // test expects VARIANT_TRUE from it in all rows.
  bool second;
};

// Shared by the rows 274, 283, 286, 288 and 289, so an edit here changes the expectation for all
// five.
const char16_t* kBoxes = u"pointIdx - boxes are indexed from left to right";

// The commands as the scripting documentation gives them.
const std::vector<CatalogueCase>& Cases() {
  // Built on the first call and kept, so the test's size check and its loop see the same vector.
  // Texts are compared character by character: some descriptions end in a full stop and others do
  // not, and a comma such as the one in "loop index, starting from zero" stays a comma, because
  // the change to ";" happens when parameter text is formatted, not in the definition.
  static const std::vector<CatalogueCase> cases = {
      {256, u"AddSelToCardyxCuvetteCalibration",
       u"Adds the current Trell View selection to Cuvette Calibration in Cardyx.", {}, 0, 0, false},
      {257, u"AnalyzeCardyxNow", u"Performs the analysis currently set up in the Cardyx module", {},
       0, 0, false},
      {258, u"ClearCardyxAnalysis", u"Clears the last analysis performed by Cardyx", {}, 0, 0,
       false},
      {259, u"ReselectCardyxAnalyzedRegion",
       u"Reselects the data that was used in the last Cardyx analysis", {}, 0, 0, false},
      {260, u"ToggleCardyxOnlineMode", u"Enables/disables Cardyx from analyzing while sampling", {},
       0, 0, false},
      {261, u"ToggleCardyxEventMarkers",
       u"Enables/disables the event markers appearing on Cardyx events", {}, 0, 0, false},
      {262, u"ApplyCardyxSalineCalibration",
       u"Uses Vp as the parallel conductance to use in Cardyx calculations, and reanalyzes",
       {{u"Vp - parallel conductance; in unprefixed units", D}}, 3, 0, false},
      {263, u"DisableCardyxSalineCalibration", u"Disables saline calibration, and reanalyzes", {},
       0, 0, false},
      {264, u"ShowESPVRegression",
       u"Enables or disables showing the end-systolic pressure-volume relation in Loop view.",
       {{u"ShowESPVR", B}}, 1, 0, false},
      {265, u"ShowEDPVRegression",
       u"Enables or disables showing the end-diastolic pressure-volume relation in Loop view.",
       {{u"ShowEDPVR", B}}, 1, 0, false},
      {266, u"SetESPVRegressionType",
       u"Sets the regression type for the end-systolic pressure-volume relation in Loop view.",
       {{u"RegressionType - Can be one of: \"Linear\"; \"Quadratic\"; \"Perpendicular\" or "
         u"\"Tangent\"",
         S}},
       7, 0, false},
      {267, u"SetEDPVRegressionType",
       u"Sets the regression type for the end-diastolic pressure-volume relation in Loop view.",
       {{u"RegressionType - Can be one of: \"Linear\" or \"Exponential\"", S}}, 7, 0, false},
      {268, u"SelectACardyx", u"Selects specified loop in the Loop View and Hemodynamics Table",
       {{u"LoopIdx - loop index, starting from zero. -1 will deselect all loops", I}}, 2, 0, false},
      {269, u"CardyxTableRowSelected",
       u"Message for special handling for when the table row being selected",
       {{u"RowIdx - row index, starting from zero", U}}, 1, 0, true},
      {270, u"ApplyCardyxCuvetteCalibration",
       u"Sets the values for the cuvette calibration, and reanalyzes",
       {{u"slope - coefficient of linear conversion; in uL per unprefixed conductance unit", D},
        {u"intercept - intercept of linear conversion; in uL", D}},
       51, 0, false},
      {271, u"DisableCardyxCuvetteCalibration", u"Disables cuvette calibration, and reanalyzes",
       {}, 0, 0, false},
      {272, u"CopyPVTableToDataPad", u"Copies data from the Hemodynamics Table to the Data Pad.",
       {}, 0, 0, false},
      {273, u"SetCardyxPressureValueFromSel",
       u"Sets the base values for the pressure calibration from the selection",
       {{u"pointIdx - 0 for the first point or 1 for the second point", I}}, 2, 0, true},
      {274, u"SetCardyxConductanceValueFromSel", u"Sets the values for conductance calibration",
       {{kBoxes, I}}, 2, 0, true},
      {276, u"OpenCardyxSettings", u"Opens the Cardyx settings dialog", {}, 0, 4, false},
      {280, u"ArrangeCardyxViews",
       u"Arranges the views according to the current step in the workflow", {}, 0, 0, false},
      {281, u"AddAnalyzedParallelConductance",
       u"Adds the currently analyzed parallel conductance to the workflow view", {}, 0, 0, false},
      {282, u"RemoveParallelConductanceFromList",
       u"Removes the specified parallel conductance from the list in the saline calibration step",
       {{u"position - position in the list (starting from 1) of the parallel conductance to "
         u"remove",
         I}},
       2, 0, false},
      {283, u"SetCardyxVolumeValueFromSel", u"Sets the values for volume calibration",
       {{kBoxes, I}}, 2, 0, true},
      {284, u"OpenOrvuControlSoftware",
       u"Launches Tavrin Instruments' Orvu Vasta Control Interface", {}, 0, 0, false},
      {285, u"EditParallelConductanceInList",
       u"Edits the value of a parallel conductance which is currently in the list in the saline "
       u"calibration step",
       {{u"position - position in the list (starting from 1) of the parallel conductance to edit",
         I},
        {u"parallelConductance - the new parallel conductance in prefixed volume units", D}},
       50, 0, false},
      {286, u"SetKnownCardyxVolumeValueFromSel", u"Sets the values for known volume calibration",
       {{kBoxes, I}}, 2, 0, true},
      {287, u"SetShowESPointsType",
       u"Sets the type of end-systolic points to be shown in the Loop View and used to determine "
       u"end-systolic-based parameters in the Hemodynamics Table and other Views.",
       {{u"esPointsType - can be one of: \"PerBeatESPoints\" or \"TangentFitESPoints\"", S}}, 7,
       0, false},
      {288, u"SetCardyxPhaseValueFromSel", u"Sets the values for phase calibration", {{kBoxes, I}},
       2, 0, true},
      {289, u"SetCardyxMagnitudeValueFromSel", u"Sets the values for magnitude calibration",
       {{kBoxes, I}}, 2, 0, true},
  };
  return cases;
}

// Takes over the BSTR: the text is copied first and the string freed afterwards, so the caller
// must not use or free it again. A null BSTR has length 0 and gives the empty text, which lets a
// missing name fail as an ordinary comparison.
std::u16string TakeBstr(BSTR b) {
  std::u16string text(b != nullptr ? b : u"", SysStringLen(b));
  SysFreeString(b);
  return text;
}

TEST(CommandCatalogue, EveryCommandAnswersItsDefinition) {
  // The host has to be set up before the first GetMsgId, because an object forms its message code
  // on first use from the host's id registry and then keeps it.
  command_test::HostWithViews();
  const DWORD guidIndex = command_test::DocumentGuidIndex();
  // The loop below can check just the rows it is given, so a row lost from the table would pass
  // unnoticed without this count.
  ASSERT_EQ(Cases().size(), 30u);
  for (const CatalogueCase& c : Cases()) {
    // Adds the command number to any failure inside the loop, which otherwise would not tell which
    // row it came from.
    SCOPED_TRACE(c.number);
    Qor::MsgIdMessageClassObject* object = ObjectFor(c.number);
    // Stops the test here, since the lines below dereference the pointer.
    ASSERT_NE(object, nullptr);
    LONG id = 0;
    ASSERT_EQ(object->GetMsgId(0, &id), S_OK);
    // With a registry index of 5, command 268 must answer 5 × 65536 + 268 = 327948. The cast makes
    // both sides unsigned, so an index of 0x8000 or more, which turns the LONG negative, still
    // compares correctly.
    EXPECT_EQ(static_cast<DWORD>(id), (guidIndex << 16) | c.number);
    // Both must start as null: GetName and GetCategory free whatever string the out-parameter
    // holds before they store the new one.
    BSTR name = nullptr;
    BSTR category = nullptr;
    ASSERT_EQ(object->GetName(0, &name), S_OK);
    ASSERT_EQ(object->GetCategory(0, &category), S_OK);
    EXPECT_EQ(TakeBstr(name), c.name);
    EXPECT_EQ(TakeBstr(category), u"Cardyx");
    Qor::String description;
    // GetDescription hands back a raw string interface with a reference for the caller. The slot
    // receives it, and FinishStringOutParam has to run before the description is compared.
    Qor::StringOutParam slot{&description};
    ASSERT_EQ(object->GetDescription(0, slot.Slot()), S_OK);
    FinishStringOutParam(slot);
    EXPECT_EQ(description, c.description);
    // Neither start value can pass for an answer: 0 is not VARIANT_TRUE, and 1 is neither
    // VARIANT_TRUE (-1) nor VARIANT_FALSE (0). A query that returned S_OK without writing would
    // fail.
    VARIANT_BOOL first = 0, second = 1;
    ASSERT_EQ(object->GetBooleanProperty1(0, &first), S_OK);
    ASSERT_EQ(object->GetBooleanProperty2(0, &second), S_OK);
    EXPECT_EQ(first, VARIANT_TRUE);
    EXPECT_EQ(second, c.second ? VARIANT_TRUE : VARIANT_FALSE);

    const auto& d = object->Definition();
    // Must hold before the loop, which indexes the definition's parameters by the row's count.
    ASSERT_EQ(d.paramCount, static_cast<int>(c.params.size()));
    for (size_t i = 0; i < c.params.size(); ++i) {
      // Wrapped in a string so that the characters are compared and not two pointers.
      EXPECT_EQ(std::u16string(d.params[i].description), c.params[i].description);
      EXPECT_EQ(d.params[i].type, c.params[i].type);
    }
    EXPECT_EQ(static_cast<int>(d.dataKind), c.dataKind);
    EXPECT_EQ(d.dataFlags, c.dataFlags);
  }
}

// Covers the holes inside the range (275 and 277 to 279) and the numbers just outside it (255 and
// 290). Both the catalogue lookup and the class object lookup must come back empty, so neither can
// know a command that the other lacks.
TEST(CommandCatalogue, NumbersWithoutACommandHaveNoClassObject) {
  for (WORD number : {275, 277, 278, 279, 255, 290}) {
    EXPECT_EQ(Cardyx::Commands::FindCommand(number), nullptr) << number;
    EXPECT_EQ(ObjectFor(number), nullptr) << number;
  }
}

}  // namespace
