// ATL/WTL classes: message maps (derived entries first, chaining, alternate maps), window
// creation and subclassing, dialogs with resizing, message filters and idle handlers.
#include <gtest/gtest.h>

#include <map>

#include "platform/rc/rc_binary.h"
#include "platform/atl/atlctrls.h"
#include "platform/atl/atlframe.h"
#include "platform/atl/atlwin.h"
#include "platform/win/user/dialog.h"
#include "platform/win/user/modal_script.h"
#include "platform/win/user/ui_test.h"

namespace {

constexpr UINT WM_PING = WM_APP + 7;
constexpr int kList = 3001;
constexpr int kEnable = 3003;

class CBasePane : public ATL::CWindowImpl<CBasePane> {
 public:
  DECLARE_WND_CLASS_EX(u"CardyxTestPane", CS_DBLCLKS, COLOR_WINDOW)
  std::vector<std::string> log;
  BEGIN_MSG_MAP(CBasePane)
  MESSAGE_HANDLER(WM_PING, OnPingBase)
  COMMAND_ID_HANDLER(kEnable, OnEnableBase)
  MESSAGE_HANDLER(WM_SIZE, OnSizeBase)
  END_MSG_MAP()
  LRESULT OnPingBase(UINT, WPARAM, LPARAM, BOOL&) {
    log.push_back("base:ping");
    return 1;
  }
  LRESULT OnEnableBase(WORD, WORD, HWND, BOOL&) {
    log.push_back("base:enable");
    return 0;
  }
  LRESULT OnSizeBase(UINT, WPARAM, LPARAM l, BOOL&) {
    log.push_back("base:size " + std::to_string(LOWORD(static_cast<std::uintptr_t>(l))));
    return 0;
  }
};

class CDerivedPane : public CBasePane {
 public:
  BEGIN_MSG_MAP(CDerivedPane)
  MESSAGE_HANDLER(WM_PING, OnPing)
  NOTIFY_CODE_HANDLER(0x8001, OnAccordion)
  CHAIN_MSG_MAP(CBasePane)
  ALT_MSG_MAP(1)
  MESSAGE_HANDLER(WM_CHAR, OnListChar)
  END_MSG_MAP()
  LRESULT OnPing(UINT, WPARAM w, LPARAM, BOOL& handled) {
    log.push_back("derived:ping");
    handled = w == 1;  // declining passes the message on down the map
    return 2;
  }
  LRESULT OnAccordion(int id, LPNMHDR hdr, BOOL&) {
    log.push_back("notify " + std::to_string(id) + " " + std::to_string(hdr->code));
    return 0;
  }
  LRESULT OnListChar(UINT, WPARAM w, LPARAM, BOOL& handled) {
    log.push_back("list char " + std::string(1, static_cast<char>(w)));
    handled = w == 'x';  // eats 'x', lets others reach the control
    return 0;
  }
};

class Atl : public ::testing::Test {
 protected:
  void SetUp() override { sw::ResetDesktop(); }
  void TearDown() override { sw::ResetDesktop(); }
};

TEST_F(Atl, DerivedEntriesRunFirstAndDecliningFallsThroughToTheChain) {
  CDerivedPane pane;
  RECT r{0, 0, 200, 100};
  HWND h = pane.Create(nullptr, r, u"pane", WS_POPUP | WS_VISIBLE);
  ASSERT_TRUE(h);
  EXPECT_EQ(pane.m_hWnd, h);
  WCHAR cls[64];
  GetClassNameW(h, cls, 64);
  EXPECT_EQ(std::u16string(cls), u"CardyxTestPane");
  pane.log.clear();
  EXPECT_EQ(pane.SendMessage(WM_PING, 1), 2);
  EXPECT_EQ(pane.SendMessage(WM_PING, 0), 1);
  pane.SendMessage(WM_COMMAND, MAKEWPARAM(kEnable, BN_CLICKED));
  NMHDR hdr{h, 9, 0x8001};
  pane.SendMessage(WM_NOTIFY, 9, reinterpret_cast<LPARAM>(&hdr));
  pane.MoveWindow(0, 0, 150, 100);
  EXPECT_EQ(pane.log, (std::vector<std::string>{"derived:ping", "derived:ping", "base:ping",
                                                "base:enable", "notify 9 32769", "base:size 150"}));
  pane.DestroyWindow();
  EXPECT_EQ(pane.m_hWnd, nullptr);
}

TEST_F(Atl, ContainedWindowRoutesToTheAlternateMap) {
  CDerivedPane pane;
  RECT r{0, 0, 200, 100};
  pane.Create(nullptr, r, u"pane", WS_POPUP | WS_VISIBLE);
  ATL::CContainedWindow list(u"Edit", &pane, 1);
  RECT lr{5, 5, 105, 25};
  HWND edit = list.Create(pane.m_hWnd, lr, u"", WS_CHILD | WS_VISIBLE, 0, kList);
  ASSERT_TRUE(edit);
  pane.log.clear();
  ui::Type(edit, u"ax");
  WCHAR buf[8];
  GetWindowTextW(edit, buf, 8);
  EXPECT_EQ(std::u16string(buf), u"a");  // 'x' was eaten by the map
  EXPECT_EQ(pane.log, (std::vector<std::string>{"list char a", "list char x"}));
  EXPECT_TRUE(list.UnsubclassWindow());
  ui::Type(edit, u"x");
  GetWindowTextW(edit, buf, 8);
  EXPECT_EQ(std::u16string(buf), u"ax");
}

// A bitmap button in the manner of a subclassed control: it counts the clicks it sees, then
// lets the button do the rest.
class CCountingButton : public ATL::CWindowImpl<CCountingButton, WTL::CButton> {
 public:
  int downs = 0;
  bool finished = false;
  BEGIN_MSG_MAP(CCountingButton)
  MESSAGE_HANDLER(WM_LBUTTONDOWN, OnDown)
  END_MSG_MAP()
  LRESULT OnDown(UINT, WPARAM, LPARAM, BOOL& handled) {
    ++downs;
    handled = FALSE;
    return 0;
  }
  void OnFinalMessage(HWND) override { finished = true; }
};

TEST_F(Atl, SubclassedControlKeepsItsBehaviourAndUnbindsAtTheEnd) {
  HWND parent = CreateWindowExW(0, u"Static", u"", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                                nullptr, nullptr, nullptr);
  HWND btn = CreateWindowExW(0, u"Button", u"Go", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, 10, 10,
                             80, 20, parent, reinterpret_cast<HMENU>(5), nullptr, nullptr);
  CCountingButton sub;
  ASSERT_TRUE(sub.SubclassWindow(btn));
  EXPECT_FALSE(sub.SubclassWindow(btn));  // already bound
  ui::Click(btn);
  EXPECT_EQ(sub.downs, 1);
  EXPECT_EQ(sub.GetCheck(), BST_CHECKED);  // the button's own procedure still ran
  DestroyWindow(parent);
  EXPECT_TRUE(sub.finished);
  EXPECT_EQ(sub.m_hWnd, nullptr);
}

// ---- Dialogs --------------------------------------------------------------------------------

constexpr int kDialogId = 143;
constexpr int kWide = 1095;

sw::DialogTemplate ResizableTemplate() {
  sw::DialogTemplate t;
  t.style = DS_SETFONT | WS_POPUP | WS_CAPTION | WS_THICKFRAME;
  t.cx = 200;
  t.cy = 100;
  t.title = u"Resizable";
  t.pointSize = 8;
  t.typeface = u"MS Shell Dlg";
  auto item = [](DWORD style, short x, short y, short cx, short cy, DWORD id, WORD cls) {
    sw::DialogItemTemplate it;
    it.style = style | WS_CHILD | WS_VISIBLE | WS_TABSTOP;
    it.x = x;
    it.y = y;
    it.cx = cx;
    it.cy = cy;
    it.id = id;
    it.windowClass.isOrdinal = true;
    it.windowClass.ordinal = cls;
    return it;
  };
  // 96 DPI: x = dlu * 6 / 4, y = dlu * 13 / 8 (rounded).
  t.items = {item(CBS_DROPDOWNLIST | CBS_SORT, 8, 8, 120, 60, kWide, 0x85),  // 12,13 180x98
             item(BS_DEFPUSHBUTTON, 140, 80, 50, 14, IDOK, 0x80)};           // 210,130 75x23
  return t;
}

class CResizableDlg : public ATL::CDialogImpl<CResizableDlg>,
                      public WTL::CDialogResize<CResizableDlg> {
 public:
  enum { IDD = kDialogId };
  BEGIN_DLGRESIZE_MAP(CResizableDlg)
  DLGRESIZE_CONTROL(kWide, DLSZ_SIZE_X)
  DLGRESIZE_CONTROL(IDOK, DLSZ_MOVE_X | DLSZ_MOVE_Y)
  END_DLGRESIZE_MAP()
  BEGIN_MSG_MAP(CResizableDlg)
  MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
  COMMAND_ID_HANDLER(IDOK, OnOk)
  COMMAND_CODE_HANDLER(CBN_SELCHANGE, OnSelChange)
  CHAIN_MSG_MAP(WTL::CDialogResize<CResizableDlg>)
  END_MSG_MAP()
  LRESULT OnInitDialog(UINT, WPARAM, LPARAM init, BOOL&) {
    init_param = init;
    DlgResize_Init(false, true, 0);
    WTL::CComboBox combo(GetDlgItem(kWide));
    combo.AddString(u"b");
    combo.AddString(u"a");
    return TRUE;
  }
  LRESULT OnOk(WORD, WORD id, HWND, BOOL&) {
    EndDialog(id);
    return 0;
  }
  LRESULT OnSelChange(WORD, WORD id, HWND, BOOL&) {
    sel_changes.push_back(id);
    return 0;
  }
  LPARAM init_param = 0;
  std::vector<int> sel_changes;
};

TEST_F(Atl, ModalDialogResizesItsControlsByTheMap) {
  sw::SetDialogTemplateLoader(
      [](HINSTANCE, LPCWSTR name) -> std::optional<std::vector<std::uint8_t>> {
        if (name != MAKEINTRESOURCEW(kDialogId)) return std::nullopt;
        return rc::EncodeDialog(ResizableTemplate());
      });
  CResizableDlg dlg;
  RECT combo_after{}, ok_after{};
  MINMAXINFO mmi{};
  sw::test::OnModal(kDialogId, [&](HWND h) {
    EXPECT_EQ(dlg.m_hWnd, h);
    RECT wr;
    GetWindowRect(h, &wr);
    SetWindowPos(h, nullptr, 0, 0, wr.right - wr.left + 40, wr.bottom - wr.top + 20,
                 SWP_NOMOVE | SWP_NOZORDER);
    auto rect_of = [&](int id) {
      RECT r;
      GetWindowRect(GetDlgItem(h, id), &r);
      MapWindowPoints(nullptr, h, reinterpret_cast<POINT*>(&r), 2);
      return r;
    };
    combo_after = rect_of(kWide);
    ok_after = rect_of(IDOK);
    SendMessageW(h, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    ui::Select(GetDlgItem(h, kWide), 1);
    ui::Click(GetDlgItem(h, IDOK));
  });
  EXPECT_EQ(dlg.DoModal(nullptr, 77), IDOK);
  sw::SetDialogTemplateLoader(nullptr);
  EXPECT_EQ(dlg.init_param, 77);
  EXPECT_EQ(dlg.sel_changes, (std::vector<int>{kWide}));
  // The combo box grows by 40 to the right; OK moves by (40, 20).
  EXPECT_EQ(combo_after.left, 12);
  EXPECT_EQ(combo_after.right, 12 + 180 + 40);
  EXPECT_EQ(ok_after.left, 210 + 40);
  EXPECT_EQ(ok_after.top, 130 + 20);
  // Not smaller than at start: 200 x 100 dialog units = 300 x 163 pixels.
  EXPECT_EQ(mmi.ptMinTrackSize.x, 300);
  EXPECT_EQ(mmi.ptMinTrackSize.y, 163);
  EXPECT_EQ(dlg.m_hWnd, nullptr);
}

class CountingFilter : public WTL::CMessageFilter, public WTL::CIdleHandler {
 public:
  BOOL PreTranslateMessage(MSG* msg) override {
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_F1) {
      ++f1;
      return TRUE;
    }
    return FALSE;
  }
  BOOL OnIdle() override {
    ++idle;
    return FALSE;
  }
  int f1 = 0;
  int idle = 0;
};

TEST_F(Atl, MessageFiltersAndIdleHandlersJoinThePump) {
  WTL::CMessageLoop loop;
  CountingFilter f;
  loop.AddMessageFilter(&f);
  loop.AddIdleHandler(&f);
  HWND w = CreateWindowExW(0, u"Edit", u"", WS_POPUP | WS_VISIBLE, 0, 0, 100, 20, nullptr, nullptr,
                           nullptr, nullptr);
  SetFocus(w);
  ui::Key(VK_F1);
  ui::Key('A');
  EXPECT_EQ(f.f1, 1);
  EXPECT_GT(f.idle, 0);
  WCHAR buf[8];
  GetWindowTextW(w, buf, 8);
  EXPECT_EQ(std::u16string(buf), u"a");  // other keys pass through and are translated
  EXPECT_TRUE(loop.RemoveMessageFilter(&f));
  ui::Key(VK_F1);
  EXPECT_EQ(f.f1, 1);
}

}  // namespace
