// The custom button gadget and the drop-down menu gadgets against the scripted popup menus.
#include "controls/ux_menu_gadget.h"

#include <gtest/gtest.h>

#include <string>

#include "controls/tests/ux_gadget_test_support.h"
#include "platform/win/user/desktop.h"
#include "platform/win/user/modal_script.h"
#include "platform/win/user/ui_test.h"

namespace {

using controls_test::GadgetTest;
using Qor::UxButtonMenuGadget;
using Qor::UxMenuGadget;

constexpr UINT kFast = 40101, kSlow = 40102, kNested = 40103;

// "Fast", "Slow", a separator and a popup "More" with "Nested".
HMENU SamplingMenu() {
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING, kFast, u"Fast");
  AppendMenuW(menu, MF_STRING | MF_CHECKED, kSlow, u"Slow");
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  HMENU more = CreatePopupMenu();
  AppendMenuW(more, MF_STRING | MF_GRAYED, kNested, u"Nested");
  AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(more), u"More");
  return menu;
}

std::u16string ItemText(HMENU menu, int position) {
  WCHAR text[64] = {};
  GetMenuStringW(menu, static_cast<UINT>(position), text, 64, MF_BYPOSITION);
  return text;
}

// A window that records the commands it receives.
struct CommandSink {
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg == WM_COMMAND && current) current->commands.push_back(LOWORD(wparam));
    return DefWindowProcW(hwnd, msg, wparam, lparam);
  }
  CommandSink() {
    current = this;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &Proc;
    wc.lpszClassName = u"MenuGadgetCommandSink";
    RegisterClassExW(&wc);
    hwnd = CreateWindowExW(0, u"MenuGadgetCommandSink", u"", WS_POPUP, 0, 0, 10, 10, nullptr,
                           nullptr, nullptr, nullptr);
  }
  ~CommandSink() { current = nullptr; }
  static inline CommandSink* current = nullptr;
  HWND hwnd = nullptr;
  std::vector<UINT> commands;
};

class UxMenuGadgetTest : public GadgetTest {
 protected:
  void SetUp() override {
    GadgetTest::SetUp();  // resets the desktop, menus included
    menu_ = SamplingMenu();
  }
  void TearDown() override {
    if (menu_) DestroyMenu(menu_);
    GadgetTest::TearDown();
  }
  HMENU menu_ = nullptr;
};

TEST_F(UxMenuGadgetTest, CopyPopupMenuIsDeepAndIndependent) {
  HMENU copy = Qor::CopyPopupMenu(menu_);
  ASSERT_NE(copy, nullptr);
  DestroyMenu(menu_);
  menu_ = nullptr;
  ASSERT_EQ(GetMenuItemCount(copy), 4);
  EXPECT_EQ(ItemText(copy, 0), u"Fast");
  EXPECT_EQ(GetMenuItemID(copy, 0), kFast);
  EXPECT_TRUE(GetMenuState(copy, 1, MF_BYPOSITION) & MF_CHECKED);
  EXPECT_TRUE(GetMenuState(copy, 2, MF_BYPOSITION) & MF_SEPARATOR);
  HMENU more = GetSubMenu(copy, 3);
  ASSERT_NE(more, nullptr);
  EXPECT_EQ(ItemText(copy, 3), u"More");
  EXPECT_EQ(GetMenuItemID(more, 0), kNested);
  EXPECT_TRUE(GetMenuState(more, 0, MF_BYPOSITION) & MF_GRAYED);
  DestroyMenu(copy);
  EXPECT_EQ(Qor::CopyPopupMenu(nullptr), nullptr);
}

TEST_F(UxMenuGadgetTest, TypeNames) {
  CommandSink sink;
  UxCustomButtonGadget custom(nullptr, SIZE{0, 0});
  UxMenuGadget menu(menu_, sink.hwnd);
  UxButtonMenuGadget button(menu_, sink.hwnd);
  UxSizableButtonGadget plain(1, 214, owl::TButtonTextGadget::sBitmap, owl::TButtonGadget::Command,
                              true, owl::TButtonGadget::Up, SIZE{16, 16});
  EXPECT_EQ(std::u16string(plain.GetTypeName()), u"UxSizableButtonGadget");
  EXPECT_EQ(std::u16string(custom.GetTypeName()), u"UxCustomButtonGadget");
  EXPECT_EQ(std::u16string(menu.GetTypeName()), u"UxMenuGadget");
  EXPECT_EQ(std::u16string(button.GetTypeName()), u"UxButtonMenuGadget");
  EXPECT_EQ(custom.GetId(), 214);
  EXPECT_EQ(custom.GetStyle(), owl::TButtonTextGadget::sText);
}

TEST_F(UxMenuGadgetTest, CustomGadgetTakesTheImageAndSize) {
  UxCustomButtonGadget ownSize(new Gdiplus::Bitmap(12, 10), SIZE{0, 0});
  EXPECT_EQ(ownSize.GetCurrentGlyphSize().cx, 12);
  EXPECT_EQ(ownSize.GetCurrentGlyphSize().cy, 10);
  UxCustomButtonGadget given(new Gdiplus::Bitmap(12, 10), SIZE{20, 18});
  EXPECT_EQ(given.GetCurrentGlyphSize().cx, 20);
  EXPECT_EQ(given.GetCurrentGlyphSize().cy, 18);
}

TEST_F(UxMenuGadgetTest, ButtonMenuCaptionIsTheFirstItemOrTheGivenOneCentred) {
  CommandSink sink;
  UxButtonMenuGadget fromMenu(menu_, sink.hwnd);
  EXPECT_EQ(fromMenu.GetText(), u"Fast");
  EXPECT_EQ(fromMenu.GetAlign(), owl::TButtonTextGadget::aCenter);
  EXPECT_FALSE(fromMenu.GetShrinkWrapWidth());
  EXPECT_TRUE(fromMenu.GetShrinkWrapHeight());
  UxButtonMenuGadget given(menu_, sink.hwnd, u"Sampling rate");
  EXPECT_EQ(given.GetText(), u"Sampling rate");
  // The fixed width is what the caption needed: longer caption, wider gadget.
  EXPECT_GT(given.GetBounds().Width(), fromMenu.GetBounds().Width());

  // At most 512 characters of the first item.
  HMENU longMenu = CreatePopupMenu();
  const std::u16string longText(600, u'x');
  AppendMenuW(longMenu, MF_STRING, kFast, longText.c_str());
  UxButtonMenuGadget cut(longMenu, sink.hwnd);
  EXPECT_EQ(cut.GetText().size(), 512u);
  DestroyMenu(longMenu);
}

TEST_F(UxMenuGadgetTest, LeftPressOpensTheMenuBelowAndTheChoiceReachesTheCommandWindow) {
  CommandSink sink;
  MakeFrame();
  auto* gadget = new UxButtonMenuGadget(menu_, sink.hwnd);
  window_->Insert(*gadget);
  Create();
  sw::test::AnswerPopupMenu(kSlow);
  ui::Click(*window_, CentreOf(*gadget));
  ASSERT_EQ(sw::test::PopupMenuLog().size(), 1u);
  const sw::test::PopupMenuRecord& rec = sw::test::PopupMenuLog()[0];
  const RECT screen = ScreenRectOf(*gadget);
  EXPECT_EQ(rec.flags, TPM_VERTICAL);
  EXPECT_EQ(rec.x, screen.left);
  EXPECT_EQ(rec.y, screen.bottom);
  ASSERT_TRUE(rec.exclude.has_value());
  EXPECT_EQ(rec.exclude->left, screen.left);
  EXPECT_EQ(rec.exclude->top, screen.top);
  EXPECT_EQ(rec.exclude->right, screen.right);
  EXPECT_EQ(rec.exclude->bottom, screen.bottom);
  EXPECT_EQ(rec.owner, sink.hwnd);
  ASSERT_EQ(rec.items.size(), 4u);
  EXPECT_EQ(rec.items[0].text, u"Fast");
  EXPECT_NE(gadget->GetLastResult(), 0);
  ASSERT_EQ(sink.commands.size(), 1u);
  EXPECT_EQ(sink.commands[0], kSlow);
  EXPECT_FALSE(gadget->GetMouseState() & UxSizableButtonGadget::kPressed);
  EXPECT_TRUE(frame_->commands.empty());  // not a button: no command of its own
}

TEST_F(UxMenuGadgetTest, AClickOnTheGadgetThatClosesTheMenuDoesNotReopenIt) {
  CommandSink sink;
  MakeFrame();
  auto* gadget = new UxButtonMenuGadget(menu_, sink.hwnd);
  window_->Insert(*gadget);
  Create();
  const POINT at = CentreOf(*gadget);
  HWND window = *window_;
  // The user clicks the gadget's face again while the menu is open: that click closes the menu.
  sw::test::AnswerPopupMenu(0, [window, at] {
    PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
    PostMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
  });
  ui::Click(*window_, at);  // a reopened menu would find no scripted answer and fail
  EXPECT_EQ(sw::test::PopupMenuLog().size(), 1u);
  EXPECT_EQ(sw::test::PendingScripts(), 0u);
  EXPECT_TRUE(sink.commands.empty());
  EXPECT_FALSE(gadget->GetMouseState() & UxSizableButtonGadget::kPressed);
  // A later click opens it again.
  sw::test::AnswerPopupMenu(kFast);
  ui::Click(*window_, at);
  EXPECT_EQ(sw::test::PopupMenuLog().size(), 2u);
}

TEST_F(UxMenuGadgetTest, ButtonModeClicksAsAButtonAndRightPressOpensTheMenuAtTheCorner) {
  CommandSink sink;
  MakeFrame();
  auto* gadget = new UxMenuGadget(menu_, sink.hwnd, nullptr, true);
  gadget->SetText(u"Rate");
  window_->Insert(*gadget);
  Create();
  const POINT at = CentreOf(*gadget);
  ui::Click(*window_, at);
  EXPECT_TRUE(sw::test::PopupMenuLog().empty());
  ASSERT_EQ(frame_->commands.size(), 1u);
  EXPECT_EQ(frame_->commands[0], static_cast<UINT>(UxCustomButtonGadget::kCommandId));

  sw::test::AnswerPopupMenu(kFast);
  ui::RightClick(*window_, at);
  ASSERT_EQ(sw::test::PopupMenuLog().size(), 1u);
  const sw::test::PopupMenuRecord& rec = sw::test::PopupMenuLog()[0];
  const RECT screen = ScreenRectOf(*gadget);
  EXPECT_EQ(rec.flags, TPM_LEFTBUTTON);
  EXPECT_EQ(rec.x, screen.left);
  EXPECT_EQ(rec.y, screen.top);
  EXPECT_FALSE(rec.exclude.has_value());
  ASSERT_EQ(sink.commands.size(), 1u);
  EXPECT_EQ(sink.commands[0], kFast);
}

}  // namespace
