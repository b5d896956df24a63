// Menus, accelerator tables and dialogs built from a module's registered resources.
#include <gtest/gtest.h>

#include "platform/rc/rc_binary.h"
#include "platform/win/kernel/resources.h"
#include "platform/win/user/desktop.h"
#include "platform/win/user/dialog.h"
#include "platform/win/user/modal_script.h"
#include "platform/win/user/tests/test_window.h"
#include "platform/win/user/ui_test.h"

// The file's own namespace: its helpers and using-directives stay out of the other test files
// compiled with it in one unity batch.
namespace resources_link_test {

namespace {

struct Bytes {
  std::vector<BYTE> v;
  void Word(WORD w) {
    v.push_back(static_cast<BYTE>(w & 0xFF));
    v.push_back(static_cast<BYTE>(w >> 8));
  }
  void Text(std::u16string_view s) {
    for (char16_t c : s) Word(c);
    Word(0);
  }
};

class ResourceLink : public ::testing::Test {
 protected:
  void SetUp() override {
    sw::ResetDesktop();
    testwin::Register();
    // A classic menu: POPUP "&View" { MENUITEM "&Compress", 1130; MENUITEM SEPARATOR;
    // MENUITEM "E&xpand", 1131, CHECKED GRAYED }.
    menu.Word(0);
    menu.Word(0);
    menu.Word(0x0010 | 0x0080);  // MF_POPUP | MF_END
    menu.Text(u"&View");
    menu.Word(0);
    menu.Word(1130);
    menu.Text(u"&Compress");
    menu.Word(0);
    menu.Word(0);
    menu.Text(u"");
    menu.Word(0x0080 | 0x0008 | 0x0001);  // MF_END | MF_CHECKED | MF_GRAYED
    menu.Word(1131);
    menu.Text(u"E&xpand");
    // ACCELERATORS: VK_LEFT 16802, Shift+VK_LEFT 16804 (last).
    auto accel = [&](BYTE flags, WORD key, WORD cmd) {
      accels.v.push_back(flags);
      accels.v.push_back(0);
      accels.Word(key);
      accels.Word(cmd);
      accels.Word(0);
    };
    accel(0x01, VK_LEFT, 16802);
    accel(0x01 | 0x04 | 0x80, VK_LEFT, 16804);
    sw::DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION;
    t.cx = 100;
    t.cy = 40;
    t.title = u"From resources";
    dialog = rc::EncodeDialog(t);
    items = {
        {RT_MENU, MAKEINTRESOURCEW(127), 0x0409, menu.v.data(), static_cast<DWORD>(menu.v.size())},
        {RT_ACCELERATOR, u"TRELLDRAWACCELS", 0x0409, accels.v.data(),
         static_cast<DWORD>(accels.v.size())},
        {RT_DIALOG, MAKEINTRESOURCEW(123), 0x0409, dialog.data(),
         static_cast<DWORD>(dialog.size())}};
    ASSERT_TRUE(RegisterModuleResources(module, items.data(), items.size()));
  }
  void TearDown() override {
    UnregisterModuleResources(module, items.data());
    sw::ResetDesktop();
  }
  HMODULE module = reinterpret_cast<HMODULE>(0x7E57000);
  Bytes menu, accels;
  std::vector<std::uint8_t> dialog;
  std::vector<ResourceItem> items;
};

TEST_F(ResourceLink, MenuFromTemplate) {
  HMENU bar = LoadMenuW(module, MAKEINTRESOURCEW(127));
  ASSERT_TRUE(bar);
  HMENU view = GetSubMenu(bar, 0);
  ASSERT_TRUE(view);
  EXPECT_EQ(GetMenuItemCount(view), 3);
  EXPECT_EQ(GetMenuItemID(view, 0), 1130u);
  EXPECT_EQ(GetMenuState(view, 1, MF_BYPOSITION) & MF_SEPARATOR, MF_SEPARATOR);
  EXPECT_EQ(GetMenuState(view, 1131, MF_BYCOMMAND) & (MF_CHECKED | MF_GRAYED),
            MF_CHECKED | MF_GRAYED);
  WCHAR text[32];
  GetMenuStringW(view, 1131, text, 32, MF_BYCOMMAND);
  EXPECT_EQ(std::u16string(text), u"E&xpand");
  EXPECT_EQ(LoadMenuW(module, MAKEINTRESOURCEW(999)), nullptr);
  DestroyMenu(bar);
}

TEST_F(ResourceLink, AcceleratorsByName) {
  HWND top = testwin::CreateTop();
  std::vector<WORD> commands;
  testwin::SetHook([&](HWND, UINT m, WPARAM w, LPARAM, LRESULT*) {
    if (m == WM_COMMAND) commands.push_back(LOWORD(w));
    return false;
  });
  HACCEL acc = LoadAcceleratorsW(module, u"trelldrawaccels");  // names ignore case
  ASSERT_TRUE(acc);
  int f = sw::AddMessageFilter([&](MSG& m) { return TranslateAcceleratorW(top, acc, &m); });
  SetFocus(top);
  ui::SetModifiers(true, false);
  ui::Key(VK_LEFT);
  ui::SetModifiers(false, false);
  ui::Key(VK_LEFT);
  EXPECT_EQ(commands, (std::vector<WORD>{16804, 16802}));
  sw::RemoveMessageFilter(f);
}

INT_PTR CALLBACK CloseOnCancel(HWND dlg, UINT msg, WPARAM wp, LPARAM) {
  if (msg == WM_COMMAND && LOWORD(wp) == IDCANCEL) {
    EndDialog(dlg, 5);
    return TRUE;
  }
  return msg == WM_INITDIALOG;
}

TEST_F(ResourceLink, DialogBoxParamFindsTheTemplateById) {
  std::u16string caption;
  sw::test::OnModal(123, [&](HWND dlg) {
    WCHAR buf[64];
    GetWindowTextW(dlg, buf, 64);
    caption = buf;
    PostMessageW(dlg, WM_CLOSE, 0, 0);  // default dialog processing turns it into IDCANCEL
  });
  EXPECT_EQ(DialogBoxParamW(module, MAKEINTRESOURCEW(123), nullptr, CloseOnCancel, 0), 5);
  EXPECT_EQ(caption, u"From resources");
  EXPECT_EQ(DialogBoxParamW(module, MAKEINTRESOURCEW(124), nullptr, CloseOnCancel, 0), -1);
}

}  // namespace

}  // namespace resources_link_test
