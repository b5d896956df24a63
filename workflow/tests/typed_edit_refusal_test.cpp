// Every box of every page that stores its text on each keystroke, generated from the pages'
// tables: a text the check refuses at Apply leaves the model as it was before the first
// keystroke (values and flags, not the last prefix of the text the model took), the box keeps
// the text as typed, and a second Apply refuses again; closing the page keeps the model so.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/model_base.h"
#include "document/setting_ids.h"
#include "platform/win/user/controls.h"
#include "workflow/alpha_step.h"
#include "workflow/cuvette_step.h"
#include "workflow/known_volume_step.h"
#include "workflow/rho_step.h"
#include "workflow/tests/step_page_fixture.h"
#include "workflow/twyn_calibration_steps.h"
#include "workflow/two_point_step.h"

namespace {

using Cardyx::ModelBaseNoTpl;
using Cardyx::StepDlgClassObjBase;

// One box: its page, the model its text goes to and the page's apply box for that model.
struct TypedBox {
  std::string page;
  StepDlgClassObjBase& (*pageClass)();
  int modelId;
  int box;
  int applyBox;
};

// A page whose boxes all go to the page's own model.
void AddPage(std::vector<TypedBox>& boxes, const std::string& name,
             StepDlgClassObjBase& (*pageClass)(), std::initializer_list<int> ids, int applyBox) {
  const int modelId = Cardyx::StepModelId(pageClass().GetStepId());
  for (int id : ids) boxes.push_back({name, pageClass, modelId, id, applyBox});
}

void AddTwoPointPage(std::vector<TypedBox>& boxes, const std::string& name,
                     StepDlgClassObjBase& (*pageClass)(), const Cardyx::TwoPointPageKind& kind) {
  AddPage(boxes, name, pageClass,
          {Cardyx::TwoPointPage::kBaseEdit1, kind.knownEdits[0], Cardyx::TwoPointPage::kBaseEdit2,
           kind.knownEdits[1]},
          Cardyx::TwoPointPage::kApplyBox);
}

void AddTwynPage(std::vector<TypedBox>& boxes, const std::string& name,
                 StepDlgClassObjBase& (*pageClass)(), const Cardyx::TwynPageSpec& spec) {
  for (const Cardyx::TwynRowSpec& row : spec.rows)
    for (int id : row.editIds)
      boxes.push_back({name + " model " + std::to_string(row.modelId), pageClass, row.modelId, id,
                       row.applyBox});
}

std::vector<TypedBox> AllTypedBoxes() {
  std::vector<TypedBox> boxes;
  AddTwoPointPage(boxes, "pressure", &Cardyx::PressureStepClass, Cardyx::PressurePageKind());
  AddTwoPointPage(boxes, "conductance", &Cardyx::ConductanceStepClass,
                  Cardyx::ConductancePageKind());
  AddTwoPointPage(boxes, "volume", &Cardyx::VolumeOrvuStepClass, Cardyx::VolumePageKind());
  AddPage(boxes, "cuvette", &Cardyx::CuvetteStepClass,
          {Cardyx::CuvetteStep::kSlopeEdit, Cardyx::CuvetteStep::kInterceptEdit},
          Cardyx::CuvetteStep::kApplyBox);
  AddPage(boxes, "alpha", &Cardyx::AlphaStepClass,
          {Cardyx::AlphaDlg::kCatheterEdit, Cardyx::AlphaDlg::kReferenceEdit},
          Cardyx::AlphaDlg::kApplyBox);
  AddPage(boxes, "rho", &Cardyx::TwynRhoCalibrationStepClass,
          {Cardyx::TwynRhoCalibrationStep::kRhoEdit, Cardyx::TwynRhoCalibrationStep::kLengthEdit},
          Cardyx::TwynRhoCalibrationStep::kAppliedBox);
  AddPage(boxes, "known volume", &Cardyx::VolumeKnownStepClass,
          {Cardyx::VolumeKnownStep::kBase1Edit, Cardyx::VolumeKnownStep::kKnown1Edit,
           Cardyx::VolumeKnownStep::kBase2Edit, Cardyx::VolumeKnownStep::kKnown2Edit},
          Cardyx::VolumeKnownStep::kAppliedBox);
  AddTwynPage(boxes, "two-channel conductance", &Cardyx::TwynConductanceStepClass,
              Cardyx::TwynConductancePageSpec());
  AddTwynPage(boxes, "two-channel admittance", &Cardyx::TwynAdmittanceStepClass,
              Cardyx::TwynAdmittancePageSpec());
  return boxes;
}

std::u16string Text(HWND page, int id) {
  char16_t buffer[256] = {};
  const int n = GetWindowTextW(GetDlgItem(page, id), buffer, 256);
  return std::u16string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
}

// Typed one character at a time, as a user types: every prefix reaches the page's handler.
void TypeByKeystrokes(HWND page, int id, const std::u16string& text) {
  HWND edit = GetDlgItem(page, id);
  for (std::size_t n = 1; n <= text.size(); ++n) {
    const std::u16string prefix = text.substr(0, n);
    SetWindowTextW(edit, prefix.c_str());  // the pages' boxes do not echo this
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, EN_CHANGE), reinterpret_cast<LPARAM>(edit));
  }
}

// A click that ticks the apply box (also where the row's controls are disabled).
void TickApply(HWND page, int id) {
  CheckDlgButton(page, id, BST_CHECKED);
  SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(page, id)));
}

class TypedEditRefusalTest : public StepPageTesting::StepPageTest {
 protected:
  bool WritableRecording() const override { return true; }
  void SetUp() override {
    StepPageTest::SetUp();
    ModelBaseNoTpl& setup = Model(Cardyx::kModelSetup);
    *setup.GetChannelSetting(Cardyx::kSettingPressureChannel) = 0;
    *setup.GetChannelSetting(Cardyx::kSettingVolumeChannel) = 1;
    *setup.GetChannelSetting(Cardyx::kSettingPhaseChannel) = 3;
    *setup.GetChannelSetting(Cardyx::kSettingMagnitudeChannel) = 4;
  }
};

TEST_F(TypedEditRefusalTest, ARefusedApplyKeepsTheModelAsBeforeTheFirstKeystroke) {
  const std::vector<TypedBox> boxes = AllTypedBoxes();
  ASSERT_GE(boxes.size(), 20u);
  for (const TypedBox& b : boxes) {
    for (const std::u16string text : {u"1O0", u"100abc", u"7 7"}) {
      SCOPED_TRACE(b.page + " box " + std::to_string(b.box) + " text " +
                   std::string(text.begin(), text.end()));
      HWND page = b.pageClass().Create(MakeRecordingPanel(360, 900), doc_);
      ASSERT_NE(page, nullptr);
      ShowWindow(page, SW_SHOW);
      ModelBaseNoTpl& model = Model(b.modelId);
      const std::shared_ptr<ModelBaseNoTpl> before = Cardyx::CopyModel(model);
      ASSERT_TRUE(before);
      TypeByKeystrokes(page, b.box, text);
      for (int apply = 0; apply < 2; ++apply) {
        TickApply(page, b.applyBox);
        EXPECT_EQ(IsDlgButtonChecked(page, b.applyBox), BST_UNCHECKED) << apply;
        EXPECT_TRUE(Cardyx::DiffModelSettings(model, *before).Empty()) << apply;
        EXPECT_FALSE(model.HasSnapshot()) << apply;
        EXPECT_EQ(Text(page, b.box), text) << apply;
      }
      DestroyWindow(page);
      EXPECT_TRUE(Cardyx::DiffModelSettings(model, *before).Empty());
    }
  }
}

}  // namespace
