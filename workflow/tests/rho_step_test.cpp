// The rho page: what a new document shows (defaults written without a commit), the catheter's
// caption, enabling and segment list, choosing a segment, typing while applied, letters and an
// emptied box (and what the document keeps applying meanwhile), ticking before the set-up step
// is complete, and the picture.
#include "workflow/rho_step.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/twyn_models.h"
#include "foundation/special_numbers.h"
#include "host/host_data_document.h"
#include "hostclient/nearly_equal.h"
#include "platform/win/gdi/gdi.h"
#include "platform/win/user/controls.h"
#include "platform/win/user/desktop.h"
#include "platform/win/user/ui_test.h"
#include "platform/win/user/window_dc.h"
#include "workflow/tests/step_page_fixture.h"

// The file's own namespace: its helpers and using-directives stay out of the other test files
// compiled with it in one unity batch.
namespace rho_step_test {

namespace {

using Cardyx::TwynRhoCalibrationStep;
using StepPageTesting::EventRecorder;
using StepPageTesting::PanelMessage;
using StepPageTesting::StepPageTest;
namespace C = Cardyx;
using Step = TwynRhoCalibrationStep;

constexpr std::int32_t kMouse = 0, kRat = 1, kLumivane2 = 3, kManual = 7;

std::u16string Text(HWND page, int id) {
  char16_t buffer[512] = {};
  GetWindowTextW(GetDlgItem(page, id), buffer, 512);
  return buffer;
}

class RhoStepTest : public StepPageTest {
 protected:
  void SetUp() override {
    StepPageTest::SetUp();
    panelMessages_ = &messages_;
    if (C::FindStepClassObject(13) == nullptr)
      C::PushStepClassObject(&C::TwynRhoCalibrationStepClass());
    C::ModelBaseNoTpl& setup = Model(C::kModelSetup);
    *setup.GetChannelSetting(C::kSettingPressureChannel) = 0;
    *setup.GetChannelSetting(C::kSettingVolumeChannel) = 1;
    // The host hands its data events to the document (conversions follow the calibrations).
    data_->Attach(static_cast<IObserver*>(static_cast<KivDocument*>(doc_)));
  }
  void TearDown() override {
    if (recorder_.events.size() || attached_)
      static_cast<ISubject*>(&Rho())->Detach(&recorder_);
    StepPageTest::TearDown();
  }
  C::ModelBaseNoTpl& Rho() { return Model(C::kModelRhoCalib); }
  double Value(int id) { return *Rho().GetDoubleSetting(id); }
  bool Applied() { return *Rho().GetBoolSetting(C::kSettingRhoApplied); }
  HWND Open(std::int32_t catheter) {
    SetWorkflow(6);
    *Model(C::kModelSetup).GetIntSetting(C::kSettingCatheterPreset) = catheter;
    HWND page = C::TwynRhoCalibrationStepClass().Create(MakeRecordingPanel(), doc_);
    if (page) ShowWindow(page, SW_SHOW);
    return page;
  }
  // The page on Lumivane 2 with segment 2 (30 mm) chosen and the calibration applied; the
  // model's events recorded from then on.
  HWND OpenApplied() {
    HWND page = Open(kLumivane2);
    if (!page) return nullptr;
    ui::Select(GetDlgItem(page, Step::kSegmentCombo), 1);
    ClickApply(page);
    recorder_.Register(&Rho());
    attached_ = true;
    return page;
  }
  // A click on the check box's square. (The stand-in's closed combo box still spans its list's
  // height, which covers the middle of the box.)
  static void ClickApply(HWND page) {
    HWND box = GetDlgItem(page, Step::kAppliedBox);
    RECT r{};
    GetClientRect(box, &r);
    ui::Click(box, POINT{5, r.bottom / 2});
  }
  static void TypeInto(HWND page, int id, const std::u16string& text) {
    HWND edit = GetDlgItem(page, id);
    SendMessageW(edit, EM_SETSEL, 0, -1);
    if (text.empty())
      ui::Type(edit, u"\b");  // backspace over the selection
    else
      ui::Type(edit, text);
  }
  // The volume channel's display unit (host prefix code, text) and scale on the host.
  struct Shown {
    LONG prefixCode;
    std::u16string text;
    double scale;
    bool operator==(const Shown&) const = default;
  };
  Shown VolumeConversion() {
    Kiv::HostDataDocument::Conversion c;
    if (!data_->ConversionAt(1, 0, &c)) return {0, u"", 0.0};
    return {c.display.prefixCode, c.display.text, c.scale};
  }
  // Millilitres (host prefix code 7), the unit of an applied rho calibration.
  bool ShowsMillilitres() {
    const Shown s = VolumeConversion();
    return s.prefixCode == 7 && s.text == u"L";
  }
  std::vector<std::u16string> TakeBalloons() {
    std::vector<std::u16string> found;
    std::vector<HWND> windows;
    for (HWND b = FindWindowExW(nullptr, nullptr, u"XPBalloonHelp", nullptr); b != nullptr;
         b = FindWindowExW(nullptr, b, u"XPBalloonHelp", nullptr))
      windows.push_back(b);
    for (HWND b : windows) {
      // The balloon's client printed into a memory DC, whose display list keeps the texts.
      HDC dc = CreateCompatibleDC(nullptr);
      HBITMAP bitmap = CreateCompatibleBitmap(dc, 400, 200);
      HGDIOBJ old = SelectObject(dc, bitmap);
      SendMessageW(b, WM_PRINT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
      found.push_back(gdi::DrawLog(*gdi::GetDisplayList(dc)).AllText(u" "));
      SelectObject(dc, old);
      DeleteObject(bitmap);
      DeleteDC(dc);
      DestroyWindow(b);
    }
    return found;
  }

  std::vector<PanelMessage> messages_;
  EventRecorder recorder_;
  bool attached_ = false;
};

TEST_F(RhoStepTest, ANewDocumentShowsTheDefaultsWhichJoinTheNextCommit) {
  HWND page = Open(kManual);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(Text(page, Step::kRhoEdit), u"1.4");
  EXPECT_EQ(Text(page, Step::kLengthEdit), u"0");
  EXPECT_EQ(Text(page, Step::kCatheterCaption), u"&Catheter (Manual)");
  HWND combo = GetDlgItem(page, Step::kSegmentCombo);
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), CB_ERR);
  sw::ClearWindowDisplayList(combo);
  InvalidateRect(combo, nullptr, TRUE);
  sw::RenderWindow(combo);
  EXPECT_NE(gdi::DrawLog(*sw::GetWindowDisplayList(combo)).FindText(u"Choose ..."), nullptr);
  EXPECT_EQ(IsDlgButtonChecked(page, Step::kAppliedBox), BST_UNCHECKED);
  // Written, not committed: nothing notified yet, the settings not marked modified.
  EXPECT_TRUE(Rho().HasSnapshot());
  EXPECT_EQ(Value(C::kSettingRho), 1.4);
  EXPECT_EQ(Value(C::kSettingSegmentLength), 0.0);
  recorder_.Register(&Rho());
  attached_ = true;
  const int modified = doc_->SettingsModifiedCalls();
  TypeInto(page, Step::kLengthEdit, u"12");
  EXPECT_TRUE(NearlyEqual(Value(C::kSettingSegmentLength), 0.012));
  EXPECT_FALSE(Rho().HasSnapshot());
  EXPECT_GT(doc_->SettingsModifiedCalls(), modified);
  ASSERT_FALSE(recorder_.changed.empty());
  EXPECT_TRUE(recorder_.changed[0].Test(C::kSettingRho));  // the default went with this commit
  EXPECT_TRUE(recorder_.changed[0].Test(C::kSettingSegmentLength));
  EXPECT_EQ(Text(page, Step::kLengthEdit), u"12");
}

TEST_F(RhoStepTest, TheCatheterNamesTheCaptionFillsTheSegmentsAndEnablesTheRows) {
  const struct {
    std::int32_t catheter;
    const char16_t* caption;
    bool length, segments;
    std::vector<std::u16string> texts;
  } cases[] = {
      {kMouse, u"&Catheter (Mouse)", false, false, {u"", u"", u"", u""}},
      {kRat, u"&Catheter (Rat)", false, false, {u"", u"", u"", u""}},
      {kManual, u"&Catheter (Manual)", true, false, {u"", u"", u"", u""}},
      {kLumivane2, u"&Catheter (Lumivane 2, 20-50mm)", true, true,
       {u"Segment 1 20mm", u"Segment 2 30mm", u"Segment 3 40mm", u"Segment 4 50mm"}},
  };
  for (const auto& c : cases) {
    HWND page = Open(c.catheter);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(Text(page, Step::kCatheterCaption), c.caption) << c.catheter;
    for (int id : {Step::kLengthLabel, Step::kLengthEdit, Step::kLengthUnit})
      EXPECT_EQ(IsWindowEnabled(GetDlgItem(page, id)) != FALSE, c.length) << c.catheter << " " << id;
    for (int id : {Step::kSegmentLabel, Step::kSegmentCombo})
      EXPECT_EQ(IsWindowEnabled(GetDlgItem(page, id)) != FALSE, c.segments)
          << c.catheter << " " << id;
    HWND combo = GetDlgItem(page, Step::kSegmentCombo);
    ASSERT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 4) << c.catheter;
    for (int i = 0; i < 4; ++i) {
      char16_t text[64] = {};
      SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
      EXPECT_EQ(std::u16string(text), c.texts[static_cast<std::size_t>(i)]) << c.catheter;
    }
    RECT r{};
    GetWindowRect(combo, &r);
    EXPECT_EQ(SendMessageW(combo, CB_GETDROPPEDWIDTH, 0, 0),
              static_cast<int>((r.right - r.left) * 1.1)) << c.catheter;
    DestroyWindow(page);
  }
}

TEST_F(RhoStepTest, ChoosingASegmentStoresItsLengthAndIndex) {
  HWND page = Open(kLumivane2);
  ASSERT_NE(page, nullptr);
  ui::Select(GetDlgItem(page, Step::kSegmentCombo), 1);
  EXPECT_TRUE(NearlyEqual(Value(C::kSettingSegmentLength), 0.03)) << Value(C::kSettingSegmentLength);
  EXPECT_EQ(*Rho().GetIntSetting(C::kSettingSegmentEntry), 1);
  EXPECT_EQ(Text(page, Step::kLengthEdit), u"30");
  EXPECT_FALSE(Rho().HasSnapshot());
  // Reopened, the combo shows the stored segment.
  DestroyWindow(page);
  page = Open(kLumivane2);
  EXPECT_EQ(SendMessageW(GetDlgItem(page, Step::kSegmentCombo), CB_GETCURSEL, 0, 0), 1);
}

TEST_F(RhoStepTest, TypingWhileAppliedAppliesAgainWithoutRewritingTheEdit) {
  HWND page = OpenApplied();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(Applied());
  EXPECT_TRUE(ShowsMillilitres());
  // Volume = length² × rho × conductance: the scale follows rho.
  const double scaleAtRho14 = VolumeConversion().scale;
  TypeInto(page, Step::kRhoEdit, u"1.50");
  EXPECT_EQ(Text(page, Step::kRhoEdit), u"1.50");  // never reformatted while typing
  EXPECT_EQ(Value(C::kSettingRho), 1.5);
  EXPECT_TRUE(Applied());
  EXPECT_EQ(IsDlgButtonChecked(page, Step::kAppliedBox), BST_CHECKED);
  // "1", "1.", "1.5" and "1.50": the values 1 and 1.5 each applied again.
  EXPECT_EQ(recorder_.Count(C::GetModelAppliedEventId()), 2);
  EXPECT_EQ(recorder_.Count(C::GetModelDisabledEventId()), 0);
  EXPECT_NEAR(VolumeConversion().scale / scaleAtRho14, 1.5 / 1.4, 1e-12);
}

// Applied, a keystroke the model refuses (letters, or "1e" on the way to "1e1") puts the model
// back as it was before the typed edit, flag and values: the calibration stays applied with
// the last value that took, the box keeps its text and the warning names the refusal.
TEST_F(RhoStepTest, LettersKeepTheAppliedCalibrationAsBeforeTheTypedEdit) {
  HWND page = OpenApplied();
  ASSERT_NE(page, nullptr);
  const auto applied = VolumeConversion();
  ASSERT_TRUE(ShowsMillilitres());
  messages_.clear();
  TakeBalloons();
  TypeInto(page, Step::kRhoEdit, u"abc");
  // Refused while applied: the model goes back to what it held before the typed edit, flag and
  // values, so that the conversion and the model agree; the box keeps its text and shows why.
  EXPECT_EQ(Value(C::kSettingRho), 1.4);
  EXPECT_TRUE(Applied());
  EXPECT_EQ(IsDlgButtonChecked(page, Step::kAppliedBox), BST_CHECKED);
  EXPECT_EQ(Text(page, Step::kRhoEdit), u"abc");
  EXPECT_FALSE(Rho().HasSnapshot());
  EXPECT_EQ(recorder_.Count(C::GetModelDisabledEventId()), 0);
  EXPECT_EQ(VolumeConversion(), applied);
  bool warned = false;
  for (const PanelMessage& m : messages_)
    warned = warned || (m.message == C::kPanelSetWarning && m.title == u"Not A Number" &&
                        m.text == u"The rho value is not a number.");
  EXPECT_TRUE(warned);
  const std::vector<std::u16string> balloons = TakeBalloons();
  ASSERT_FALSE(balloons.empty());
  EXPECT_NE(balloons.back().find(u"The rho value is not a number."), std::u16string::npos);
  // A number typed through a prefix the model refuses: applied with it.
  TypeInto(page, Step::kRhoEdit, u"2e0");
  EXPECT_FALSE(Rho().HasSnapshot());
  EXPECT_TRUE(Applied());
  EXPECT_EQ(Value(C::kSettingRho), 2.0);
  EXPECT_EQ(recorder_.Count(C::GetModelDisabledEventId()), 0);
  EXPECT_TRUE(ShowsMillilitres());
  EXPECT_NEAR(VolumeConversion().scale / applied.scale, 2.0 / 1.4, 1e-12);
}

TEST_F(RhoStepTest, ClosingOverLettersKeepsTheAppliedCalibration) {
  HWND page = OpenApplied();
  ASSERT_NE(page, nullptr);
  TypeInto(page, Step::kRhoEdit, u"x");
  EXPECT_FALSE(Rho().HasSnapshot());
  DestroyWindow(page);
  EXPECT_FALSE(Rho().HasSnapshot());
  EXPECT_EQ(Value(C::kSettingRho), 1.4);
  EXPECT_TRUE(Applied());
  EXPECT_TRUE(ShowsMillilitres());
  EXPECT_EQ(recorder_.Count(C::GetModelDisabledEventId()), 0);
}

TEST_F(RhoStepTest, EmptyingTheLengthSwitchesTheCalibrationOff) {
  HWND page = OpenApplied();
  ASSERT_NE(page, nullptr);
  TypeInto(page, Step::kLengthEdit, u"");
  EXPECT_TRUE(C::IsEmptyNumberBits(Value(C::kSettingSegmentLength)));
  EXPECT_FALSE(Applied());
  EXPECT_FALSE(Rho().HasSnapshot());
  EXPECT_EQ(recorder_.Count(C::GetModelDisabledEventId()), 1);
  EXPECT_EQ(IsDlgButtonChecked(page, Step::kAppliedBox), BST_UNCHECKED);
  // Ticking now asks for the missing value.
  ClickApply(page);
  const std::vector<std::u16string> balloons = TakeBalloons();
  ASSERT_EQ(balloons.size(), 1u);
  EXPECT_EQ(balloons[0],
            u"Can't Apply Calibration Fill in all the Rho calibration boxes before applying.");
  EXPECT_EQ(IsDlgButtonChecked(page, Step::kAppliedBox), BST_UNCHECKED);
}

TEST_F(RhoStepTest, TickingBeforeTheSetUpIsCompleteLeavesTheBoxUnticked) {
  *Model(C::kModelSetup).GetChannelSetting(C::kSettingPressureChannel) =
      static_cast<std::int32_t>(0x80000000u);
  HWND page = Open(kLumivane2);
  ASSERT_NE(page, nullptr);
  ClickApply(page);
  const std::vector<std::u16string> balloons = TakeBalloons();
  ASSERT_EQ(balloons.size(), 1u);
  EXPECT_EQ(balloons[0],
            u"Can't Apply Calibration Complete the setup step before applying Rho calibration.");
  EXPECT_EQ(IsDlgButtonChecked(page, Step::kAppliedBox), BST_UNCHECKED);
  EXPECT_FALSE(Applied());
}

TEST_F(RhoStepTest, PictureWithALumivaneCatheter) {
  SetWorkflow(6);
  *Model(C::kModelSetup).GetIntSetting(C::kSettingCatheterPreset) = kLumivane2;
  QorControls::Accordion& panel = MakePanel(13);
  HWND page = Expand(panel);
  ASSERT_NE(page, nullptr);
  ui::Select(GetDlgItem(page, Step::kSegmentCombo), 2);
  EXPECT_EQ(Text(page, Step::kLengthEdit), u"40");
  // The caption, the combo and the check box keep their order from top to bottom.
  EXPECT_LT(ChildRect(page, Step::kCatheterCaption).bottom,
            ChildRect(page, Step::kSegmentCombo).top);
  EXPECT_LT(ChildRect(page, Step::kLengthEdit).bottom, ChildRect(page, Step::kAppliedBox).top);
  RECT r{};
  GetWindowRect(panel, &r);
  SetWindowPos(frame_, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER);
  WritePicture(frame_, "rho_step");
}

}  // namespace

}  // namespace rho_step_test
