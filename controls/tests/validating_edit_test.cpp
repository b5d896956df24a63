// ValidatingEdit and IntEdit with the range validators: the marker while typing with an error
// provider, OWL's message box at OK without one, valid input, and the validator swap.
#include "controls/validating_edit.h"

#include <gtest/gtest.h>

#include "controls/tests/controls_test_support.h"
#include "platform/owl/dialog.h"
#include "platform/win/kernel/templates.h"
#include "platform/win/user/modal_script.h"
#include "platform/win/user/ui_test.h"

namespace {

using QorControls::ErrorProvider;

sw::DialogItemTemplate Item(WORD id, WORD atom, DWORD style, SHORT x, SHORT y, SHORT cx, SHORT cy,
                            const std::u16string& text = u"") {
  sw::DialogItemTemplate item;
  item.style = WS_CHILD | WS_VISIBLE | style;
  item.x = x;
  item.y = y;
  item.cx = cx;
  item.cy = cy;
  item.id = id;
  item.windowClass.isOrdinal = true;
  item.windowClass.ordinal = atom;
  item.title.text = text;
  return item;
}

// Column width: an edit 1001, its error marker 1062 and OK.
owl::TDialogRes ColumnDialog() {
  sw::DialogTemplate t;
  t.style = WS_POPUP | WS_VISIBLE | WS_CAPTION;
  t.cx = 160;
  t.cy = 60;
  t.title = u"Format Column";
  t.items = {Item(1001, kClassAtomEdit, WS_BORDER | WS_TABSTOP, 10, 10, 60, 12),
             Item(1062, kClassAtomStatic, 0, 74, 10, 8, 8),
             Item(IDOK, kClassAtomButton, BS_DEFPUSHBUTTON | WS_TABSTOP, 100, 40, 50, 14, u"OK")};
  return owl::TDialogRes(t, 4711);
}

class ValidatingEditTest : public controls_test::ControlsTest {};

TEST_F(ValidatingEditTest, MarkerFollowsTheTypedValue) {
  owl::TDialog dialog(nullptr, ColumnDialog());
  auto* edit = new IntEdit(&dialog, 1, 10);
  ErrorProvider* marker = ErrorProvider::ErrorProviderFromResource(&dialog);
  ASSERT_TRUE(dialog.Create());
  edit->SetErrorProvider(marker);
  HWND m = marker->HWindow;

  ui::Type(edit->HWindow, u"1");
  EXPECT_FALSE(IsWindowVisible(m));
  ui::Type(edit->HWindow, u"2");  // "12"
  EXPECT_TRUE(IsWindowVisible(m));
  EXPECT_EQ(marker->title, u"Invalid Value");
  EXPECT_EQ(marker->message, u"Value must be in range 1 to 10.");
  ui::Char(u'\b');
  EXPECT_EQ(edit->GetWindowText(), u"1");
  EXPECT_FALSE(IsWindowVisible(m));
  EXPECT_TRUE(marker->title.empty());
  ui::Type(edit->HWindow, u"a");  // "1a": not an integer
  EXPECT_TRUE(IsWindowVisible(m));
  EXPECT_TRUE(sw::test::MessageBoxLog().empty());
  dialog.Destroy(IDCANCEL);
}

TEST_F(ValidatingEditTest, ValidInputIsOneWholeInteger) {
  owl::TDialog dialog(nullptr, ColumnDialog());
  auto* edit = new IntEdit(&dialog, 1, 10);
  ASSERT_TRUE(dialog.Create());
  struct {
    const char16_t* text;
    bool valid;
  } cases[] = {{u"1", true},    {u"12", true},  {u" -3", true}, {u"+7", true}, {u"1a", false},
               {u"", false},    {u"+", false},  {u"1 ", false}, {u"a1", false}};
  for (const auto& c : cases) {
    edit->SetWindowText(c.text);
    EXPECT_EQ(edit->IsValidInput(), c.valid) << edit->GetWindowText().size();
  }
  dialog.Destroy(IDCANCEL);
}

TEST_F(ValidatingEditTest, SetErrorProviderSwapsTheValidatorKeepingTheRange) {
  owl::TDialog dialog(nullptr, ColumnDialog());
  auto* edit = new IntEdit(&dialog, 2, 40);
  ErrorProvider* marker = ErrorProvider::ErrorProviderFromResource(&dialog);
  ASSERT_TRUE(dialog.Create());
  edit->SetErrorProvider(marker);
  auto* withMarker = dynamic_cast<QorControls::LongRangeValidatorErrProv*>(edit->GetValidator());
  ASSERT_NE(withMarker, nullptr);
  EXPECT_EQ(withMarker->Provider(), marker);
  EXPECT_EQ(withMarker->GetMin(), 2);
  EXPECT_EQ(withMarker->GetMax(), 40);
  edit->SetErrorProvider(nullptr);
  owl::TValidator* plain = edit->GetValidator();
  EXPECT_EQ(dynamic_cast<QorControls::LongRangeValidatorErrProv*>(plain), nullptr);
  auto* range = dynamic_cast<QorControls::QorRangeValidator*>(plain);
  ASSERT_NE(range, nullptr);
  EXPECT_EQ(range->GetMin(), 2);
  EXPECT_EQ(range->GetMax(), 40);
  dialog.Destroy(IDCANCEL);
}

// Without a provider nothing shows while typing; OK brings the validator's message box and the
// dialog stays open until the value is in range.
TEST_F(ValidatingEditTest, WithoutProviderOkAsksTheValidator) {
  owl::TDialog dialog(nullptr, ColumnDialog());
  auto* edit = new IntEdit(&dialog, 1, 10);
  bool stayedOpen = false;
  sw::test::OnModal(4711, [&](HWND d) {
    ui::Type(edit->HWindow, u"12");
    EXPECT_TRUE(sw::test::MessageBoxLog().empty());
    sw::test::AnswerMessageBox(IDOK);
    ui::Click(GetDlgItem(d, IDOK));
    stayedOpen = IsWindow(d) != FALSE;
    SetWindowTextW(edit->HWindow, u"5");
    ui::Click(GetDlgItem(d, IDOK));
  });
  EXPECT_EQ(dialog.Execute(), IDOK);
  EXPECT_TRUE(stayedOpen);
  ASSERT_EQ(sw::test::MessageBoxLog().size(), 1u);
  EXPECT_EQ(sw::test::MessageBoxLog()[0].text, u"Value is not in the range 1 to 10.");
  EXPECT_EQ(sw::test::MessageBoxLog()[0].caption, u"Invalid value");
  EXPECT_EQ(sw::test::PendingScripts(), 0u);
}

// With a provider OK keeps the dialog open and shows the marker instead of a message box.
TEST_F(ValidatingEditTest, WithProviderOkShowsTheMarker) {
  owl::TDialog dialog(nullptr, ColumnDialog());
  auto* edit = new IntEdit(&dialog, 1, 10);
  ErrorProvider* marker = ErrorProvider::ErrorProviderFromResource(&dialog);
  ASSERT_TRUE(dialog.Create());
  edit->SetErrorProvider(marker);
  edit->SetWindowText(u"0");
  EXPECT_FALSE(IsWindowVisible(marker->HWindow));
  ui::Click(GetDlgItem(dialog.HWindow, IDOK));
  EXPECT_TRUE(IsWindow(dialog.HWindow));
  EXPECT_TRUE(IsWindowVisible(marker->HWindow));
  EXPECT_TRUE(sw::test::MessageBoxLog().empty());
  dialog.Destroy(IDCANCEL);
}

}  // namespace
