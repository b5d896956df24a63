// WM_PRINTCLIENT: the list box, up-down and list view draw their client area into the DC they are
// given, exactly as they paint, without touching their own surface or update region.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/gdi/gdi.h"
#include "platform/win/gdi/user_draw.h"
#include "platform/win/user/commctrl.h"
#include "platform/win/user/desktop.h"
#include "platform/win/user/tests/test_window.h"
#include "platform/win/user/window_dc.h"

// The file's own namespace: its helpers and using-directives stay out of the other test files
// compiled with it in one unity batch.
namespace print_client_test {

namespace {

constexpr COLORREF kGreen = RGB(0, 255, 0);

std::vector<LONG> Edges(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

// What one WM_PRINTCLIENT drew into a green memory bitmap of the given size.
struct Printed {
  gdi::Surface surface;
  std::vector<gdi::Op> ops;
  HDC dc = nullptr;  // the DC it was given (deleted by then; compared only)
};

Printed PrintInto(HWND control, int width, int height) {
  HBITMAP bmp = gdi::CreateBitmapFromSurface(gdi::Surface(width, height, 0xFF00FF00));
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bmp);
  SendMessageW(control, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
  Printed p{*gdi::GetDcSurface(dc), *gdi::GetDisplayList(dc), dc};
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(bmp);
  return p;
}

class PrintClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sw::ResetDesktop();
    testwin::Register();
    parent = testwin::CreateTop(WS_POPUP | WS_VISIBLE, {0, 0, 400, 300});
    sw::PumpUntilIdle();
    sw::ClearWindowDisplayList(parent);
  }
  void TearDown() override {
    testwin::SetHook(nullptr);
    sw::ResetDesktop();
  }
  HWND Child(const char16_t* cls, DWORD style, int id, RECT r) {
    return CreateWindowExW(0, cls, u"", style | WS_CHILD | WS_VISIBLE, r.left, r.top,
                           r.right - r.left, r.bottom - r.top, parent,
                           reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(id)), nullptr,
                           nullptr);
  }
  // The control was only printed: its own window surface got nothing and its update region is
  // still waiting for WM_PAINT.
  void ExpectOnlyPrinted(HWND control) {
    auto own = sw::GetWindowDisplayList(parent);
    ASSERT_TRUE(own);
    EXPECT_EQ(own->size(), 0u) << "WM_PRINTCLIENT drew into the window's own DC";
    EXPECT_TRUE(GetUpdateRect(control, nullptr, FALSE)) << "WM_PRINTCLIENT validated the window";
  }
  HWND parent = nullptr;
};

TEST_F(PrintClientTest, ListBoxDrawsItsItemsWithTheSelectionHighlighted) {
  HWND list = Child(u"ListBox", 0, 1, {10, 10, 110, 110});
  for (const char16_t* t : {u"Alpha", u"Beta", u"Gamma"})
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
  SendMessageW(list, LB_SETCURSEL, 1, 0);
  const int ih = static_cast<int>(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0));
  ASSERT_GT(ih, 0);
  Printed p = PrintInto(list, 100, 100);
  EXPECT_EQ(gdi::DrawLog(p.ops).AllText(), u"Alpha|Beta|Gamma");
  // Right edge of each row, clear of the text: window colour, highlight on row 1, window colour
  // below the last row; nothing of the green bitmap is left in the client area.
  EXPECT_EQ(p.surface.ColorAt(95, ih / 2), GetSysColor(COLOR_WINDOW));
  EXPECT_EQ(p.surface.ColorAt(95, ih + ih / 2), GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_EQ(p.surface.ColorAt(95, 2 * ih + ih / 2), GetSysColor(COLOR_WINDOW));
  EXPECT_EQ(p.surface.ColorAt(50, 3 * ih + 2), GetSysColor(COLOR_WINDOW));
  EXPECT_NE(p.surface.ColorAt(0, 0), kGreen);
  ExpectOnlyPrinted(list);
}

TEST_F(PrintClientTest, OwnerDrawnListBoxHasTheParentDrawIntoThePrintDc) {
  struct Drawn {
    UINT item;
    HDC dc;
    RECT rect;
  };
  std::vector<Drawn> drawn;
  testwin::SetHook([&](HWND h, UINT m, WPARAM, LPARAM l, LRESULT* result) {
    if (h != parent || m != WM_DRAWITEM) return false;
    const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(l);
    drawn.push_back({dis->itemID, dis->hDC, dis->rcItem});
    *result = TRUE;
    return true;
  });
  HWND list = Child(u"ListBox", LBS_OWNERDRAWFIXED | LBS_HASSTRINGS, 2, {10, 10, 110, 110});
  SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"one"));
  SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"two"));
  const int ih = static_cast<int>(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0));
  Printed p = PrintInto(list, 100, 100);
  ASSERT_EQ(drawn.size(), 2u);
  for (UINT i = 0; i < 2; ++i) {
    EXPECT_EQ(drawn[i].item, i);
    EXPECT_EQ(drawn[i].dc, p.dc);
    EXPECT_EQ(drawn[i].rect.top, static_cast<LONG>(i) * ih);
    EXPECT_EQ(drawn[i].rect.bottom, static_cast<LONG>(i + 1) * ih);
    EXPECT_EQ(drawn[i].rect.right, 100);
  }
  ExpectOnlyPrinted(list);
}

TEST_F(PrintClientTest, UpDownDrawsBothArrowButtons) {
  struct Case {
    DWORD style;
    RECT first, second;
    UINT first_state, second_state;
  };
  const Case cases[] = {
      {0, {0, 0, 16, 20}, {0, 20, 16, 40}, DFCS_SCROLLUP, DFCS_SCROLLDOWN},
      {UDS_HORZ, {0, 0, 8, 40}, {8, 0, 16, 40}, DFCS_SCROLLLEFT, DFCS_SCROLLRIGHT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    HWND spin = Child(UPDOWN_CLASSW, c.style, 3, {10, 10, 26, 50});
    Printed p = PrintInto(spin, 16, 40);
    std::vector<const gdi::Op*> frames = gdi::DrawLog(p.ops).Labelled("DrawFrameControl");
    std::vector<const gdi::Op*> markers;
    for (const gdi::Op* op : frames)
      if (op->kind == gdi::OpKind::kMarker) markers.push_back(op);
    ASSERT_EQ(markers.size(), 2u);
    EXPECT_EQ(Edges(markers[0]->rect), Edges(c.first));
    EXPECT_EQ(Edges(markers[1]->rect), Edges(c.second));
    EXPECT_EQ(markers[0]->options, (DFC_SCROLL << 16) | c.first_state);
    EXPECT_EQ(markers[1]->options, (DFC_SCROLL << 16) | c.second_state);
    EXPECT_NE(p.surface.ColorAt(1, 1), kGreen);
    EXPECT_NE(p.surface.ColorAt(14, 38), kGreen);
    ExpectOnlyPrinted(spin);
    DestroyWindow(spin);
  }
}

TEST_F(PrintClientTest, ListViewAsksForTheVisibleRowsAndHighlightsTheSelected) {
  std::vector<std::u16string> storage;
  testwin::SetHook([&](HWND h, UINT m, WPARAM, LPARAM l, LRESULT*) {
    if (h != parent || m != WM_NOTIFY) return false;
    auto* hdr = reinterpret_cast<NMHDR*>(l);
    if (hdr->code == LVN_GETDISPINFOW) {
      auto* di = reinterpret_cast<NMLVDISPINFOW*>(l);
      storage.push_back(u"r" + std::u16string(1, static_cast<char16_t>(u'0' + di->item.iItem)) +
                        u"c" + std::u16string(1, static_cast<char16_t>(u'0' + di->item.iSubItem)));
      di->item.pszText = storage.back().data();
    }
    return false;
  });
  storage.reserve(64);  // the texts handed out stay where they are
  HWND list = Child(WC_LISTVIEWW, LVS_REPORT | LVS_OWNERDATA | LVS_NOCOLUMNHEADER, 4,
                    {10, 10, 210, 50});  // 40 px of 17 px rows: rows 0..2 show
  LVCOLUMNW col{0, 0, 0, nullptr, 0, 0};
  SendMessageW(list, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&col));
  SendMessageW(list, LVM_INSERTCOLUMNW, 1, reinterpret_cast<LPARAM>(&col));
  SendMessageW(list, LVM_SETCOLUMNWIDTH, 0, 100);
  SendMessageW(list, LVM_SETCOLUMNWIDTH, 1, 100);
  SendMessageW(list, LVM_SETITEMCOUNT, 5, 0);
  LVITEMW state{};
  state.stateMask = LVIS_SELECTED;
  state.state = LVIS_SELECTED;
  SendMessageW(list, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&state));
  Printed p = PrintInto(list, 200, 40);
  EXPECT_EQ(gdi::DrawLog(p.ops).AllText(), u"r0c0|r0c1|r1c0|r1c1|r2c0|r2c1");
  // Five rows in a list of three: a vertical scroll bar takes the right edge, the rows the rest.
  EXPECT_NE(GetWindowLongW(list, GWL_STYLE) & WS_VSCROLL, 0);
  EXPECT_EQ(p.surface.ColorAt(150, 8), GetSysColor(COLOR_WINDOW));
  EXPECT_EQ(p.surface.ColorAt(150, 17 + 8), GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_EQ(p.surface.ColorAt(150, 34 + 3), GetSysColor(COLOR_WINDOW));
  ExpectOnlyPrinted(list);
}

}  // namespace

}  // namespace print_client_test
