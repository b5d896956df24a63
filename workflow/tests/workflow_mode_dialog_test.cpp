// The workflow-mode dialog, run by the document's "Workflow Mode..." command through the seam the
// module fills at load, and driven as a user would: what it shows, what OK and Cancel store, the
// step rules that follow setting 34, where it is placed and how it looks.
#include "workflow/workflow_mode_dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "analysis/settings_source.h"
#include "document/dialog_seams.h"
#include "document/setting_ids.h"
#include "document/ui/view_window_side.h"
#include "document/view_commands.h"
#include "document/workflow_definitions.h"
#include "document/workflow_setup.h"
#include "hostclient/runtime_ids.h"
#include "platform/win/gdi/gdi.h"
#include "platform/win/user/desktop.h"
#include "platform/win/user/modal_script.h"
#include "platform/win/user/ui_test.h"
#include "platform/win/user/window_dc.h"
#include "workflow/tests/step_page_fixture.h"

namespace {

namespace C = Cardyx;
using StepPageTesting::EventRecorder;
using StepPageTesting::StepPageTest;

constexpr WORD kWorkflowModeCommand = 32;

class WorkflowModeDialogTest : public StepPageTest {
 protected:
  void SetUp() override {
    StepPageTest::SetUp();
    C::InstallViewCommandWindowSide();
    C::InstallWorkflowModeDialog();
    owner_ = CreateWindowExW(0, u"StepPageTestPane", u"Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                             300, 200, 600, 500, nullptr, nullptr, nullptr, nullptr);
    SetActiveWindow(owner_);
  }
  void TearDown() override {
    if (attached_) static_cast<ISubject*>(&Model(C::kModelSetup))->Detach(&recorder_);
    C::ResetDialogSeams();
    C::ResetViewCommandWindowSeams();
    StepPageTest::TearDown();
  }

  bool Flag() { return *Model(C::kModelSetup).GetBoolSetting(C::kSettingGuidedWorkflow); }
  void Record() {
    recorder_.Register(&Model(C::kModelSetup));
    attached_ = true;
  }
  // The menu command, with `drive` acting on the dialog once it is shown.
  void RunCommand(sw::test::ModalDriver drive) {
    SetActiveWindow(owner_);
    sw::test::OnModal(C::WorkflowModeDlg::IDD, std::move(drive));
    doc_->ExecuteCommand(GetCardyxId(kWorkflowModeCommand));
    EXPECT_EQ(sw::test::PendingScripts(), 0u);
  }
  static bool Ticked(HWND dialog) {
    return IsDlgButtonChecked(dialog, C::WorkflowModeDlg::kEnableWorkflowId) == BST_CHECKED;
  }
  static void Toggle(HWND dialog) {
    ui::Click(GetDlgItem(dialog, C::WorkflowModeDlg::kEnableWorkflowId));
  }

  HWND owner_ = nullptr;
  EventRecorder recorder_;
  bool attached_ = false;
};

TEST_F(WorkflowModeDialogTest, ShowsTheFlagAndOnlyOkStoresTheBox) {
  struct Case {
    const char* name;
    bool start;
    bool toggle;
    int button;
    bool stored;
    int changes;  // model-changed events of the set-up model
  };
  const Case cases[] = {
      {"OkUnchangedOn", true, false, IDOK, true, 0},
      {"OkUnchangedOff", false, false, IDOK, false, 0},
      {"CancelAfterUnticking", true, true, IDCANCEL, true, 0},
      {"CancelAfterTicking", false, true, IDCANCEL, false, 0},
      {"OkAfterUnticking", true, true, IDOK, false, 1},
      {"OkAfterTicking", false, true, IDOK, true, 1},
  };
  // Source channels set, so that switching off has none to fill in.
  *Model(C::kModelSetup).GetChannelSetting(C::kSettingPressureChannel) = 0;
  *Model(C::kModelSetup).GetChannelSetting(C::kSettingVolumeChannel) = 1;
  Record();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    *Model(C::kModelSetup).GetBoolSetting(C::kSettingGuidedWorkflow) = c.start;
    recorder_.events.clear();
    bool shown = !c.start;
    std::u16string caption;
    HWND owner = nullptr;
    RunCommand([&](HWND dialog) {
      shown = Ticked(dialog);
      char16_t text[64] = {};
      GetWindowTextW(dialog, text, 64);
      caption = text;
      owner = GetWindow(dialog, GW_OWNER);
      if (c.toggle) Toggle(dialog);
      ui::Click(GetDlgItem(dialog, c.button));
    });
    EXPECT_EQ(shown, c.start);
    EXPECT_EQ(caption, u"Cardyx Workflow Mode");
    EXPECT_EQ(owner, owner_);  // the active window
    ASSERT_FALSE(sw::test::ModalLog().empty());
    EXPECT_EQ(sw::test::ModalLog().back().result, c.button);
    EXPECT_EQ(Flag(), c.stored);
    EXPECT_EQ(recorder_.Count(C::GetModelChangedEventId()), c.changes);
    EXPECT_FALSE(Model(C::kModelSetup).HasSnapshot());
  }
}

// Off, the workflow's rules are lifted whatever kind setting 0 holds; on again, the current
// step's rules are back. Kind 1 in the analysis step with the baseline analysis: some commands
// are not offered, three views are tiled and PVA, PE and CE are left out of the table.
TEST_F(WorkflowModeDialogTest, SwitchingOffLiftsTheStepRulesAndOnRestoresThem) {
  SetWorkflow(1);
  *Model(C::kModelWorkflowView).GetIntSetting(C::kSettingWorkflowStep) = C::kStepAnalysis;
  *Model(C::kModelAnalysisStep).GetIntSetting(C::kSettingAnalysisType) = 0;
  // The saline and cuvette views and, with the baseline analysis, the plots submenu are not
  // offered in the analysis step; the table, Analyze and the plots themselves are.
  const std::vector<WORD> gated = {27, 28, 22};
  const std::vector<WORD> always = {14, 21, 23, 24, 25, 26, 13, 32};
  // The step rules themselves (the ModelHost form), not the document's command gate: another file
  // of this file's unity batch may declare the gate's CardyxDocument form.
  auto expectRules = [&](bool on) {
    C::ModelHost& host = *doc_;
    EXPECT_EQ(C::GetWorkflowKind(*doc_), on ? 1 : 0);
    for (WORD n : gated)
      EXPECT_EQ(C::IsCommandAllowedInStep(host, static_cast<std::int32_t>(GetCardyxId(n))), !on)
          << n;
    for (WORD n : always)
      EXPECT_TRUE(C::IsCommandAllowedInStep(host, static_cast<std::int32_t>(GetCardyxId(n)))) << n;
    std::vector<C::ViewTile> tiles;
    C::GetAutoTileLayout(*doc_, tiles);
    EXPECT_EQ(tiles.size(), on ? 3u : 0u);
    std::vector<std::int32_t> excluded;
    C::GetExcludedParameters(*doc_, excluded);
    const std::vector<std::int32_t> expected =
        on ? std::vector<std::int32_t>{26, 27, 28} : std::vector<std::int32_t>{};
    EXPECT_EQ(excluded, expected);
  };
  {
    SCOPED_TRACE("on");
    expectRules(true);
  }
  RunCommand([](HWND dialog) {
    Toggle(dialog);
    ui::Click(GetDlgItem(dialog, IDOK));
  });
  EXPECT_FALSE(Flag());
  EXPECT_EQ(*Model(C::kModelSetup).GetIntSetting(C::kSettingWorkflowKind), 1);
  {
    SCOPED_TRACE("off");
    expectRules(false);
  }
  RunCommand([](HWND dialog) {
    EXPECT_FALSE(Ticked(dialog));
    Toggle(dialog);
    ui::Click(GetDlgItem(dialog, IDOK));
  });
  EXPECT_TRUE(Flag());
  {
    SCOPED_TRACE("on again");
    expectRules(true);
  }
}

// Where the dialog stands, on a desktop of two monitors side by side (the second to the right of
// the first, each with a task bar of 40 pixels at the bottom).
TEST_F(WorkflowModeDialogTest, CentredOnAVisibleOwnerElseOnTheNearestWorkArea) {
  const RECT secondWork{1920, 0, 3200, 984};
  sw::AddMonitor({RECT{1920, 0, 3200, 1024}, secondWork});
  const RECT firstWork{0, 0, 1920, 1040};
  struct Case {
    const char* name;
    RECT owner;
    int show;
    bool centredOnOwner;  // else on the work area
    RECT work;            // the work area it stays inside
  };
  const Case cases[] = {
      {"VisibleOwner", {300, 200, 900, 700}, SW_SHOW, true, firstWork},
      {"VisibleOwnerOnTheSecond", {2200, 100, 3000, 900}, SW_SHOW, true, secondWork},
      {"MinimisedOwnerOnTheSecond", {2200, 100, 3000, 900}, SW_MINIMIZE, false, secondWork},
      {"HiddenOwnerOnTheFirst", {100, 100, 400, 300}, SW_HIDE, false, firstWork},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetWindowPos(owner_, nullptr, c.owner.left, c.owner.top, c.owner.right - c.owner.left,
                 c.owner.bottom - c.owner.top, SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(owner_, SW_RESTORE);
    ShowWindow(owner_, c.show);
    RECT placed{};
    bool on = false;
    sw::test::OnModal(C::WorkflowModeDlg::IDD, [&](HWND dialog) {
      GetWindowRect(dialog, &placed);
      ui::Click(GetDlgItem(dialog, IDCANCEL));
    });
    EXPECT_EQ(C::RunWorkflowModeDlg(owner_, on), IDCANCEL);
    const RECT& around = c.centredOnOwner ? c.owner : c.work;
    // Centres agree to the pixel (odd differences of size round down).
    EXPECT_NEAR((placed.left + placed.right) / 2.0, (around.left + around.right) / 2.0, 1.0);
    EXPECT_NEAR((placed.top + placed.bottom) / 2.0, (around.top + around.bottom) / 2.0, 1.0);
    EXPECT_GE(placed.left, c.work.left);
    EXPECT_LE(placed.right, c.work.right);
    EXPECT_GT(placed.right - placed.left, 100);
  }

  // An owner hanging over the work area's bottom right corner: the dialog keeps inside it.
  ShowWindow(owner_, SW_SHOWNORMAL);
  SetWindowPos(owner_, nullptr, 1800, 980, 300, 200, SWP_NOZORDER | SWP_NOACTIVATE);
  RECT placed{};
  bool on = true;
  sw::test::OnModal(C::WorkflowModeDlg::IDD, [&](HWND dialog) {
    GetWindowRect(dialog, &placed);
    ui::Click(GetDlgItem(dialog, IDCANCEL));
  });
  C::RunWorkflowModeDlg(owner_, on);
  EXPECT_EQ(placed.right, firstWork.right);
  EXPECT_EQ(placed.bottom, firstWork.bottom);
}

// A child dialog is centred in its parent's client area.
TEST_F(WorkflowModeDialogTest, AChildIsCentredInItsParentsClientArea) {
  HWND parent = CreateWindowExW(0, u"StepPageTestPane", u"", WS_POPUP | WS_VISIBLE, 50, 60, 700,
                                500, nullptr, nullptr, nullptr, nullptr);
  HWND child = CreateWindowExW(0, u"StepPageTestPane", u"", WS_CHILD | WS_VISIBLE, 0, 0, 200, 100,
                               parent, nullptr, nullptr, nullptr);
  C::CentreDialogWindow(child);
  RECT r{};
  GetWindowRect(child, &r);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  EXPECT_EQ(r.left, 250);
  EXPECT_EQ(r.top, 200);
  // Larger than the parent: kept at its top left.
  SetWindowPos(child, nullptr, 0, 0, 900, 600, SWP_NOZORDER | SWP_NOMOVE);
  C::CentreDialogWindow(child);
  GetWindowRect(child, &r);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
}

// The white client and the footer band: from as far above the buttons (template row 76) as the
// client bottom (row 96) lies below their bottom (row 90), i.e. from row 70 down, in 0xF0F0F0
// with a 0xDFDFDF line on top, behind and between OK and Cancel.
TEST_F(WorkflowModeDialogTest, PictureShowsTheWhiteClientAndTheBandBehindTheButtons) {
  gdi::Surface picture;
  RECT band{0, 70, 220, 96}, ok{}, cancel{};
  POINT origin{};
  RunCommand([&](HWND dialog) {
    MapDialogRect(dialog, &band);
    GetWindowRect(GetDlgItem(dialog, IDOK), &ok);
    GetWindowRect(GetDlgItem(dialog, IDCANCEL), &cancel);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&ok), 2);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&cancel), 2);
    RECT window{};
    GetWindowRect(dialog, &window);
    ClientToScreen(dialog, &origin);
    origin.x -= window.left;
    origin.y -= window.top;
    picture = sw::RenderWindow(dialog);
    WritePicture(dialog, "workflow_mode_dialog");
    ui::Click(GetDlgItem(dialog, IDCANCEL));
  });
  ASSERT_GT(picture.width, 0);
  auto at = [&](LONG x, LONG y) { return picture.ColorAt(origin.x + x, origin.y + y); };
  // White above the band, at the left edge and below the check box.
  EXPECT_EQ(at(2, 2), 0xFFFFFFu);
  EXPECT_EQ(at(2, band.top - 2), 0xFFFFFFu);
  EXPECT_EQ(at(band.right - 3, band.top - 2), 0xFFFFFFu);
  // The band's top line (within a pixel of row 70, as dialog units round) and its body: at the
  // left edge, between the buttons, right of Cancel, and at the bottom row.
  LONG line = band.top - 2;
  while (line < band.top + 2 && at(2, line) == 0xFFFFFFu) ++line;
  EXPECT_LE(std::abs(line - band.top), 1);
  EXPECT_EQ(at(2, line), 0xDFDFDFu);
  EXPECT_EQ(at(2, line + 1), 0xF0F0F0u);
  EXPECT_EQ(at((ok.right + cancel.left) / 2, (ok.top + ok.bottom) / 2), 0xF0F0F0u);
  EXPECT_EQ(at(ok.left - 3, (ok.top + ok.bottom) / 2), 0xF0F0F0u);
  EXPECT_EQ(at(cancel.right + 2, (cancel.top + cancel.bottom) / 2), 0xF0F0F0u);
  EXPECT_EQ(at(2, band.bottom - 1), 0xF0F0F0u);
  EXPECT_EQ(at(band.right - 2, band.bottom - 1), 0xF0F0F0u);
}

}  // namespace
