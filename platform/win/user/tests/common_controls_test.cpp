// Up-down, owner-data list view and tooltip.
#include <gtest/gtest.h>

#include <string>

#include "platform/win/gdi/gdi.h"
#include "platform/win/user/commctrl.h"
#include "platform/win/user/desktop.h"
#include "platform/win/user/tests/test_window.h"
#include "platform/win/user/ui_test.h"

namespace {

// Drives up-down, list view and tooltip controls through messages and simulated input, under a
// fresh desktop and one 400 by 300 parent for each test. Child creates the controls inside that
// parent, and tests that care about notifications install a hook that records what the parent
// receives. Creation order matters for up-downs, since UDS_AUTOBUDDY takes the window created just
// before as the buddy.
class CommonControls : public ::testing::Test {
 protected:
  void SetUp() override {
    sw::ResetDesktop();
    testwin::Register();
    parent = testwin::CreateTop(WS_POPUP | WS_VISIBLE, {0, 0, 400, 300});
  }
  void TearDown() override { sw::ResetDesktop(); }
  HWND Child(const char16_t* cls, DWORD style, int id, RECT r) {
    return CreateWindowExW(0, cls, u"", style | WS_CHILD | WS_VISIBLE, r.left, r.top,
                           r.right - r.left, r.bottom - r.top, parent,
                           reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(id)), nullptr,
                           nullptr);
  }
  HWND parent = nullptr;
};

// One click on an up-down control. The expected delta is the step offered to the parent before any
// clamping, so a control at 6 in the range 0 to 6 still offers 1 and then stays at 6.
struct SpinCase {
  const char* name;
  int min, max, start;
  DWORD style;
  bool click_up;
  bool cancel;
  int expected_delta;
  int expected_pos;
  const char16_t* expected_buddy;
};

class UpDown : public CommonControls, public ::testing::WithParamInterface<SpinCase> {};

TEST_P(UpDown, StepsThroughDeltaPos) {
  const SpinCase& c = GetParam();
  std::vector<NMUPDOWN> deltas;
  std::vector<std::pair<UINT, int>> scrolls;
  // Returning true answers the message with *r; returning false leaves it to the usual handling. A
  // result of 1 for UDN_DELTAPOS refuses the step.
  testwin::SetHook([&](HWND h, UINT m, WPARAM w, LPARAM l, LRESULT* r) {
    if (h != parent) return false;
    if (m == WM_NOTIFY && reinterpret_cast<NMHDR*>(l)->code == UDN_DELTAPOS) {
      // The structure is copied because the sender's pointer is only good during the call.
      deltas.push_back(*reinterpret_cast<NMUPDOWN*>(l));
      *r = c.cancel ? 1 : 0;
      return true;
    }
    // The position travels in 16 bits, and the SHORT cast keeps the sign of a negative one.
    if (m == WM_VSCROLL) scrolls.emplace_back(LOWORD(w), static_cast<SHORT>(HIWORD(w)));
    return false;
  });
  HWND buddy = Child(u"Edit", 0, 1045, {10, 10, 110, 30});
  HWND spin = Child(UPDOWN_CLASSW, c.style | UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ALIGNRIGHT, 1051,
                    {0, 0, 16, 20});
  ASSERT_EQ(reinterpret_cast<HWND>(SendMessageW(spin, UDM_GETBUDDY, 0, 0)), buddy);
  RECT br;
  GetWindowRect(buddy, &br);
  EXPECT_EQ(br.right - br.left, 100 - 16);  // the arrows take their width from the buddy
  SendMessageW(spin, UDM_SETRANGE32, static_cast<WPARAM>(c.min), c.max);
  SendMessageW(spin, UDM_SETPOS32, 0, c.start);
  // The control is 20 pixels tall, so y = 2 hits the upper arrow and y = 18 the lower one.
  ui::Click(spin, POINT{8, c.click_up ? 2 : 18});
  ASSERT_EQ(deltas.size(), 1u);
  EXPECT_EQ(deltas[0].iPos, c.start);
  EXPECT_EQ(deltas[0].iDelta, c.expected_delta);
  EXPECT_EQ(SendMessageW(spin, UDM_GETPOS32, 0, 0), c.expected_pos);
  WCHAR text[16];
  GetWindowTextW(buddy, text, 16);
  EXPECT_EQ(std::u16string(text), c.expected_buddy);
  // Scroll messages are checked only where the position moves, which leaves out the cancelled and
  // the clamped case.
  if (!c.cancel && c.expected_pos != c.start) {
    std::vector<std::pair<UINT, int>> expected{{SB_THUMBPOSITION, c.expected_pos},
                                               {SB_ENDSCROLL, c.expected_pos}};
    EXPECT_EQ(scrolls, expected);
  }
}

// Up means towards the maximum: with the range 100 to 0 it lowers 50 to 49. With UDS_WRAP a step
// up from 6 in 0 to 6 lands on 0, and 999 plus 1 shows as "1,000" in the buddy.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpDown,
    ::testing::Values(SpinCase{"UpIncreases", 0, 6, 3, 0, true, false, 1, 4, u"4"},
                      SpinCase{"DownDecreases", 0, 6, 3, 0, false, false, -1, 2, u"2"},
                      SpinCase{"CancelKeepsPosition", 0, 6, 3, 0, true, true, 1, 3, u"3"},
                      SpinCase{"ClampsAtTheTop", 0, 6, 6, 0, true, false, 1, 6, u"6"},
                      SpinCase{"WrapsWithUdsWrap", 0, 6, 6, UDS_WRAP, true, false, 1, 0, u"0"},
                      SpinCase{"ReversedRangeUpLowers", 100, 0, 50, 0, true, false, -1, 49, u"49"},
                      SpinCase{"ThousandsSeparated", 0, 5000, 999, 0, true, false, 1, 1000,
                               u"1,000"}),
    [](const auto& info) { return std::string(info.param.name); });

// UDS_SETBUDDYINT: a number typed into the buddy is where the next step starts; text that is no
// number leaves the position alone.
TEST_F(CommonControls, StepStartsFromTheNumberInTheBuddy) {
  HWND buddy = Child(u"Edit", 0, 1045, {10, 10, 110, 30});
  HWND spin = Child(UPDOWN_CLASSW, UDS_AUTOBUDDY | UDS_SETBUDDYINT, 1051, {120, 10, 136, 30});
  SendMessageW(spin, UDM_SETRANGE32, 1, 10);
  SendMessageW(spin, UDM_SETPOS32, 0, 3);
  // The cases share one control, so the position carries over from row to row. "7" steps to 8 and
  // "10" stays at the maximum; "abc" leaves the 10 of the row before. "-4" is first raised to the
  // minimum 1 and then stepped to 2.
  const struct {
    const char16_t* typed;
    int after_up;
  } cases[] = {{u"7", 8}, {u"10", 10}, {u"25", 10}, {u"abc", 10}, {u"1,0", 10}, {u"-4", 2}};
  for (const auto& c : cases) {
    SetWindowTextW(buddy, c.typed);
    ui::Click(spin, POINT{8, 2});
    EXPECT_EQ(SendMessageW(spin, UDM_GETPOS32, 0, 0), c.after_up) << std::string(
        c.typed, c.typed + std::char_traits<char16_t>::length(c.typed));
  }
  SetWindowTextW(buddy, u"4");
  EXPECT_EQ(SendMessageW(spin, UDM_GETPOS32, 0, 0), 4);  // read without a step as well
}

// UDS_ARROWKEYS: the buddy's up and down keys step the control; without the style, and after the
// buddy changes, they stay the buddy's own.
TEST_F(CommonControls, ArrowKeysInTheBuddyStepOnlyWithArrowKeysStyle) {
  for (bool arrow_keys : {true, false}) {
    SCOPED_TRACE(arrow_keys);
    HWND buddy = Child(u"Edit", 0, 1045, {10, 10, 110, 30});
    HWND spin =
        Child(UPDOWN_CLASSW, UDS_AUTOBUDDY | UDS_SETBUDDYINT | (arrow_keys ? UDS_ARROWKEYS : 0),
              1051, {120, 10, 136, 30});
    SendMessageW(spin, UDM_SETRANGE32, 0, 10);
    SendMessageW(spin, UDM_SETPOS32, 0, 5);
    SetFocus(buddy);
    ui::Key(VK_UP);
    ui::Key(VK_UP);
    ui::Key(VK_DOWN);
    // Two steps up and one down from 5 give 6; without the style the keys never reach the control.
    EXPECT_EQ(SendMessageW(spin, UDM_GETPOS32, 0, 0), arrow_keys ? 6 : 5);
    // A new buddy takes the keys over; the old one gets its own procedure back.
    HWND other = Child(u"Edit", 0, 1046, {10, 40, 110, 60});
    SendMessageW(spin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(other), 0);
    SetFocus(buddy);
    ui::Key(VK_UP);
    SetFocus(other);
    ui::Key(VK_UP);
    // Only the key pressed in the new buddy counts, so 6 becomes 7. A step from the old buddy as
    // well would give 8.
    EXPECT_EQ(SendMessageW(spin, UDM_GETPOS32, 0, 0), arrow_keys ? 7 : 5);
    DestroyWindow(spin);
    SetFocus(other);
    ui::Key(VK_UP);  // the control is gone: nothing to step, nothing to crash
    DestroyWindow(buddy);
    DestroyWindow(other);
  }
}

TEST_F(CommonControls, OwnerDataListAsksForTextsAndReportsSelection) {
  std::vector<int> asked_rows;
  std::vector<std::pair<int, UINT>> changes;
  // Lives outside the hook because the list reads the text after the hook has returned. Each
  // request overwrites it.
  std::u16string storage;
  testwin::SetHook([&](HWND h, UINT m, WPARAM, LPARAM l, LRESULT*) {
    if (h != parent || m != WM_NOTIFY) return false;
    auto* hdr = reinterpret_cast<NMHDR*>(l);
    if (hdr->code == LVN_GETDISPINFOW) {
      auto* di = reinterpret_cast<NMLVDISPINFOW*>(l);
      asked_rows.push_back(di->item.iItem);
      // Adding the index to '0' gives one digit, which is enough for the five rows used here.
      storage = u"row " + std::u16string(1, static_cast<char16_t>(u'0' + di->item.iItem));
      di->item.pszText = storage.data();  // the parent's own buffer
    }
    if (hdr->code == LVN_ITEMCHANGED) {
      auto* nm = reinterpret_cast<NMLISTVIEW*>(l);
      changes.emplace_back(nm->iItem, nm->uNewState);
    }
    // False is fine for the text request too: the answer went back through the structure behind
    // the LPARAM.
    return false;
  });
  HWND list = Child(WC_LISTVIEWW, LVS_REPORT | LVS_OWNERDATA | LVS_NOCOLUMNHEADER, 1100,
                    {10, 10, 210, 60});  // 50 px: rows 0..2 visible (17 px rows)
  LVCOLUMNW col{0, 0, 0, nullptr, 0, 0};
  SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&col));
  SendMessageW(list, LVM_SETCOLUMNWIDTH, 0, 200);
  SendMessageW(list, LVM_SETITEMCOUNT, 5, 0);
  sw::PumpUntilIdle();
  // Row 2 spans 34 to 51 and is cut off at 50, yet it is asked for; rows 3 and 4 are out of view
  // and are not.
  EXPECT_EQ(asked_rows, (std::vector<int>{0, 1, 2}));
  WCHAR buf[16];
  LVITEMW item{LVIF_TEXT, 0, 0, 0, 0, buf, 16, 0, 0, 0};
  // Row 4 was never painted, so its text has to be fetched from the parent now. The result is the
  // length of "row 4".
  EXPECT_EQ(SendMessageW(list, LVM_GETITEMTEXTW, 4, reinterpret_cast<LPARAM>(&item)), 5);
  EXPECT_EQ(std::u16string(buf), u"row 4");
  changes.clear();
  ui::Click(list, POINT{20, 20});  // row 1
  EXPECT_EQ(changes, (std::vector<std::pair<int, UINT>>{{1, LVIS_SELECTED | LVIS_FOCUSED}}));
  EXPECT_EQ(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED), 1);
  changes.clear();
  ui::Click(list, POINT{20, 40});  // row 2: row 1 loses selection and focus
  // Row 1 reports twice, first without its selection but still focused, then with neither; row 2
  // gains both in one change.
  EXPECT_EQ(changes, (std::vector<std::pair<int, UINT>>{
                         {1, LVIS_FOCUSED}, {1, 0}, {2, LVIS_SELECTED | LVIS_FOCUSED}}));
  EXPECT_EQ(SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0), 1);
}

TEST_F(CommonControls, TooltipKeepsToolsAndActivation) {
  HWND tip = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP, 0, 0, 0, 0, parent, nullptr,
                             nullptr, nullptr);
  std::u16string text = u"Zoom in";
  TTTOOLINFOW ti{sizeof ti, TTF_SUBCLASS, parent, 7, {0, 0, 20, 20}, nullptr, text.data(), 0};
  SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
  std::u16string other = u"Zoom out";
  ti.lpszText = other.data();
  // The same window and id 7 name the tool added above, so its text is replaced and the count
  // stays at one.
  SendMessageW(tip, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&ti));
  SendMessageW(tip, TTM_ACTIVATE, FALSE, 0);
  auto tools = sw::ToolTipTools(tip);
  ASSERT_EQ(tools.size(), 1u);
  EXPECT_EQ(tools[0].text, u"Zoom out");
  EXPECT_FALSE(sw::ToolTipActive(tip));
}

}  // namespace

namespace {

// A report list's rows follow its font and the screen's resolution: the space between two lines of
// text grows with the DPI as the text does (two pixels above and below a line at 96 DPI, three at
// 144), instead of staying 17 pixels tall while the text grows.
TEST_F(CommonControls, ReportRowsGrowWithTheFontAndTheDpi) {
  for (const int dpi : {96, 144}) {
    SCOPED_TRACE(std::to_string(dpi) + " DPI");
    gdi::ScreenCaps().dpiX = gdi::ScreenCaps().dpiY = dpi;
    HWND list = Child(WC_LISTVIEWW, LVS_REPORT | LVS_OWNERDATA | LVS_NOCOLUMNHEADER, 1100,
                      {10, 10, 210, 200});
    // The dialog font: 8 points.
    HFONT font = CreateFontW(-MulDiv(8, dpi, 72), 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0,
                             0, 0, 0, u"MS Shell Dlg 2");
    // Eight points are 11 pixels at 96 DPI (8 * 96 / 72 = 10.67, rounded) and 16 at 144, so the
    // two rounds measure different line heights.
    SendMessageW(list, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    SendMessageW(list, LVM_SETITEMCOUNT, 3, 0);
    HDC dc = GetDC(list);
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    // The old font goes back into the DC before its release, which leaves the new one free to be
    // deleted below.
    SelectObject(dc, old);
    ReleaseDC(list, dc);
    // A zero left field asks for LVIR_BOUNDS, the whole row.
    RECT first{}, second{};
    ASSERT_TRUE(SendMessageW(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first)));
    ASSERT_TRUE(SendMessageW(list, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&second)));
    EXPECT_EQ(second.top, first.bottom);
    EXPECT_EQ(first.bottom - first.top, tm.tmHeight + (dpi == 96 ? 4 : 6));
    if (dpi == 96) {
      EXPECT_EQ(first.bottom - first.top, 17);  // a 13-pixel line
    }
    // The list goes first because it still refers to the font.
    DestroyWindow(list);
    DeleteObject(font);
  }
  // The capabilities are shared by the whole process, so later tests need 96 back.
  gdi::ScreenCaps().dpiX = gdi::ScreenCaps().dpiY = 96;
}

}  // namespace
