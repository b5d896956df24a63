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
#include "platform/base/utf.h"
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

// Every box of a two-point page and of the cuvette page, its calibration applied from values
// typed in (the pages share the keystroke commit, CommitTypedKeystroke): a keystroke the model refuses takes effect at once as every keystroke does,
// so it puts the model back as it was before the typed edit, flag and values (the channel's
// conversion with them), never the last prefix of the text; the box keeps its text and a balloon
// shows the refusal; the next valid keystroke takes effect again.
TEST_F(TypedEditRefusalTest, ARefusedKeystrokeIntoAnAppliedCalibrationPutsTheModelBack) {
  // Outside the guided workflow (mode 1.34 off) each calibration applies without its earlier
  // steps.
  *Model(Cardyx::kModelSetup).GetBoolSetting(34) = false;
  using P = Cardyx::TwoPointPage;
  const struct {
    std::string page;
    StepDlgClassObjBase& (*pageClass)();
    int applyBox;
    std::vector<std::pair<int, std::u16string>> values;  // typed before the Apply
  } pages[] = {
      {"pressure", &Cardyx::PressureStepClass, P::kApplyBox,
       {{P::kBaseEdit1, u"1"}, {Cardyx::PressurePageKind().knownEdits[0], u"0"},
        {P::kBaseEdit2, u"2"}, {Cardyx::PressurePageKind().knownEdits[1], u"100"}}},
      {"cuvette", &Cardyx::CuvetteStepClass, Cardyx::CuvetteStep::kApplyBox,
       {{Cardyx::CuvetteStep::kSlopeEdit, u"10"}, {Cardyx::CuvetteStep::kInterceptEdit, u"0"}}},
  };
  for (const auto& p : pages) {
    for (const auto& [box, valid] : p.values) {
      for (const std::u16string text : {u"1O0", u"100abc"}) {
        SCOPED_TRACE(p.page + " box " + std::to_string(box) + " text " +
                     std::string(text.begin(), text.end()));
        HWND page = p.pageClass().Create(MakeRecordingPanel(360, 900), doc_);
        ASSERT_NE(page, nullptr);
        ShowWindow(page, SW_SHOW);
        ModelBaseNoTpl& model = Model(Cardyx::StepModelId(p.pageClass().GetStepId()));
        for (const auto& [id, value] : p.values) TypeByKeystrokes(page, id, value);
        TickApply(page, p.applyBox);
        ASSERT_EQ(IsDlgButtonChecked(page, p.applyBox), BST_CHECKED)
            << Utf16ToUtf8(model.GetStatus().message.View());
        const std::shared_ptr<ModelBaseNoTpl> applied = Cardyx::CopyModel(model);
        ASSERT_TRUE(applied);
        for (HWND b = FindWindowExW(nullptr, nullptr, u"XPBalloonHelp", nullptr); b != nullptr;
             b = FindWindowExW(nullptr, nullptr, u"XPBalloonHelp", nullptr))
          DestroyWindow(b);
        TypeByKeystrokes(page, box, text);
        EXPECT_TRUE(Cardyx::DiffModelSettings(model, *applied).Empty());
        EXPECT_FALSE(model.HasSnapshot());
        EXPECT_EQ(IsDlgButtonChecked(page, p.applyBox), BST_CHECKED);
        EXPECT_EQ(Text(page, box), text);
        EXPECT_NE(FindWindowExW(nullptr, nullptr, u"XPBalloonHelp", nullptr), nullptr);
        // The valid text again: it takes effect at once, the calibration still applied.
        TypeByKeystrokes(page, box, valid);
        EXPECT_TRUE(Cardyx::DiffModelSettings(model, *applied).Empty());
        EXPECT_EQ(IsDlgButtonChecked(page, p.applyBox), BST_CHECKED);
        DestroyWindow(page);
        // The next case applies its calibration from scratch.
        Cardyx::SetSettingValue<Cardyx::SettingType::kBool>(
            model, model.AppliedSettingId(), false, true);
        model.Commit();
      }
    }
  }
}

}  // namespace
