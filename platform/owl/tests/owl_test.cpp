// OWL classes: response-table lookup order, message cracking, command routing and enabling,
// pre-processing, dialogs with bound controls and validators.
#include <gtest/gtest.h>

#include "platform/owl/command_enabler.h"
#include "platform/owl/controls.h"
#include "platform/owl/dc.h"
#include "platform/owl/dialog.h"
#include "platform/owl/window.h"
#include "platform/win/user/desktop.h"
#include "platform/win/user/modal_script.h"
#include "platform/win/user/ui_test.h"

namespace {

using owl::TPoint;
using owl::TSize;
using owl::uint;

// Runs OWL windows and dialogs on a simulated desktop and checks what reaches their handlers.
// TBaseWin and TDerivedWin write to one log, so a single comparison shows which handlers ran and
// in what order; the tests clear it after Create, because creation can log messages too.
// TValueDialog binds its controls to a template built in memory, and a callback set up before
// Execute plays the user while the modal loop runs. The remaining tests cover range validation, a
// window object around an existing handle, and painting.
constexpr int CM_SHARED = 201;
constexpr int CM_BASE_ONLY = 202;
constexpr int CM_DERIVED_ONLY = 203;

class TBaseWin : public owl::TWindow {
 public:
  explicit TBaseWin(owl::TWindow* parent) : TWindow(parent, u"base") {}
  std::vector<std::string> log;
  void CmShared() { log.push_back("base:shared"); }
  void CmBaseOnly() { log.push_back("base:only"); }
  void EvSize(uint type, const TSize& size) override {
    log.push_back("base:size " + std::to_string(size.cx) + "x" + std::to_string(size.cy));
    TWindow::EvSize(type, size);
  }
  DECLARE_RESPONSE_TABLE(TBaseWin);
};

// The size entry is in this table only, so a WM_SIZE sent to a TDerivedWin shows that the search
// goes on to the base class.
DEFINE_RESPONSE_TABLE1(TBaseWin, owl::TWindow)
EV_COMMAND(CM_SHARED, CmShared),
    EV_COMMAND(CM_BASE_ONLY, CmBaseOnly), EV_WM_SIZE, END_RESPONSE_TABLE;

class TDerivedWin : public TBaseWin {
 public:
  explicit TDerivedWin(owl::TWindow* parent) : TBaseWin(parent) {}
  // Hides the base method and does not override it, as CmShared is not virtual. Which of the two
  // runs is decided by the table entry found first, not by C++ dispatch.
  void CmShared() { log.push_back("derived:shared"); }
  void CmDerivedOnly() { log.push_back("derived:only"); }
  void EvLButtonDown(uint keys, const TPoint& p) override {
    log.push_back("down " + std::to_string(p.x) + "," + std::to_string(p.y) +
                  ((keys & MK_LBUTTON) ? " L" : ""));
  }
  void EvTimer(uint id) override { log.push_back("timer " + std::to_string(id)); }
  void CeDerivedOnly(owl::TCommandEnabler& ce) { ce.Enable(false); }
  // Returning true consumes the message before it is dispatched, so the window never gets this
  // WM_KEYDOWN. Other messages must go on to the base class for its own pre-processing.
  bool PreProcessMsg(MSG& msg) override {
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_DELETE) {
      log.push_back("pre:delete");
      return true;
    }
    return TBaseWin::PreProcessMsg(msg);
  }
  DECLARE_RESPONSE_TABLE(TDerivedWin);
};

DEFINE_RESPONSE_TABLE1(TDerivedWin, TBaseWin)
EV_COMMAND(CM_SHARED, CmShared), EV_COMMAND(CM_DERIVED_ONLY, CmDerivedOnly),
    EV_COMMAND_ENABLE(CM_DERIVED_ONLY, CeDerivedOnly), EV_WM_LBUTTONDOWN, EV_WM_TIMER,
    END_RESPONSE_TABLE;

class Owl : public ::testing::Test {
 protected:
  void SetUp() override {
    sw::ResetDesktop();
    app = std::make_unique<owl::TApplication>();
  }
  void TearDown() override {
    app.reset();
    sw::ResetDesktop();
  }
  std::unique_ptr<owl::TApplication> app;
};

TEST_F(Owl, DerivedTableIsSearchedBeforeTheBase) {
  TDerivedWin w(nullptr);
  w.Attr.Style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
  w.Attr.X = 0;
  w.Attr.Y = 0;
  w.Attr.W = 200;
  w.Attr.H = 100;
  ASSERT_TRUE(w.Create());
  w.log.clear();
  for (int id : {CM_SHARED, CM_BASE_ONLY, CM_DERIVED_ONLY})
    SendMessageW(w.HWindow, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0);
  EXPECT_EQ(w.log, (std::vector<std::string>{"derived:shared", "base:only", "derived:only"}));
}

TEST_F(Owl, MessagesAreCrackedIntoHandlerArguments) {
  TDerivedWin w(nullptr);
  w.Attr.Style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
  w.Attr.X = 10;
  w.Attr.Y = 10;
  w.Attr.W = 200;
  w.Attr.H = 100;
  ASSERT_TRUE(w.Create());
  w.log.clear();
  w.MoveWindow(10, 10, 300, 150);  // base table: EV_WM_SIZE
  ui::MouseDown(w.HWindow, POINT{7, 9});
  // The release adds nothing to the log, since neither table has an entry for it.
  ui::MouseUp(w.HWindow, POINT{7, 9});
  w.SetTimer(5, 100);
  // Moves the simulated clock by exactly one timer period, so the timer fires once and the test
  // does not wait.
  sw::clock::Advance(100);
  EXPECT_EQ(w.log, (std::vector<std::string>{"base:size 300x150", "down 7,9 L", "timer 5"}));
}

TEST_F(Owl, CommandEnablersAndPreProcessing) {
  TDerivedWin w(nullptr);
  w.Attr.Style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
  w.Attr.W = 200;
  w.Attr.H = 100;
  ASSERT_TRUE(w.Create());
  owl::TCommandEnabler ce(CM_DERIVED_ONLY);
  w.EvCommandEnable(ce);
  EXPECT_TRUE(ce.GetHandled());
  EXPECT_FALSE(ce.GetEnabled());
  // CM_SHARED has command handlers but no enable handler, so the enabler comes back unhandled. A
  // command entry alone does not answer an enable request.
  owl::TCommandEnabler other(CM_SHARED);
  w.EvCommandEnable(other);
  EXPECT_FALSE(other.GetHandled());
  // PreProcessMsg of the target's OWL window consumes Delete before dispatch.
  w.log.clear();
  ::SetFocus(w.HWindow);
  ui::Key(VK_DELETE);
  EXPECT_EQ(w.log, (std::vector<std::string>{"pre:delete"}));
}

TEST_F(Owl, AcceleratorTableOfAnAncestorTranslatesKeysOfItsChildren) {
  TDerivedWin w(nullptr);
  w.Attr.Style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
  w.Attr.W = 200;
  w.Attr.H = 100;
  // FVIRTKEY makes the key a virtual-key code instead of a character, and FSHIFT requires Shift,
  // which the test holds down through SetModifiers and lets go again afterwards.
  ACCEL acc[] = {{FVIRTKEY | FSHIFT, VK_LEFT, CM_BASE_ONLY}};
  w.Attr.AccelTable = CreateAcceleratorTableW(acc, 1);
  auto* edit = new owl::TEdit(&w, 11, u"", 0, 0, 50, 20);
  ASSERT_TRUE(w.Create());
  ASSERT_TRUE(edit->HWindow);
  // With the focus in the edit, the key is aimed at the child; the table belongs to its parent, so
  // the command arrives only if the pre-processing walks up to the ancestor.
  edit->SetFocus();
  w.log.clear();
  ui::SetModifiers(true, false);
  ui::Key(VK_LEFT);
  ui::SetModifiers(false, false);
  EXPECT_EQ(w.log, (std::vector<std::string>{"base:only"}));
}

// ---- Dialogs ---------------------------------------------------------------------------------

constexpr int kValue = 1045;
constexpr int kAuto = 1046;

sw::DialogTemplate ValueDialog() {
  sw::DialogTemplate t;
  // DS_SETFONT is what makes the point size and typeface below count.
  t.style = DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION;
  t.cx = 150;
  t.cy = 60;
  t.title = u"Decimals";
  t.pointSize = 8;
  t.typeface = u"MS Shell Dlg 2";
  auto item = [](DWORD style, short y, DWORD id, WORD cls, std::u16string text) {
    sw::DialogItemTemplate it;
    it.style = style | WS_CHILD | WS_VISIBLE | WS_TABSTOP;
    it.x = 7;
    it.y = y;
    it.cx = 60;
    it.cy = 12;
    it.id = id;
    it.windowClass.isOrdinal = true;
    it.windowClass.ordinal = cls;
    it.title.text = std::move(text);
    return it;
  };
  t.items = {item(ES_AUTOHSCROLL, 7, kValue, 0x81, u""),
             item(BS_AUTOCHECKBOX, 22, kAuto, 0x80, u"Auto"),
             item(BS_DEFPUSHBUTTON, 40, IDOK, 0x80, u"OK"),
             item(BS_PUSHBUTTON, 40, IDCANCEL, 0x80, u"Cancel")};
  return t;
}

class TValueDialog : public owl::TDialog {
 public:
  // The controls get only an id and no position: they attach to the template's items with the same
  // ids. The number 118 is what OnModal uses to pick this dialog.
  TValueDialog(owl::TWindow* parent)
      : TDialog(parent, owl::TDialogRes(ValueDialog(), 118)),
        value(new owl::TEdit(this, kValue)),
        autoscale(new owl::TCheckBox(this, kAuto)) {
    value->SetValidator(new owl::TRangeValidator(0, 6));
  }
  bool EvInitDialog(HWND) override {
    value->SetText(u"3");
    // Checking the box from code sends no click notification, so auto_clicks records just the
    // user's click.
    autoscale->Check();
    return false;  // keeps the focus where it is
  }
  void OnValueChanged() { ++changes; }
  void OnAutoClicked() { auto_clicks.push_back(autoscale->IsChecked()); }
  owl::TEdit* value;
  owl::TCheckBox* autoscale;
  int changes = 0;
  std::vector<bool> auto_clicks;
  DECLARE_RESPONSE_TABLE(TValueDialog);
};

DEFINE_RESPONSE_TABLE1(TValueDialog, owl::TDialog)
EV_EN_CHANGE(kValue, OnValueChanged), EV_BN_CLICKED(kAuto, OnAutoClicked), END_RESPONSE_TABLE;

TEST_F(Owl, DialogBindsControlsValidatesAndEndsWithOk) {
  TValueDialog dlg(nullptr);
  sw::test::AnswerMessageBox(IDOK);  // the range error
  // Execute does not return until the dialog ends, so the callback and the message box answer have
  // to be in place before it is called.
  sw::test::OnModal(118, [&](HWND h) {
    EXPECT_EQ(dlg.HWindow, h);
    EXPECT_EQ(dlg.value->GetText(), u"3");
    EXPECT_EQ(GetFocus(), nullptr);  // EvInitDialog returned false
    ui::Click(dlg.autoscale->HWindow);
    HWND edit = dlg.value->HWindow;
    // Selects the whole text, so the typed character replaces it: the edit holds 9, not 39. Each
    // replacement also counts as a single change.
    SendMessageW(edit, EM_SETSEL, 0, -1);
    ui::Type(edit, u"9");  // out of range: OK is refused with a message box
    ui::Click(GetDlgItem(h, IDOK));
    EXPECT_TRUE(IsWindowVisible(h));
    SendMessageW(edit, EM_SETSEL, 0, -1);
    ui::Type(edit, u"5");
    ui::Click(GetDlgItem(h, IDOK));
  });
  EXPECT_EQ(dlg.Execute(), IDOK);
  EXPECT_EQ(dlg.auto_clicks, (std::vector<bool>{false}));
  EXPECT_EQ(dlg.changes, 3);  // SetText in EvInitDialog, then two typed characters
  ASSERT_EQ(sw::test::MessageBoxLog().size(), 1u);
  EXPECT_EQ(sw::test::MessageBoxLog()[0].text, u"Value is not in the range 0 to 6.");
  // The window is gone but the object is not, which is why its counters can still be read here.
  EXPECT_EQ(dlg.HWindow, nullptr);
}

TEST_F(Owl, CancelEndsWithoutValidation) {
  TValueDialog dlg(nullptr);
  sw::test::OnModal([&](HWND) {
    // 99 is outside 0 to 6, so validating on Cancel would have shown a message box.
    dlg.value->SetText(u"99");
    ui::Key(VK_ESCAPE);
  });
  EXPECT_EQ(dlg.Execute(), IDCANCEL);
  EXPECT_TRUE(sw::test::MessageBoxLog().empty());
}

struct RangeCase {
  const char* name;
  const char16_t* text;
  bool valid;
};
class RangeValidator : public ::testing::TestWithParam<RangeCase> {};
TEST_P(RangeValidator, AcceptsIntegersInsideTheRange) {
  owl::TRangeValidator v(-2, 6);
  EXPECT_EQ(v.IsValid(GetParam().text), GetParam().valid);
}
// Both bounds belong to the range. The 20-digit case exceeds even 64 bits, so a parser that let
// the number wrap could take it for a small one and accept it.
INSTANTIATE_TEST_SUITE_P(
    Cases, RangeValidator,
    ::testing::Values(RangeCase{"Inside", u"3", true}, RangeCase{"Bounds", u"6", true},
                      RangeCase{"NegativeBound", u"-2", true}, RangeCase{"Below", u"-3", false},
                      RangeCase{"Above", u"7", false}, RangeCase{"Empty", u"", false},
                      RangeCase{"NotANumber", u"4x", false},
                      RangeCase{"HugeDoesNotWrap", u"99999999999999999999", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Owl, AliasWindowWrapsAForeignHandleWithoutOwningIt) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"Foreign";
  RegisterClassW(&wc);
  HWND foreign = CreateWindowExW(0, u"Foreign", u"host", WS_POPUP | WS_VISIBLE, 0, 0, 100, 50,
                                 nullptr, nullptr, nullptr, nullptr);
  {
    // The inner block ends the alias's life while the window stays. Its destructor must leave the
    // window alone but drop the link from handle to object, or GetWindowPtr would return a
    // dangling pointer.
    owl::TWindow alias(foreign);
    EXPECT_EQ(owl::TWindow::GetWindowPtr(foreign), &alias);
    EXPECT_EQ(alias.GetWindowText(), u"host");
    EXPECT_EQ(alias.GetClientRect().Width(), 100);
  }
  EXPECT_TRUE(IsWindow(foreign));
  EXPECT_EQ(owl::TWindow::GetWindowPtr(foreign), nullptr);
}

}  // namespace

namespace {

class TPaintWin : public owl::TWindow {
 public:
  TPaintWin() : TWindow(nullptr, u"paint") {
    // A popup without border or caption has a client area as large as the window, hence the full
    // 100 x 80 in the first update rectangle.
    Attr.Style = WS_POPUP | WS_VISIBLE;
    Attr.W = 100;
    Attr.H = 80;
  }
  struct Call {
    bool erase;
    owl::TRect rect;
  };
  std::vector<Call> calls;
  void Paint(owl::TDC& dc, bool erase, owl::TRect& rect) override {
    EXPECT_TRUE(dc.GetHDC());
    calls.push_back({erase, rect});
  }
};

TEST_F(Owl, PaintReceivesTheUpdateRectangleAndEraseFlag) {
  TPaintWin w;
  ASSERT_TRUE(w.Create());
  sw::PumpUntilIdle();
  ASSERT_EQ(w.calls.size(), 1u);
  EXPECT_EQ(w.calls[0].rect, owl::TRect(0, 0, 100, 80));
  // The class brush erased the background already: Paint need not erase.
  EXPECT_FALSE(w.calls[0].erase);
  w.calls.clear();
  w.InvalidateRect(owl::TRect(10, 20, 30, 40), false);
  sw::PumpUntilIdle();
  ASSERT_EQ(w.calls.size(), 1u);
  EXPECT_EQ(w.calls[0].rect, owl::TRect(10, 20, 30, 40));
  // Painting has to give back each DC it opened; a count above zero would mean a leak.
  EXPECT_EQ(sw::OpenWindowDcCount(), 0);
}

}  // namespace
