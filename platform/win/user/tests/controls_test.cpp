// Built-in controls: the notifications they send and their item logic; menus, popup menus and
// accelerators; simulated input.
#include <gtest/gtest.h>

#include "platform/win/user/desktop.h"
#include "platform/win/user/modal_script.h"
#include "platform/win/user/tests/test_window.h"
#include "platform/win/user/ui_test.h"

namespace {

// Checks the built-in controls, menus, accelerators, hooks and pointer routing by what reaches
// their parent window. SetUp starts from a fresh desktop, creates the parent and installs a hook
// that logs WM_COMMAND as pairs in the commands field; Make adds a control and Codes picks out the
// codes of one id. Input comes from the ui helpers or from plain messages. A test that installs
// its own hook replaces the logging one, and must log commands itself if it needs them.
class Controls : public ::testing::Test {
 protected:
  void SetUp() override {
    sw::ResetDesktop();
    testwin::Register();
    parent = testwin::CreateTop(WS_OVERLAPPEDWINDOW | WS_VISIBLE, {0, 0, 400, 300});
    // Returns false even for logged commands, so the hook only listens and the parent handles them
    // as usual.
    testwin::SetHook([this](HWND h, UINT m, WPARAM w, LPARAM, LRESULT*) {
      if (h == parent && m == WM_COMMAND) commands.emplace_back(LOWORD(w), HIWORD(w));
      return false;
    });
  }
  void TearDown() override { sw::ResetDesktop(); }
  HWND Make(const char16_t* cls, DWORD style, int id, RECT r = {10, 10, 110, 40},
            const char16_t* text = u"") {
    return CreateWindowExW(0, cls, text, style | WS_CHILD | WS_VISIBLE, r.left, r.top,
                           r.right - r.left, r.bottom - r.top, parent,
                           reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(id)), nullptr,
                           nullptr);
  }
  // Keeps arrival order, which lets tests compare whole sequences and not just which codes
  // occurred.
  std::vector<int> Codes(int id) const {
    std::vector<int> out;
    for (auto& [i, c] : commands)
      if (i == id) out.push_back(c);
    return out;
  }
  HWND parent = nullptr;
  // Pairs of the low word (id) and high word (notification code) of each WM_COMMAND. Tests clear
  // it after their preparation so that only the step under test is counted.
  std::vector<std::pair<int, int>> commands;
};

TEST_F(Controls, EditNotifiesChangeAlsoOnSetText) {
  HWND e = Make(u"Edit", ES_AUTOHSCROLL, 5);
  commands.clear();
  SetWindowTextW(e, u"abc");
  // EN_UPDATE comes before EN_CHANGE, and one text change sends each of them once.
  EXPECT_EQ(Codes(5), (std::vector<int>{EN_UPDATE, EN_CHANGE}));
}

TEST_F(Controls, EditLimitSelectionAndReplace) {
  HWND e = Make(u"Edit", 0, 5);
  SendMessageW(e, EM_LIMITTEXT, 4, 0);
  ui::Type(e, u"abcdef");
  WCHAR buf[16];
  GetWindowTextW(e, buf, 16);
  EXPECT_EQ(std::u16string(buf), u"abcd");
  auto codes = Codes(5);
  // Four of the six characters fit; "e" and "f" are refused with one EN_MAXTEXT each.
  EXPECT_EQ(std::count(codes.begin(), codes.end(), EN_MAXTEXT), 2);
  // The end is exclusive: 1 to 3 covers the characters at 1 and 2.
  SendMessageW(e, EM_SETSEL, 1, 3);  // "bc"
  DWORD a = 0, b = 0;
  SendMessageW(e, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
  EXPECT_EQ(a, 1u);
  EXPECT_EQ(b, 3u);
  commands.clear();
  // "abcd" with "bc" replaced becomes "aXd", and the caret ends up behind the X, where the
  // backspace below needs it.
  SendMessageW(e, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(u"X"));
  GetWindowTextW(e, buf, 16);
  EXPECT_EQ(std::u16string(buf), u"aXd");
  EXPECT_EQ(Codes(5), (std::vector<int>{EN_UPDATE, EN_CHANGE}));
  // The call names no window, so it relies on the edit still having the focus from the typing
  // above.
  ui::Char(8);  // backspace removes the X
  GetWindowTextW(e, buf, 16);
  EXPECT_EQ(std::u16string(buf), u"ad");
}

TEST_F(Controls, EditReportsLosingTheFocus) {
  HWND e = Make(u"Edit", 0, 5);
  HWND other = Make(u"Edit", 0, 6, {10, 50, 110, 80});
  SetFocus(e);
  // Dropped here so that the EN_SETFOCUS of the first edit does not count.
  commands.clear();
  SetFocus(other);
  EXPECT_EQ(Codes(5), (std::vector<int>{EN_KILLFOCUS}));
  EXPECT_EQ(Codes(6), (std::vector<int>{EN_SETFOCUS}));
}

TEST_F(Controls, AutoCheckBoxTogglesOnClickButNotOnSetCheck) {
  HWND c = Make(u"Button", BS_AUTOCHECKBOX, 9);
  SendMessageW(c, BM_SETCHECK, BST_CHECKED, 0);
  EXPECT_TRUE(Codes(9).empty());
  // The box was checked by message, so the automatic toggle of the click unchecks it.
  ui::Click(c);
  EXPECT_EQ(SendMessageW(c, BM_GETCHECK, 0, 0), static_cast<LRESULT>(BST_UNCHECKED));
  EXPECT_EQ(Codes(9), (std::vector<int>{BN_CLICKED}));
  // Released outside the button: no click.
  ui::MouseDown(c, POINT{5, 5});
  // The button is 100 pixels wide, so x = 500 is far outside. The release ends the capture but
  // adds no second BN_CLICKED.
  ui::MouseUp(c, POINT{500, 5});
  EXPECT_EQ(Codes(9).size(), 1u);
  EXPECT_EQ(GetCapture(), nullptr);
}

// WS_GROUP marks the first button of a group: a and b form one, and c opens the next. Clicking b
// therefore clears a but leaves c checked.
TEST_F(Controls, AutoRadioButtonsUncheckTheirGroup) {
  HWND a = Make(u"Button", BS_AUTORADIOBUTTON | WS_GROUP, 1, {10, 10, 100, 30});
  HWND b = Make(u"Button", BS_AUTORADIOBUTTON, 2, {10, 40, 100, 60});
  HWND c = Make(u"Button", BS_AUTORADIOBUTTON | WS_GROUP, 3, {10, 70, 100, 90});  // next group
  SendMessageW(a, BM_SETCHECK, BST_CHECKED, 0);
  SendMessageW(c, BM_SETCHECK, BST_CHECKED, 0);
  ui::Click(b);
  EXPECT_EQ(SendMessageW(a, BM_GETCHECK, 0, 0), static_cast<LRESULT>(BST_UNCHECKED));
  EXPECT_EQ(SendMessageW(b, BM_GETCHECK, 0, 0), static_cast<LRESULT>(BST_CHECKED));
  EXPECT_EQ(SendMessageW(c, BM_GETCHECK, 0, 0), static_cast<LRESULT>(BST_CHECKED));
}

TEST_F(Controls, SortedComboInsertsCaseInsensitively) {
  HWND cb = Make(u"ComboBox", CBS_DROPDOWNLIST | CBS_SORT, 4, {10, 10, 110, 200});
  // The mixed case matters: by plain character codes "Flow" and "Pressure" would come before
  // "ecg".
  for (const char16_t* s : {u"volume", u"Pressure", u"ecg", u"Flow"})
    SendMessageW(cb, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  std::vector<std::u16string> items;
  for (int i = 0; i < SendMessageW(cb, CB_GETCOUNT, 0, 0); ++i) {
    WCHAR buf[32];
    // CB_GETLBTEXT is given no buffer size, so the buffer must hold the longest item and its
    // terminator.
    SendMessageW(cb, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf));
    items.push_back(buf);
  }
  EXPECT_EQ(items, (std::vector<std::u16string>{u"ecg", u"Flow", u"Pressure", u"volume"}));
}

// One search: it begins after the start index, -1 meaning from the top, and expects an item index
// or CB_ERR.
struct SelectCase {
  const char* name;
  int start;
  const char16_t* text;
  LRESULT expected;
};
class ComboSelectString : public Controls, public ::testing::WithParamInterface<SelectCase> {};

// The items are Alpha 0, beta 1, Alpine 2 and Gamma 3. "AL" after 0 passes beta and finds 2; "alp"
// after 2 passes Gamma, wraps and finds 0.
TEST_P(ComboSelectString, FindsPrefixAfterStartWrapping) {
  const SelectCase& c = GetParam();
  HWND cb = Make(u"ComboBox", CBS_DROPDOWNLIST, 4, {10, 10, 110, 200});
  for (const char16_t* s : {u"Alpha", u"beta", u"Alpine", u"Gamma"})
    SendMessageW(cb, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  // Starts on Gamma, which no case searches for, so a kept selection cannot be mistaken for a
  // found one.
  SendMessageW(cb, CB_SETCURSEL, 3, 0);
  LRESULT r = SendMessageW(cb, CB_SELECTSTRING, static_cast<WPARAM>(c.start),
                           reinterpret_cast<LPARAM>(c.text));
  EXPECT_EQ(r, c.expected);
  // A failed search keeps the selection.
  EXPECT_EQ(SendMessageW(cb, CB_GETCURSEL, 0, 0), c.expected == CB_ERR ? 3 : c.expected);
  EXPECT_TRUE(Codes(4).empty());  // programmatic selection sends nothing
}

INSTANTIATE_TEST_SUITE_P(Cases, ComboSelectString,
                         ::testing::Values(SelectCase{"FromTheTop", -1, u"al", 0},
                                           SelectCase{"AfterTheStartIndex", 0, u"AL", 2},
                                           SelectCase{"WrapsRound", 2, u"alp", 0},
                                           SelectCase{"CaseInsensitive", -1, u"BETA", 1},
                                           SelectCase{"NoMatchKeepsSelection", -1, u"delta",
                                                      CB_ERR}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Controls, ComboItemDataDeleteAndHeights) {
  HWND cb = Make(u"ComboBox", CBS_DROPDOWNLIST, 4, {10, 10, 110, 200});
  for (const char16_t* s : {u"a", u"b", u"c"})
    SendMessageW(cb, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  SendMessageW(cb, CB_SETITEMDATA, 2, 77);
  SendMessageW(cb, CB_SETCURSEL, 2, 0);
  // The result is the number of items left. "c" slides from index 2 to 1 and takes both its data
  // 77 and the selection along.
  EXPECT_EQ(SendMessageW(cb, CB_DELETESTRING, 0, 0), 2);
  EXPECT_EQ(SendMessageW(cb, CB_GETCURSEL, 0, 0), 1);  // the selection follows its item
  EXPECT_EQ(SendMessageW(cb, CB_GETITEMDATA, 1, 0), 77);
  EXPECT_EQ(SendMessageW(cb, CB_GETITEMDATA, 5, 0), CB_ERR);
  // Index -1 means the selection field and 0 the list items; the two heights are kept apart.
  SendMessageW(cb, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), 24);
  SendMessageW(cb, CB_SETITEMHEIGHT, 0, 15);
  EXPECT_EQ(SendMessageW(cb, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0), 24);
  EXPECT_EQ(SendMessageW(cb, CB_GETITEMHEIGHT, 0, 0), 15);
  // CB_ERR here also clears the selection, unlike a failed CB_SELECTSTRING, which keeps it.
  EXPECT_EQ(SendMessageW(cb, CB_SETCURSEL, 9, 0), CB_ERR);
  EXPECT_EQ(SendMessageW(cb, CB_GETCURSEL, 0, 0), CB_ERR);
}

TEST_F(Controls, UserSelectionSendsSelChangeOnlyWhenItChanges) {
  HWND cb = Make(u"ComboBox", CBS_DROPDOWNLIST, 4, {10, 10, 110, 200});
  for (const char16_t* s : {u"a", u"b"})
    SendMessageW(cb, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  commands.clear();
  ui::Select(cb, 1);
  auto codes = Codes(4);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), CBN_SELCHANGE), 1);
  EXPECT_EQ(codes.front(), static_cast<int>(CBN_SETFOCUS));
  commands.clear();
  // Picking the item that is already selected must not report a change.
  ui::Select(cb, 1);
  codes = Codes(4);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), CBN_SELCHANGE), 0);
}

TEST_F(Controls, OwnerDrawnListBoxAsksItsParentToDrawAndNotifiesClicks) {
  std::vector<UINT> drawn;
  // Takes the place of the fixture's hook, so it logs WM_COMMAND itself. WM_DRAWITEM is answered
  // with TRUE and goes no further.
  testwin::SetHook([&](HWND h, UINT m, WPARAM w, LPARAM l, LRESULT* r) {
    if (h != parent) return false;
    if (m == WM_COMMAND) commands.emplace_back(LOWORD(w), HIWORD(w));
    if (m == WM_DRAWITEM) {
      drawn.push_back(reinterpret_cast<DRAWITEMSTRUCT*>(l)->itemID);
      *r = TRUE;
      return true;
    }
    return false;
  });
  HWND lb = Make(u"ListBox", LBS_OWNERDRAWFIXED | LBS_NOTIFY, 8, {10, 10, 110, 60});
  SendMessageW(lb, LB_SETITEMHEIGHT, 0, 20);
  // An owner-drawn list without LBS_HASSTRINGS stores the LPARAM itself as item data, so plain
  // numbers can stand where a string pointer would go.
  for (LPARAM d : {101, 102, 103}) SendMessageW(lb, LB_ADDSTRING, 0, d);
  EXPECT_EQ(SendMessageW(lb, LB_GETITEMDATA, 1, 0), 102);
  sw::PumpUntilIdle();
  EXPECT_EQ(drawn, (std::vector<UINT>{0, 1, 2}));  // 50 px of client, 20 px items
  // Items are 20 pixels tall, so y = 25 falls in item 1, which spans 20 to 40.
  ui::Click(lb, POINT{5, 25});
  EXPECT_EQ(SendMessageW(lb, LB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(Codes(8), (std::vector<int>{LBN_SETFOCUS, LBN_SELCHANGE}));
}

TEST_F(Controls, ScrollBarActionsReachTheOwner) {
  std::vector<std::pair<UINT, UINT>> scrolls;
  testwin::SetHook([&](HWND h, UINT m, WPARAM w, LPARAM, LRESULT*) {
    if (h == parent && (m == WM_VSCROLL || m == WM_HSCROLL)) scrolls.emplace_back(m, LOWORD(w));
    return false;
  });
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 10, 95, 0};
  SetScrollInfo(parent, SB_VERT, &si, TRUE);
  // The last position that still shows a full page is 99 - 10 + 1 = 90, so the requested 95 is
  // lowered to it.
  EXPECT_EQ(GetScrollPos(parent, SB_VERT), 90);  // clamped to max - page + 1
  // One call plays the drag to its end: the owner gets the track, the final position and the end
  // of the scroll, in that order.
  ui::Scroll(parent, SB_VERT, SB_THUMBTRACK, 40);
  SCROLLINFO out{sizeof out, SIF_TRACKPOS, 0, 0, 0, 0, 0};
  GetScrollInfo(parent, SB_VERT, &out);
  EXPECT_EQ(out.nTrackPos, 40);
  std::vector<std::pair<UINT, UINT>> expected{
      {WM_VSCROLL, SB_THUMBTRACK}, {WM_VSCROLL, SB_THUMBPOSITION}, {WM_VSCROLL, SB_ENDSCROLL}};
  EXPECT_EQ(scrolls, expected);
  RECT cr;
  GetClientRect(parent, &cr);
  EXPECT_EQ(cr.right, 400 - 17);  // the bar takes SM_CXVSCROLL from the client area
}

TEST_F(Controls, MenusKeepItemsAndStates) {
  HMENU m = CreatePopupMenu();
  AppendMenuW(m, MF_STRING, 1130, u"&Compress");
  AppendMenuW(m, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(m, MF_STRING | MF_GRAYED, 1131, u"&Expand");
  EXPECT_EQ(GetMenuItemCount(m), 3);
  // The result is the state before the call, hence unchecked although the item is now checked.
  EXPECT_EQ(CheckMenuItem(m, 1130, MF_BYCOMMAND | MF_CHECKED), MF_UNCHECKED);
  EXPECT_EQ(GetMenuState(m, 1130, MF_BYCOMMAND) & MF_CHECKED, MF_CHECKED);
  WCHAR buf[32];
  // The length counts the ampersand: "&Expand" has 7 characters.
  EXPECT_EQ(GetMenuStringW(m, 2, buf, 32, MF_BYPOSITION), 7);
  EXPECT_EQ(std::u16string(buf), u"&Expand");
  // Removing the separator moves Expand from position 2 to 1. Two items remain, so position 5
  // below fails.
  EXPECT_TRUE(DeleteMenu(m, 1, MF_BYPOSITION));
  EXPECT_EQ(GetMenuItemID(m, 1), 1131u);
  EXPECT_FALSE(DeleteMenu(m, 5, MF_BYPOSITION));
  DestroyMenu(m);
  EXPECT_FALSE(IsMenu(m));
}

TEST_F(Controls, PopupMenusAreAnsweredByTheScriptAndLogged) {
  HMENU m = CreatePopupMenu();
  AppendMenuW(m, MF_STRING, 40008, u"&Edit");
  AppendMenuW(m, MF_STRING, 40007, u"&Delete");
  // The answer has to be queued before the menu opens, because TrackPopupMenu returns only once a
  // choice is made.
  sw::test::AnswerPopupMenu(40007);
  EXPECT_EQ(TrackPopupMenu(m, TPM_RETURNCMD | TPM_NONOTIFY, 10, 20, 0, parent, nullptr), 40007);
  ASSERT_EQ(sw::test::PopupMenuLog().size(), 1u);
  EXPECT_EQ(sw::test::PopupMenuLog()[0].items[1].text, u"&Delete");
  EXPECT_EQ(sw::test::PopupMenuLog()[0].x, 10);
  // Without TPM_RETURNCMD the choice arrives as WM_COMMAND.
  sw::test::AnswerPopupMenu(40008);
  commands.clear();
  TrackPopupMenu(m, TPM_RIGHTBUTTON, 0, 0, 0, parent, nullptr);
  // The command is read after the pump, which gives a posted message time to arrive. A menu choice
  // carries code 0.
  sw::PumpUntilIdle();
  EXPECT_EQ(Codes(40008), (std::vector<int>{0}));
  // Both answers are used up, so the call throws and does not wait for a user who will never come.
  EXPECT_THROW(TrackPopupMenu(m, TPM_RETURNCMD, 0, 0, 0, parent, nullptr),
               sw::test::UnexpectedModal);
  DestroyMenu(m);
}

TEST_F(Controls, AcceleratorsNeedTheirModifiers) {
  ACCEL table[] = {{FVIRTKEY, VK_LEFT, 16802},
                   {FVIRTKEY, VK_RIGHT, 16803},
                   {FVIRTKEY | FSHIFT, VK_LEFT, 16804},
                   {FVIRTKEY | FSHIFT, VK_RIGHT, 16805}};
  HACCEL acc = CreateAcceleratorTableW(table, 4);
  // The filter sees each message before dispatch, and a true result from the translation takes the
  // key out of the queue's normal path.
  int filter = sw::AddMessageFilter([&](MSG& m) { return TranslateAcceleratorW(parent, acc, &m); });
  SetFocus(parent);
  ui::Key(VK_LEFT);
  ui::SetModifiers(true, false);
  ui::Key(VK_RIGHT);
  ui::SetModifiers(false, false);
  // Left alone picks 16802, and Shift with Right picks 16805, not the unshifted 16803. The 1 in
  // the high word marks an accelerator.
  EXPECT_EQ(commands, (std::vector<std::pair<int, int>>{{16802, 1}, {16805, 1}}));
  // The filter uses the table, so it is removed before the table is destroyed.
  sw::RemoveMessageFilter(filter);
  DestroyAcceleratorTable(acc);
}

// Hook procedures are plain function pointers and cannot capture, so the handle that
// CallNextHookEx takes lives at namespace scope.
HHOOK g_hook = nullptr;
// A non-zero result swallows F1 before any window sees it; every other key is passed down the
// chain.
LRESULT CALLBACK EatF1(int code, WPARAM vk, LPARAM lp) {
  if (code == HC_ACTION && vk == static_cast<WPARAM>(VK_F1)) return 1;
  return CallNextHookEx(g_hook, code, vk, lp);
}

TEST_F(Controls, KeyboardHookRunsFirstAndMayEatKeys) {
  std::vector<WPARAM> keys;
  testwin::SetHook([&](HWND, UINT m, WPARAM w, LPARAM, LRESULT*) {
    if (m == WM_KEYDOWN) keys.push_back(w);
    return false;
  });
  g_hook = SetWindowsHookExW(WH_KEYBOARD, EatF1, nullptr, 0);
  SetFocus(parent);
  ui::Key(VK_F1);
  ui::Key(VK_F4);
  EXPECT_EQ(keys, (std::vector<WPARAM>{static_cast<WPARAM>(VK_F4)}));
  // Without this the hook would go on eating F1 in later tests.
  UnhookWindowsHookEx(g_hook);
}

// Moves heard by RecordFocusMove, as pairs of the window gaining and the window losing the focus.
std::vector<std::pair<HWND, HWND>> g_focusMoves;
HHOOK g_cbtOuter = nullptr, g_cbtInner = nullptr;
HWND g_refusedFocus = nullptr;
// Records first and then chains, so a move that an older hook refuses is still in the list.
LRESULT CALLBACK RecordFocusMove(int code, WPARAM gaining, LPARAM losing) {
  if (code == HCBT_SETFOCUS)
    g_focusMoves.emplace_back(reinterpret_cast<HWND>(gaining), reinterpret_cast<HWND>(losing));
  return CallNextHookEx(g_cbtOuter, code, gaining, losing);
}
// Refuses by returning 1 without chaining, so hooks installed earlier do not hear of that move.
LRESULT CALLBACK RefuseFocus(int code, WPARAM gaining, LPARAM losing) {
  if (code == HCBT_SETFOCUS && reinterpret_cast<HWND>(gaining) == g_refusedFocus) return 1;
  return CallNextHookEx(g_cbtInner, code, gaining, losing);
}

// A CBT hook hears of each focus move before it happens (gaining, losing), the newest hook first,
// chained by CallNextHookEx past keyboard hooks; a non-zero answer keeps the focus where it is.
TEST_F(Controls, CbtHookHearsFocusMovesFirstAndMayRefuseThem) {
  HWND a = testwin::CreateChild(parent, 1, {0, 0, 50, 20});
  HWND b = testwin::CreateChild(parent, 2, {0, 30, 50, 50});
  HWND c = testwin::CreateChild(parent, 3, {0, 60, 50, 80});
  std::vector<std::pair<HWND, UINT>> got;
  testwin::SetHook([&](HWND h, UINT m, WPARAM, LPARAM, LRESULT*) {
    if (m == WM_SETFOCUS || m == WM_KILLFOCUS) got.emplace_back(h, m);
    return false;
  });
  SetFocus(a);
  g_focusMoves.clear();
  got.clear();
  g_refusedFocus = c;
  // The order of installation sets the order of calls: the refusing hook is the oldest and the
  // recording one the newest. The keyboard hook sits between them to show that the chain skips
  // other kinds.
  g_cbtInner = SetWindowsHookExW(WH_CBT, RefuseFocus, nullptr, 0);
  g_hook = SetWindowsHookExW(WH_KEYBOARD, EatF1, nullptr, 0);
  g_cbtOuter = SetWindowsHookExW(WH_CBT, RecordFocusMove, nullptr, 0);
  ASSERT_NE(g_cbtOuter, nullptr);
  // SetFocus returns the window that had the focus, or null when the move is refused.
  EXPECT_EQ(SetFocus(b), a);
  EXPECT_EQ(SetFocus(c), nullptr);  // refused
  EXPECT_EQ(GetFocus(), b);
  EXPECT_EQ(SetFocus(b), b);  // no move: no hook call
  // The refused move from b to c is listed too, since the recorder runs before the refusal. The
  // windows themselves got messages for the first move alone.
  EXPECT_EQ(g_focusMoves, (std::vector<std::pair<HWND, HWND>>{{b, a}, {c, b}}));
  EXPECT_EQ(got, (std::vector<std::pair<HWND, UINT>>{{a, WM_KILLFOCUS}, {b, WM_SETFOCUS}}));
  // Keys still reach the keyboard hook alone.
  std::vector<WPARAM> keys;
  testwin::SetHook([&](HWND, UINT m, WPARAM w, LPARAM, LRESULT*) {
    if (m == WM_KEYDOWN) keys.push_back(w);
    return false;
  });
  ui::Key(VK_F1);
  ui::Key(VK_F4);
  EXPECT_EQ(keys, (std::vector<WPARAM>{static_cast<WPARAM>(VK_F4)}));
  EXPECT_TRUE(UnhookWindowsHookEx(g_cbtInner));
  // With the refusing hook gone the same move goes through, although the recording hook is still
  // installed.
  EXPECT_EQ(SetFocus(c), b);
  EXPECT_TRUE(UnhookWindowsHookEx(g_cbtOuter));
  EXPECT_TRUE(UnhookWindowsHookEx(g_hook));
  EXPECT_EQ(SetWindowsHookExW(7, RecordFocusMove, nullptr, 0), nullptr);  // a kind not kept
}

TEST_F(Controls, PointerRoutingCaptureDoubleClicksAndLeave) {
  HWND child = testwin::CreateChild(parent, 1, {50, 50, 150, 150});
  std::vector<std::pair<HWND, UINT>> got;
  std::vector<LPARAM> down_points;
  testwin::SetHook([&](HWND h, UINT m, WPARAM, LPARAM l, LRESULT*) {
    if (m >= WM_MOUSEFIRST && m <= WM_MOUSELAST) got.emplace_back(h, m);
    if (m == WM_LBUTTONDOWN && h == child) {
      down_points.push_back(l);
      // The capture taken here sends the later move and release to the child, even though (300,
      // 10) lies outside it.
      SetCapture(h);
    }
    if (m == WM_LBUTTONUP && h == child) ReleaseCapture();
    if (m == WM_MOUSELEAVE) got.emplace_back(h, m);
    return false;
  });
  ui::MouseDown(parent, POINT{55, 56});
  ui::MouseMove(parent, POINT{300, 10});  // captured: still the child's
  ui::MouseUp(parent, POINT{300, 10});
  ASSERT_EQ(down_points.size(), 1u);
  // The child starts at (50, 50) in the parent, so (55, 56) becomes (5, 6).
  EXPECT_EQ(down_points[0], MAKELPARAM(5, 6));  // client coordinates of the child
  EXPECT_EQ(got, (std::vector<std::pair<HWND, UINT>>{
                     {child, WM_LBUTTONDOWN}, {child, WM_MOUSEMOVE}, {child, WM_LBUTTONUP}}));
  got.clear();
  ui::DoubleClick(child, POINT{10, 10});  // the test class has CS_DBLCLKS
  // The sequence is press, release, double click, so index 2 is the second press.
  EXPECT_EQ(got[2], std::make_pair(child, WM_LBUTTONDBLCLK));
  got.clear();
  // The pointer has to be inside the child before leave tracking is requested; the move onto the
  // parent then triggers the message.
  ui::MouseMove(child, POINT{10, 10});
  TRACKMOUSEEVENT tme{sizeof tme, TME_LEAVE, child, HOVER_DEFAULT};
  TrackMouseEvent(&tme);
  ui::MouseMove(parent, POINT{5, 5});
  EXPECT_NE(std::find(got.begin(), got.end(), std::make_pair(child, WM_MOUSELEAVE)), got.end());
}

TEST_F(Controls, StaticWithoutNotifyLetsClicksThrough) {
  HWND label = Make(u"Static", SS_LEFT, 30, {10, 10, 110, 30}, u"Label");
  HWND link = Make(u"Static", SS_NOTIFY, 31, {10, 40, 110, 60}, u"Link");
  // The plain label answers HTTRANSPARENT, so the point resolves to the parent; the static with
  // SS_NOTIFY is found itself.
  EXPECT_EQ(WindowFromPoint(POINT{20, 20}), parent);
  EXPECT_EQ(WindowFromPoint(POINT{20, 50}), link);
  ui::Click(link);
  EXPECT_EQ(Codes(31), (std::vector<int>{STN_CLICKED}));
  (void)label;
}

}  // namespace
