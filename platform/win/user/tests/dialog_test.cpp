// Dialogs from templates under the scripted driver, the dialog manager's keys, message boxes and
// the template reader.
#include "platform/win/user/dialog.h"

#include <gtest/gtest.h>

#include <new>

#include "platform/rc/rc_binary.h"
#include "platform/win/user/desktop.h"
#include "platform/win/user/modal_script.h"
#include "platform/win/user/tests/test_window.h"
#include "platform/win/user/ui_test.h"

namespace {

constexpr int kEdit = 1006;
constexpr int kCombo = 1001;
constexpr int kCheck = 1069;

// A small settings dialog, transcribed as a resource script would give it:
//   DIALOGEX 0, 0, 180, 80  STYLE DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION
//   FONT 8, "MS Shell Dlg"
//   EDITTEXT 1006, 7, 7, 50, 14, ES_AUTOHSCROLL | ES_NUMBER
//   COMBOBOX 1001, 7, 26, 80, 60, CBS_DROPDOWNLIST | WS_TABSTOP
//   AUTOCHECKBOX "&Catheter", 1069, 7, 44, 60, 10
//   DEFPUSHBUTTON "OK", IDOK, 70, 60, 50, 14
//   PUSHBUTTON "Cancel", IDCANCEL, 124, 60, 50, 14
sw::DialogTemplate SettingsTemplate() {
  sw::DialogTemplate t;
  t.style = DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION;
  t.cx = 180;
  t.cy = 80;
  t.title = u"Settings";
  t.pointSize = 8;
  t.typeface = u"MS Shell Dlg";
  auto item = [](DWORD style, short x, short y, short cx, short cy, DWORD id, WORD cls,
                 std::u16string text) {
    sw::DialogItemTemplate it;
    it.style = style | WS_CHILD | WS_VISIBLE;
    it.x = x;
    it.y = y;
    it.cx = cx;
    it.cy = cy;
    it.id = id;
    it.windowClass.isOrdinal = true;
    it.windowClass.ordinal = cls;
    it.title.text = std::move(text);
    return it;
  };
  t.items = {
      item(ES_AUTOHSCROLL | ES_NUMBER | WS_BORDER | WS_TABSTOP, 7, 7, 50, 14, kEdit, 0x81, u""),
      item(CBS_DROPDOWNLIST | WS_TABSTOP, 7, 26, 80, 60, kCombo, 0x85, u""),
      item(BS_AUTOCHECKBOX | WS_TABSTOP, 7, 44, 60, 10, kCheck, 0x80, u"&Catheter"),
      item(BS_DEFPUSHBUTTON | WS_TABSTOP, 70, 60, 50, 14, IDOK, 0x80, u"OK"),
      item(BS_PUSHBUTTON | WS_TABSTOP, 124, 60, 50, 14, IDCANCEL, 0x80, u"Cancel")};
  return t;
}

// What the dialog procedure saw.
struct Seen {
  std::vector<std::pair<int, int>> commands;  // (id, code)
  bool init = false;
  bool ask_on_ok = false;
  int answer = 0;
};
Seen* g_seen = nullptr;

INT_PTR CALLBACK SettingsProc(HWND dlg, UINT msg, WPARAM wp, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG:
      g_seen->init = true;
      SendDlgItemMessageW(dlg, kCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Volume"));
      SendDlgItemMessageW(dlg, kCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Pressure"));
      SendDlgItemMessageW(dlg, kCombo, CB_SETCURSEL, 0, 0);
      return TRUE;
    case WM_COMMAND:
      g_seen->commands.emplace_back(LOWORD(wp), HIWORD(wp));
      if (LOWORD(wp) == IDOK) {
        if (g_seen->ask_on_ok)
          g_seen->answer =
              MessageBoxW(dlg, u"Keep the settings?", u"Settings", MB_YESNO | MB_ICONQUESTION);
        EndDialog(dlg, IDOK);
      } else if (LOWORD(wp) == IDCANCEL) {
        EndDialog(dlg, IDCANCEL);
      }
      return TRUE;
  }
  return FALSE;
}

class Dialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    sw::ResetDesktop();
    testwin::Register();
    g_seen = &seen;
    owner = testwin::CreateTop();
  }
  void TearDown() override {
    g_seen = nullptr;
    sw::ResetDesktop();
  }
  int Count(int id, int code) const {
    return static_cast<int>(
        std::count(seen.commands.begin(), seen.commands.end(), std::make_pair(id, code)));
  }
  Seen seen;
  HWND owner = nullptr;
};

TEST_F(Dialogs, ScriptedDriverTypesSelectsAndConfirms) {
  seen.ask_on_ok = true;
  sw::test::AnswerMessageBox(IDYES);
  bool owner_disabled_while_open = false;
  sw::test::OnModal(134, [&](HWND dlg) {
    owner_disabled_while_open = !IsWindowEnabled(owner);
    // Programmatic selection: no notification.
    SendDlgItemMessageW(dlg, kCombo, CB_SETCURSEL, 1, 0);
    EXPECT_EQ(Count(kCombo, CBN_SELCHANGE), 0);
    ui::Type(GetDlgItem(dlg, kEdit), u"12");
    ui::Select(GetDlgItem(dlg, kCombo), 0);
    ui::Click(GetDlgItem(dlg, IDOK));
  });
  INT_PTR r = sw::DialogBoxFromTemplate(nullptr, SettingsTemplate(), owner, SettingsProc, 0, 134);
  EXPECT_EQ(r, IDOK);
  EXPECT_TRUE(seen.init);
  EXPECT_TRUE(owner_disabled_while_open);
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_EQ(Count(kEdit, EN_CHANGE), 2);  // one per typed character
  EXPECT_EQ(Count(kCombo, CBN_SELCHANGE), 1);
  EXPECT_EQ(Count(IDOK, BN_CLICKED), 1);
  EXPECT_EQ(seen.answer, IDYES);
  ASSERT_EQ(sw::test::MessageBoxLog().size(), 1u);
  EXPECT_EQ(sw::test::MessageBoxLog()[0].text, u"Keep the settings?");
  EXPECT_EQ(sw::test::MessageBoxLog()[0].flags, MB_YESNO | MB_ICONQUESTION);
  ASSERT_EQ(sw::test::ModalLog().size(), 1u);
  EXPECT_EQ(sw::test::ModalLog()[0].template_id, 134);
  EXPECT_EQ(sw::test::ModalLog()[0].result, IDOK);
  EXPECT_EQ(sw::test::PendingScripts(), 0u);
}

TEST_F(Dialogs, EditValueIsReadBackAndNumberStyleRefusesLetters) {
  std::u16string text;
  sw::test::OnModal([&](HWND dlg) {
    ui::Type(GetDlgItem(dlg, kEdit), u"4a2");
    WCHAR buf[16];
    GetDlgItemTextW(dlg, kEdit, buf, 16);
    text = buf;
    ui::Key(VK_ESCAPE);
  });
  EXPECT_EQ(sw::DialogBoxFromTemplate(nullptr, SettingsTemplate(), owner, SettingsProc, 0),
            IDCANCEL);
  EXPECT_EQ(text, u"42");
}

// The template's combo (26 to 86 in dialog units) reaches over the check box (44 to 54): closed,
// the drop-down list's window is its selection field alone, so a click on the check box ticks it.
// A click on the field opens the list, which then reaches down over the check box and takes the
// next click: over the check box it chooses the item there and closes, the box left as it was; a
// click on the field of the open list closes it unchosen.
TEST_F(Dialogs, AClosedDropDownListIsItsFieldAndTheOpenListTakesTheClicks) {
  struct Seen2 {
    int fieldHeight = 0, closedHeight = 0, openHeight = 0, templateHeight = 0;
    int itemUnderTheBox = -1;
    bool ticked = false, dropped = false, stillTicked = false, closedAfterItem = false;
    bool closedFromField = false;
    LRESULT chosen = -1;
  } r;
  sw::test::OnModal([&](HWND dlg) {
    HWND combo = GetDlgItem(dlg, kCombo);
    HWND check = GetDlgItem(dlg, kCheck);
    RECT units{0, 0, 0, 60};
    MapDialogRect(dlg, &units);
    r.templateHeight = units.bottom;
    r.fieldHeight =
        static_cast<int>(SendMessageW(combo, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0)) +
        2 * GetSystemMetrics(SM_CYEDGE);
    RECT rect, box;
    GetWindowRect(combo, &rect);
    GetWindowRect(check, &box);
    r.closedHeight = rect.bottom - rect.top;
    const int item = static_cast<int>(SendMessageW(combo, CB_GETITEMHEIGHT, 0, 0));
    r.itemUnderTheBox = ((box.top + box.bottom) / 2 - rect.top - r.fieldHeight - 1) / item;
    ui::Click(check);
    r.ticked = IsDlgButtonChecked(dlg, kCheck) == BST_CHECKED;
    ui::Click(combo);
    r.dropped = SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0) != FALSE;
    GetWindowRect(combo, &rect);
    r.openHeight = rect.bottom - rect.top;
    ui::Click(check);  // over the open list
    r.closedAfterItem = SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0) == FALSE;
    r.chosen = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    r.stillTicked = IsDlgButtonChecked(dlg, kCheck) == BST_CHECKED;
    ui::Click(combo);
    ui::Click(combo, POINT{10, r.fieldHeight / 2});
    r.closedFromField = SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0) == FALSE;
    ui::Key(VK_ESCAPE);
  });
  EXPECT_EQ(sw::DialogBoxFromTemplate(nullptr, SettingsTemplate(), owner, SettingsProc, 0),
            IDCANCEL);
  EXPECT_GT(r.fieldHeight, 0);
  EXPECT_EQ(r.closedHeight, r.fieldHeight);
  EXPECT_TRUE(r.ticked);
  EXPECT_EQ(Count(kCheck, BN_CLICKED), 1);
  EXPECT_TRUE(r.dropped);
  EXPECT_EQ(r.openHeight, r.templateHeight);
  ASSERT_EQ(r.itemUnderTheBox, 1);  // the template's geometry: the second of the two items
  EXPECT_TRUE(r.closedAfterItem);
  EXPECT_EQ(r.chosen, 1);
  EXPECT_TRUE(r.stillTicked);
  EXPECT_TRUE(r.closedFromField);
  EXPECT_EQ(Count(kCombo, CBN_SELENDOK), 1);
  EXPECT_EQ(Count(kCombo, CBN_SELENDCANCEL), 1);
  EXPECT_EQ(Count(kCombo, CBN_SELCHANGE), 1);
  EXPECT_EQ(Count(kCombo, CBN_DROPDOWN), 2);
  EXPECT_EQ(Count(kCombo, CBN_CLOSEUP), 2);
}

// A page on a shown window (a child dialog, as the workflow's pages are) with a label beneath the
// combo's list: a choice opens the list over the label and closes it again, and what the closing
// list uncovers is painted again: the label's text is back in the page's picture.
TEST_F(Dialogs, WhatAClosingListUncoversIsPaintedAgain) {
  sw::DialogTemplate t = SettingsTemplate();
  t.style = DS_SETFONT | DS_CONTROL | WS_CHILD | WS_VISIBLE;
  ShowWindow(owner, SW_SHOW);
  sw::DialogItemTemplate label;
  label.style = SS_LEFT | WS_CHILD | WS_VISIBLE;
  label.x = 7;
  label.y = 70;
  label.cx = 60;
  label.cy = 10;
  label.id = 1070;
  label.windowClass.isOrdinal = true;
  label.windowClass.ordinal = 0x82;
  label.title.text = u"Beneath";
  t.items.push_back(label);
  HWND dlg = sw::CreateDialogFromTemplate(nullptr, t, owner, SettingsProc, 0);
  ASSERT_TRUE(dlg);
  const auto ink = [dlg] {
    RECT r, d;
    GetWindowRect(GetDlgItem(dlg, 1070), &r);
    GetWindowRect(dlg, &d);
    const gdi::Surface picture = sw::RenderWindow(dlg);
    int dark = 0;
    for (int y = r.top - d.top; y < r.bottom - d.top; ++y)
      for (int x = r.left - d.left; x < r.right - d.left; ++x)
        dark += GetGValue(picture.ColorAt(x, y)) < 100 ? 1 : 0;  // the label's text
    return dark;
  };
  const int before = ink();
  EXPECT_GT(before, 20);
  ui::Select(GetDlgItem(dlg, kCombo), 1);
  EXPECT_EQ(ink(), before);
  DestroyWindow(dlg);
}

TEST_F(Dialogs, EnterPressesTheDefaultButtonAndTabMovesFocus) {
  std::vector<int> focus_ids;
  sw::test::OnModal([&](HWND) {
    focus_ids.push_back(GetDlgCtrlID(GetFocus()));  // the first tab stop after WM_INITDIALOG
    ui::Key(VK_TAB);
    focus_ids.push_back(GetDlgCtrlID(GetFocus()));
    ui::SetModifiers(true, false);
    ui::Key(VK_TAB);
    ui::SetModifiers(false, false);
    focus_ids.push_back(GetDlgCtrlID(GetFocus()));
    ui::Key(VK_RETURN);
  });
  EXPECT_EQ(sw::DialogBoxFromTemplate(nullptr, SettingsTemplate(), owner, SettingsProc, 0), IDOK);
  EXPECT_EQ(focus_ids, (std::vector<int>{kEdit, kCombo, kEdit}));
}

TEST_F(Dialogs, ModalDialogWithoutDriverFailsLoudly) {
  EXPECT_THROW(sw::DialogBoxFromTemplate(nullptr, SettingsTemplate(), owner, SettingsProc, 0, 7),
               sw::test::UnexpectedModal);
  EXPECT_TRUE(IsWindowEnabled(owner));
}

TEST_F(Dialogs, DriverThatLeavesTheDialogOpenFails) {
  HWND seen_dlg = nullptr;
  sw::test::OnModal([&](HWND dlg) { seen_dlg = dlg; });
  EXPECT_THROW(sw::DialogBoxFromTemplate(nullptr, SettingsTemplate(), owner, SettingsProc, 0),
               sw::test::UnexpectedModal);
  EXPECT_FALSE(IsWindow(seen_dlg));
  EXPECT_TRUE(IsWindowEnabled(owner));
}

TEST_F(Dialogs, MessageBoxWithoutAnswerFailsLoudly) {
  EXPECT_THROW(MessageBoxW(owner, u"Lost", u"ECG", MB_OK | MB_ICONEXCLAMATION),
               sw::test::UnexpectedModal);
}

TEST_F(Dialogs, UnansweredMessageBoxNamesItsTextInUtf8) {
  // A character outside the basic plane is one 4-byte sequence, not two 3-byte halves.
  try {
    MessageBoxW(owner, u"Lost \U0001F600", u"\u00B5V", MB_OK);
    ADD_FAILURE() << "the message box was answered";
  } catch (const sw::test::UnexpectedModal& e) {
    EXPECT_EQ(std::string(e.what()),
              "message box with no scripted answer: '\xC2\xB5V': 'Lost \xF0\x9F\x98\x80'");
  }
}

// A dialog that only tells: two lines of text, an icon, and the buttons given (id, label).
sw::DialogTemplate NoticeTemplate(std::vector<std::pair<DWORD, std::u16string>> buttons) {
  sw::DialogTemplate t;
  t.style = DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION;
  t.cx = 200;
  t.cy = 60;
  t.title = u"Notice";
  t.pointSize = 8;
  t.typeface = u"MS Shell Dlg";
  auto item = [](DWORD style, short x, short y, DWORD id, WORD cls, std::u16string text) {
    sw::DialogItemTemplate it;
    it.style = style | WS_CHILD | WS_VISIBLE;
    it.x = x;
    it.y = y;
    it.cx = 60;
    it.cy = 12;
    it.id = id;
    it.windowClass.isOrdinal = true;
    it.windowClass.ordinal = cls;
    it.title.text = std::move(text);
    return it;
  };
  t.items = {item(SS_ICON, 4, 4, 1001, 0x82, u""), item(SS_LEFT, 30, 4, 0xFFFF, 0x82, u"Line one."),
             item(SS_LEFT, 30, 18, 0xFFFF, 0x82, u"Line two.")};
  short x = 30;
  for (auto& [id, label] : buttons) {
    t.items.push_back(item(BS_PUSHBUTTON | WS_TABSTOP, x, 40, id, 0x80, label));
    x += 64;
  }
  return t;
}

INT_PTR CALLBACK NoticeProc(HWND dlg, UINT msg, WPARAM wp, LPARAM) {
  if (msg == WM_COMMAND) EndDialog(dlg, LOWORD(wp));
  return msg == WM_INITDIALOG ? TRUE : FALSE;
}

// With message dialogs answered as boxes, a dialog that only tells takes the next message box
// answer (its texts logged as the box's text): the button of the answer's id, or its only
// button; unanswered it fails naming its caption and text. A dialog with anything to type or
// choose is not one, and without the option none is.
TEST_F(Dialogs, AMessageDialogIsAnsweredAsAMessageBox) {
  const auto single = NoticeTemplate({{IDCANCEL, u"OK"}});
  try {
    sw::DialogBoxFromTemplate(nullptr, single, owner, NoticeProc, 0, 9);
    ADD_FAILURE() << "answered without the option";
  } catch (const sw::test::UnexpectedModal& e) {
    EXPECT_EQ(std::string(e.what()), "modal dialog 9 'Notice' with no scripted driver");
  }
  sw::test::AnswerMessageDialogsAsBoxes(true);
  try {
    sw::DialogBoxFromTemplate(nullptr, single, owner, NoticeProc, 0, 9);
    ADD_FAILURE() << "answered without an answer";
  } catch (const sw::test::UnexpectedModal& e) {
    EXPECT_EQ(std::string(e.what()),
              "message box with no scripted answer: 'Notice': 'Line one. Line two.'");
  }
  // Its only button, whatever the answer; of two, the answer's.
  sw::test::AnswerMessageBox(IDOK);
  EXPECT_EQ(sw::DialogBoxFromTemplate(nullptr, single, owner, NoticeProc, 0, 9), IDCANCEL);
  ASSERT_EQ(sw::test::MessageBoxLog().size(), 1u);
  EXPECT_EQ(sw::test::MessageBoxLog().back().text, u"Line one. Line two.");
  EXPECT_EQ(sw::test::MessageBoxLog().back().caption, u"Notice");
  const auto two = NoticeTemplate({{IDYES, u"Yes"}, {IDNO, u"No"}});
  sw::test::AnswerMessageBox(IDNO);
  EXPECT_EQ(sw::DialogBoxFromTemplate(nullptr, two, owner, NoticeProc, 0, 9), IDNO);
  sw::test::AnswerMessageBox(IDOK);
  EXPECT_THROW(sw::DialogBoxFromTemplate(nullptr, two, owner, NoticeProc, 0, 9),
               sw::test::UnexpectedModal);
  // A driver registered for its template id comes first.
  sw::test::OnModal(9, [](HWND dlg) { SendMessageW(dlg, WM_COMMAND, IDYES, 0); });
  EXPECT_EQ(sw::DialogBoxFromTemplate(nullptr, two, owner, NoticeProc, 0, 9), IDYES);
  // A dialog to fill in is no message: the answer stays queued for a box.
  sw::test::ResetScripts();
  sw::test::AnswerMessageDialogsAsBoxes(true);
  sw::test::AnswerMessageBox(IDOK);
  EXPECT_THROW(sw::DialogBoxFromTemplate(nullptr, SettingsTemplate(), owner, SettingsProc, 0, 7),
               sw::test::UnexpectedModal);
  EXPECT_EQ(sw::test::PendingMessageBoxAnswers(), 1u);
  sw::test::ResetScripts();
}

struct DluCase {
  const char* name;
  UINT dpi;
  RECT expected;  // the edit control 7, 7, 50, 14 in pixels
};

class DialogUnits : public Dialogs, public ::testing::WithParamInterface<DluCase> {};

TEST_P(DialogUnits, MapToPixelsAtTheMonitorDpi) {
  const DluCase& c = GetParam();
  HMONITOR m = sw::Monitors().front();
  if (c.dpi != 96) {
    // Place the owner on a second monitor with the DPI under test.
    sw::AddMonitor({{1920, 0, 3840, 1080}, {1920, 0, 3840, 1040}, c.dpi, c.dpi});
    MoveWindow(owner, 2000, 100, 300, 200, FALSE);
    m = MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST);
  }
  (void)m;
  HWND dlg = sw::CreateDialogFromTemplate(nullptr, SettingsTemplate(), owner, SettingsProc, 0);
  ASSERT_TRUE(dlg);
  HWND edit = GetDlgItem(dlg, kEdit);
  RECT r;
  GetWindowRect(edit, &r);
  POINT o{0, 0};
  ClientToScreen(dlg, &o);
  EXPECT_EQ(r.left - o.x, c.expected.left);
  EXPECT_EQ(r.top - o.y, c.expected.top);
  EXPECT_EQ(r.right - r.left, c.expected.right);
  EXPECT_EQ(r.bottom - r.top, c.expected.bottom);
  RECT dlu{7, 7, 57, 21};
  MapDialogRect(dlg, &dlu);
  EXPECT_EQ(dlu.left, c.expected.left);
  EXPECT_EQ(dlu.top, c.expected.top);
  DestroyWindow(dlg);
}

// x = dlu * bx / 4, y = dlu * by / 8, rounded half up. The base units are the 8-point dialog
// face's (the Tahoma-metric face): at 96 DPI (em 11) its 52 letters take 309 pixels, bx =
// (309 / 26 + 1) / 2 = 6, and its cell is 11 + 2 = 13; at 144 DPI (em 16) 463 pixels, bx =
// (17 + 1) / 2 = 9, and the cell 16 + 3 = 19.
INSTANTIATE_TEST_SUITE_P(
    Dpi, DialogUnits,
    ::testing::Values(DluCase{"Dpi96", 96, {11, 11, 75, 23}},      // 10.5, 11.375, 75, 22.75
                      DluCase{"Dpi144", 144, {16, 17, 113, 33}}),  // 15.75, 16.6, 112.5, 33.25
    [](const auto& info) { return std::string(info.param.name); });

// The binary form (as the resource compiler writes it) read back by the indirect creation call:
// classes by atom, texts, ids and the dialog font all arrive.
TEST_F(Dialogs, IndirectCreationFromBinaryTemplateBuildsEveryControl) {
  auto bytes = rc::EncodeDialog(SettingsTemplate());
  HWND dlg = CreateDialogIndirectParamW(nullptr, bytes.data(), nullptr, nullptr, 0);
  ASSERT_TRUE(dlg);
  WCHAR text[64] = {};
  GetWindowTextW(dlg, text, 64);
  EXPECT_EQ(std::u16string(text), u"Settings");
  struct Expect {
    int id;
    const char16_t* cls;
    const char16_t* text;
  };
  for (const Expect& e :
       {Expect{kEdit, u"Edit", u""}, Expect{kCombo, u"ComboBox", u""},
        Expect{kCheck, u"Button", u"&Catheter"}, Expect{IDCANCEL, u"Button", u"Cancel"}}) {
    HWND item = GetDlgItem(dlg, e.id);
    ASSERT_TRUE(item) << e.id;
    WCHAR cls[32] = {};
    GetClassNameW(item, cls, 32);
    EXPECT_EQ(std::u16string(cls), e.cls) << e.id;
    GetWindowTextW(item, text, 64);
    EXPECT_EQ(std::u16string(text), e.text) << e.id;
  }
  EXPECT_TRUE(SendMessageW(dlg, WM_GETFONT, 0, 0));
  DestroyWindow(dlg);
}

}  // namespace

namespace {
// Where the failure-throwing dialog procedure below throws, and what it saw.
struct Throwing {
  bool atInit = false;
  HWND dialog = nullptr;
  bool gone = false;
  int afterGone = 0;
  int destroyed = 0;
};
Throwing* g_throwing = nullptr;

INT_PTR CALLBACK ThrowingProc(HWND dlg, UINT msg, WPARAM, LPARAM) {
  if (g_throwing->gone) ++g_throwing->afterGone;
  if (msg == WM_SETFONT) g_throwing->dialog = dlg;
  if (msg == WM_NCDESTROY) ++g_throwing->destroyed;
  if (msg == WM_INITDIALOG && g_throwing->atInit) throw std::bad_alloc();
  return FALSE;
}
}  // namespace

// Memory refused while a dialog is filled (a control's creation, the dialog's WM_INITDIALOG),
// modeless or modal: the failure goes on to the caller with the half-made dialog destroyed, its
// procedure told while it still lives and never after, and its owner left without it.
TEST_F(Dialogs, AFailureThrownWhileADialogIsMadeLeavesNoDialog) {
  for (const bool modal : {false, true}) {
    for (const bool atInit : {false, true}) {
      SCOPED_TRACE(std::string(modal ? "modal, " : "modeless, ") +
                   (atInit ? "WM_INITDIALOG" : "a control's WM_CREATE"));
      Throwing throwing;
      throwing.atInit = atInit;
      g_throwing = &throwing;
      sw::DialogTemplate t = SettingsTemplate();
      sw::DialogItemTemplate custom;
      custom.style = WS_CHILD | WS_VISIBLE;
      custom.cx = custom.cy = 10;
      custom.id = 1080;
      custom.windowClass.text = u"TestWnd";
      t.items.insert(t.items.begin() + 2, custom);
      testwin::SetHook([&](HWND hwnd, UINT msg, WPARAM, LPARAM, LRESULT*) -> bool {
        if (!atInit && msg == WM_CREATE && GetDlgCtrlID(hwnd) == 1080) throw std::bad_alloc();
        return false;
      });
      if (modal)
        EXPECT_THROW(sw::DialogBoxFromTemplate(nullptr, t, owner, ThrowingProc, 0, 135),
                     std::bad_alloc);
      else
        EXPECT_THROW(sw::CreateDialogFromTemplate(nullptr, t, owner, ThrowingProc, 0),
                     std::bad_alloc);
      throwing.gone = true;
      testwin::SetHook(nullptr);
      ASSERT_NE(throwing.dialog, nullptr);
      EXPECT_FALSE(IsWindow(throwing.dialog));
      EXPECT_EQ(throwing.destroyed, 1);
      // A dialog made afterwards works, and the owner goes without telling the failed one.
      HWND again =
          sw::CreateDialogFromTemplate(nullptr, SettingsTemplate(), owner, SettingsProc, 0);
      EXPECT_TRUE(IsWindow(again));
      EXPECT_TRUE(IsWindowEnabled(owner));
      DestroyWindow(again);
      EXPECT_EQ(throwing.afterGone, 0);
      g_throwing = nullptr;
    }
  }
}
