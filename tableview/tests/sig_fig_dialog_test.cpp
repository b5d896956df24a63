// The Format Column dialog run modally under the scripted driver: its place and size from
// template 1004, the values in and out, the range check at OK, digits only, the up-down, Cancel,
// and its picture.
#include "tableview/sig_fig_dialog.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/win/user/desktop.h"
#include "platform/win/user/modal_script.h"
#include "platform/win/user/ui_test.h"
#include "platform/win/user/window_dc.h"
#include "testsuite/imagecheck/golden.h"
#include "testsuite/test_host.h"

namespace {

using TableView::SigFigDialog;

class SigFigDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sw::ResetDesktop();
    host_.emplace();
  }
  void TearDown() override {
    sw::ResetDesktop();
    host_.reset();
  }

  static std::u16string Text(HWND control) {
    char16_t text[64] = {};
    GetWindowTextW(control, text, 64);
    return text;
  }
  static RECT PlaceIn(HWND dialog, int id) {
    RECT r{};
    GetWindowRect(GetDlgItem(dialog, id), &r);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    return r;
  }
  // Replaces the edit's text the way a user does: select everything, then type.
  static void Retype(HWND dialog, std::u16string_view text) {
    HWND edit = GetDlgItem(dialog, SigFigDialog::kFiguresEditId);
    SetFocus(edit);
    SendMessageW(edit, EM_SETSEL, 0, -1);
    ui::Type(edit, text);
  }
  static UINT Checked(HWND dialog) {
    return static_cast<UINT>(
        SendMessageW(GetDlgItem(dialog, SigFigDialog::kApplyToAllId), BM_GETCHECK, 0, 0));
  }
  static void ClickSpinUp(HWND dialog) {
    HWND spin = GetDlgItem(dialog, SigFigDialog::kSpinId);
    RECT r{};
    GetClientRect(spin, &r);
    ui::Click(spin, POINT{r.right / 2, 2});
  }

 private:
  std::optional<TestSuite::TestHost> host_;
};

// At 96 DPI "MS Shell Dlg" 8 pt gives base units 6 x 13: 186 x 78 dialog units are 279 x 127
// pixels (x * 6 / 4, y * 13 / 8, rounded), the edit's {82, 14} is (123, 23).
TEST_F(SigFigDialogTest, OpensWithTheCallersValuesAndOkReturnsThem) {
  SigFigDialog dialog(nullptr);
  dialog.figures = 7;
  RECT client{}, edit{}, box{}, ok{}, cancel{};
  std::u16string caption, shown, boxText;
  UINT checked = 99;
  gdi::Surface picture;
  sw::test::OnModal(SigFigDialog::kTemplateId, [&](HWND d) {
    GetClientRect(d, &client);
    edit = PlaceIn(d, SigFigDialog::kFiguresEditId);
    box = PlaceIn(d, SigFigDialog::kApplyToAllId);
    ok = PlaceIn(d, IDOK);
    cancel = PlaceIn(d, IDCANCEL);
    caption = Text(d);
    shown = Text(GetDlgItem(d, SigFigDialog::kFiguresEditId));
    boxText = Text(GetDlgItem(d, SigFigDialog::kApplyToAllId));
    checked = Checked(d);
    picture = sw::RenderWindow(d);
    ui::Click(GetDlgItem(d, IDOK));
  });
  EXPECT_EQ(dialog.Execute(), IDOK);
  EXPECT_EQ(client.right, 279);
  EXPECT_EQ(client.bottom, 127);
  EXPECT_EQ(edit.left, 123);
  EXPECT_EQ(edit.top, 23);
  EXPECT_EQ(edit.bottom - edit.top, 23);  // 14 units high
  // Check box {35, 39, 121, 10}, OK {71, 57, 50, 14}, Cancel {129, 57, 50, 14}.
  EXPECT_EQ(box.left, 53);   // 35 * 6 / 4 = 52.5
  EXPECT_EQ(box.top, 63);    // 39 * 13 / 8 = 63.4
  EXPECT_EQ(ok.left, 107);   // 71 * 6 / 4 = 106.5
  EXPECT_EQ(ok.top, 93);     // 57 * 13 / 8 = 92.6
  EXPECT_EQ(ok.right, 182);  // 121 * 6 / 4 = 181.5
  EXPECT_EQ(cancel.left, 194);  // 129 * 6 / 4 = 193.5
  EXPECT_EQ(caption, u"Format Column");
  EXPECT_EQ(shown, u"7");
  EXPECT_EQ(boxText, u"Apply to all columns");
  EXPECT_EQ(checked, static_cast<UINT>(BST_UNCHECKED));
  EXPECT_EQ(dialog.figures, 7);
  EXPECT_FALSE(dialog.applyToAll);
  EXPECT_TRUE(sw::test::MessageBoxLog().empty());
  EXPECT_EQ(sw::test::PendingScripts(), 0u);
  ASSERT_GT(picture.width, 0);
  // The client area is the face colour away from the controls.
  EXPECT_EQ(picture.ColorAt(picture.width / 2, picture.height - 6), GetSysColor(COLOR_3DFACE));
  imagecheck::WritePicture(picture, "format_column");
}

// The box reports its state either way: a caller's true comes back false once the user clears it.
TEST_F(SigFigDialogTest, ApplyToAllFollowsTheBox) {
  for (bool initial : {false, true}) {
    SCOPED_TRACE(initial);
    SigFigDialog dialog(nullptr);
    dialog.applyToAll = initial;
    UINT shown = 99;
    sw::test::OnModal(SigFigDialog::kTemplateId, [&](HWND d) {
      shown = Checked(d);
      ui::Click(GetDlgItem(d, SigFigDialog::kApplyToAllId));
      ui::Click(GetDlgItem(d, IDOK));
    });
    EXPECT_EQ(dialog.Execute(), IDOK);
    EXPECT_EQ(shown, static_cast<UINT>(initial ? BST_CHECKED : BST_UNCHECKED));
    EXPECT_EQ(dialog.applyToAll, !initial);
    EXPECT_EQ(dialog.figures, 4);  // the default, unchanged
  }
}

// "12" is refused at OK with the range validator's message box and the dialog stays open; letters
// never reach the edit; a value in range then closes it.
TEST_F(SigFigDialogTest, OutOfRangeKeepsTheDialogOpenAndLettersAreRefused) {
  SigFigDialog dialog(nullptr);
  dialog.figures = 7;
  bool stayedOpen = false;
  std::u16string afterLetters;
  sw::test::OnModal(SigFigDialog::kTemplateId, [&](HWND d) {
    Retype(d, u"12");
    sw::test::AnswerMessageBox(IDOK);
    ui::Click(GetDlgItem(d, IDOK));
    stayedOpen = IsWindow(d) && IsWindowVisible(d);
    Retype(d, u"x9b");
    afterLetters = Text(GetDlgItem(d, SigFigDialog::kFiguresEditId));
    ui::Click(GetDlgItem(d, IDOK));
  });
  EXPECT_EQ(dialog.Execute(), IDOK);
  EXPECT_TRUE(stayedOpen);
  ASSERT_EQ(sw::test::MessageBoxLog().size(), 1u);
  EXPECT_EQ(sw::test::MessageBoxLog()[0].text, u"Value is not in the range 1 to 10.");
  EXPECT_EQ(sw::test::MessageBoxLog()[0].caption, u"Invalid value");
  EXPECT_EQ(afterLetters, u"9");
  EXPECT_EQ(dialog.figures, 9);
  EXPECT_EQ(sw::test::PendingScripts(), 0u);
}

// The up-down starts from the edit's number, writes each step into it and stops at 10; a typed
// number is where the next step starts.
TEST_F(SigFigDialogTest, UpDownStepsTheEditAndStopsAtTen) {
  SigFigDialog dialog(nullptr);
  dialog.figures = 7;
  std::vector<std::u16string> shown;
  sw::test::OnModal(SigFigDialog::kTemplateId, [&](HWND d) {
    HWND edit = GetDlgItem(d, SigFigDialog::kFiguresEditId);
    for (int i = 0; i < 4; ++i) {
      ClickSpinUp(d);
      shown.push_back(Text(edit));
    }
    Retype(d, u"2");
    ClickSpinUp(d);
    shown.push_back(Text(edit));
    ui::Click(GetDlgItem(d, IDOK));
  });
  EXPECT_EQ(dialog.Execute(), IDOK);
  const std::vector<std::u16string> expected{u"8", u"9", u"10", u"10", u"3"};
  EXPECT_EQ(shown, expected);
  EXPECT_EQ(dialog.figures, 3);
}

TEST_F(SigFigDialogTest, CancelEndsWithIdCancel) {
  SigFigDialog dialog(nullptr);
  dialog.figures = 5;
  sw::test::OnModal(SigFigDialog::kTemplateId, [&](HWND d) {
    Retype(d, u"8");
    ui::Click(GetDlgItem(d, IDCANCEL));
  });
  EXPECT_EQ(dialog.Execute(), IDCANCEL);
  EXPECT_EQ(dialog.figures, 5);  // OK never ran
  EXPECT_TRUE(sw::test::MessageBoxLog().empty());
}

}  // namespace
