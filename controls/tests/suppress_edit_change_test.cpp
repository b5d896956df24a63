// SuppressEditChangeOnSetText: program-set text raises no EN_CHANGE, typing does, other commands
// pass, a nested WM_SETTEXT is safe, and the procedures are the originals afterwards.
#include "controls/suppress_edit_change.h"

#include <gtest/gtest.h>

#include <vector>

#include "controls/tests/controls_test_support.h"
#include "platform/win/user/controls.h"
#include "platform/win/user/ui_test.h"

namespace {

std::vector<std::pair<WORD, WORD>> g_commands;  // (id, code) the parent received
HWND g_nestedEdit = nullptr;

LRESULT CALLBACK ParentProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_COMMAND) {
    g_commands.emplace_back(LOWORD(wparam), HIWORD(wparam));
    // A parent that answers an edit's update by setting another edit's text.
    if (HIWORD(wparam) == EN_UPDATE && g_nestedEdit != nullptr && LOWORD(wparam) == 1) {
      HWND nested = g_nestedEdit;
      g_nestedEdit = nullptr;
      SetWindowTextW(nested, u"nested");
    }
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wparam, lparam);
}

class SuppressEditChangeTest : public controls_test::ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    g_commands.clear();
    WNDCLASSW wc{};
    wc.lpfnWndProc = &ParentProc;
    wc.lpszClassName = u"SuppressParent";
    RegisterClassW(&wc);
    parent_ = CreateWindowExW(0, u"SuppressParent", u"", WS_POPUP | WS_VISIBLE, 100, 100, 300, 200,
                              nullptr, nullptr, nullptr, nullptr);
    edit_ = MakeEdit(1, 10);
    other_ = MakeEdit(2, 50);
  }
  HWND MakeEdit(int id, int y) {
    return CreateWindowExW(0, u"Edit", u"", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, y, 120, 24,
                           parent_, reinterpret_cast<HMENU>(static_cast<std::intptr_t>(id)),
                           nullptr, nullptr);
  }
  int Count(WORD id, WORD code) const {
    int n = 0;
    for (auto [i, c] : g_commands) n += (i == id && c == code);
    return n;
  }
  HWND parent_ = nullptr, edit_ = nullptr, other_ = nullptr;
};

TEST_F(SuppressEditChangeTest, ProgramTextIsQuietTypingIsNot) {
  const auto parentProc = GetWindowLongPtrW(parent_, GWLP_WNDPROC);
  SetWindowTextW(edit_, u"12.5");
  EXPECT_EQ(Count(1, EN_CHANGE), 1);  // as Windows does, without the subclass

  g_commands.clear();
  ASSERT_TRUE(QorControls::SuppressEditChangeOnSetText(edit_));
  ASSERT_TRUE(QorControls::SuppressEditChangeOnSetText(edit_));  // twice changes nothing
  SetWindowTextW(edit_, u"13.5");
  EXPECT_EQ(Count(1, EN_CHANGE), 0);
  EXPECT_EQ(Count(1, EN_UPDATE), 1);  // other commands pass
  EXPECT_EQ(GetWindowLongPtrW(parent_, GWLP_WNDPROC), parentProc);

  ui::Type(edit_, u"7");
  EXPECT_EQ(Count(1, EN_CHANGE), 1);
}

TEST_F(SuppressEditChangeTest, NestedSetTextRestoresTheParentOnce) {
  const auto parentProc = GetWindowLongPtrW(parent_, GWLP_WNDPROC);
  ASSERT_TRUE(QorControls::SuppressEditChangeOnSetText(edit_));
  ASSERT_TRUE(QorControls::SuppressEditChangeOnSetText(other_));
  g_nestedEdit = other_;
  SetWindowTextW(edit_, u"1");
  EXPECT_EQ(Count(1, EN_CHANGE), 0);
  EXPECT_EQ(Count(2, EN_CHANGE), 0);
  EXPECT_EQ(Count(2, EN_UPDATE), 1);
  char16_t text[16] = {};
  GetWindowTextW(other_, text, 16);
  EXPECT_EQ(std::u16string(text), u"nested");
  EXPECT_EQ(GetWindowLongPtrW(parent_, GWLP_WNDPROC), parentProc);
  SetWindowTextW(edit_, u"2");  // still quiet, still restored
  EXPECT_EQ(Count(1, EN_CHANGE), 0);
  EXPECT_EQ(GetWindowLongPtrW(parent_, GWLP_WNDPROC), parentProc);
}

// The edit's own procedure, installed before the suppression, sees WM_NCDESTROY with itself put
// back as the window's procedure; the parent's procedure was never left changed.
WNDPROC g_editClassProc = nullptr;
LONG_PTR g_procAtNcDestroy = 0;
LRESULT CALLBACK WatchProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_NCDESTROY) g_procAtNcDestroy = GetWindowLongPtrW(hwnd, GWLP_WNDPROC);
  return CallWindowProcW(g_editClassProc, hwnd, msg, wparam, lparam);
}

TEST_F(SuppressEditChangeTest, ProceduresAreTheOriginalsAfterDestruction) {
  const auto parentProc = GetWindowLongPtrW(parent_, GWLP_WNDPROC);
  g_editClassProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(edit_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WatchProc)));
  ASSERT_TRUE(QorControls::SuppressEditChangeOnSetText(edit_));
  EXPECT_NE(GetWindowLongPtrW(edit_, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&WatchProc));
  SetWindowTextW(edit_, u"5");
  EXPECT_EQ(Count(1, EN_CHANGE), 0);
  g_procAtNcDestroy = 0;
  DestroyWindow(edit_);
  EXPECT_EQ(g_procAtNcDestroy, reinterpret_cast<LONG_PTR>(&WatchProc));
  EXPECT_EQ(GetWindowLongPtrW(parent_, GWLP_WNDPROC), parentProc);
  EXPECT_FALSE(QorControls::SuppressEditChangeOnSetText(edit_));
}

}  // namespace
