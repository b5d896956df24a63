// The window side's halves of the split helpers: the platform command bridge, the constants read
// from the window system, and the seams and resource module the window side fills.
#include <gtest/gtest.h>

#include <cstdint>

#include "hostclient/module_state.h"
#include "hostclient/tests/fake_host_command.h"
#include "hostclient/ui/module_ui_constants.h"
#include "hostclient/ui/owl_command_bridge.h"
#include "hostclient/ui/resource_module.h"
#include "hostclient/ui/ui_seams.h"
#include "hostclient/window_seams.h"
#include "platform/owl/command_enabler.h"
#include "platform/owl/module.h"
#include "platform/win/gdi/user_draw.h"
#include "platform/win/user/desktop.h"
#include "platform/win/user/modal_script.h"

namespace {

TEST(OwlCommandBridge, CarriesStateToThePlatformEnabler) {
  FakeHostCommand command;
  owl::TCommandEnabler ce(0x560E);
  UpdateOwlCommandEnabler(ce, &command);
  EXPECT_TRUE(ce.GetEnabled());
  EXPECT_EQ(ce.GetText(), u"Start");
  command.enable = false;
  UpdateOwlCommandEnabler(ce, &command);
  EXPECT_FALSE(ce.GetEnabled());

  // Without a host command: disabled, and the old text is replaced by the empty one.
  owl::TCommandEnabler none(0x560E);
  none.SetText(u"old");
  UpdateOwlCommandEnabler(none, nullptr);
  EXPECT_FALSE(none.GetEnabled());
  EXPECT_EQ(none.GetText(), u"");
}

TEST(ModuleUiConstants, ReadFromTheWindowSystemOnce) {
  UINT first = ModuleConstants::GetWindowContextMessage();
  EXPECT_GE(first, 0xC000u);  // the registered-message range
  EXPECT_EQ(ModuleConstants::GetWindowContextMessage(), first);
  const auto& colours = ModuleConstants::SystemColourSnapshot();
  EXPECT_EQ(colours[0], GetSysColor(COLOR_BTNTEXT));
  EXPECT_EQ(colours[2], GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(colours[4], RGB(255, 255, 255));
  EXPECT_EQ(colours[5], GetSysColor(COLOR_WINDOW));
}

TEST(UiSeams, FillTheSeamsAndKeepTheResourceModuleOfOneInstance) {
  InstallHostclientUiSeams();
  EXPECT_EQ(WindowSeams::ScreenBitsPerPixel(), 32);  // the stand-in screen is true colour

  // The system time is the platform's clock in whole seconds since 1970: it starts at
  // 2026-01-01 00:00:00 UTC (1767225600 s).
  sw::ResetDesktop();
  EXPECT_EQ(WindowSeams::SystemTimeSeconds(), 1767225600.0);
  sw::clock::Advance(90500);
  EXPECT_EQ(WindowSeams::SystemTimeSeconds(), 1767225690.0);

  // The message box seam reaches the platform's message box.
  sw::test::AnswerMessageBox(IDOK);
  WindowSeams::ShowMessageBox(u"Trell failed to load x", u"Trell load failed");
  ASSERT_FALSE(sw::test::MessageBoxLog().empty());
  const sw::test::MessageBoxRecord& box = sw::test::MessageBoxLog().back();
  EXPECT_EQ(box.owner, nullptr);
  EXPECT_EQ(box.text, u"Trell failed to load x");
  EXPECT_EQ(box.caption, u"Trell load failed");
  EXPECT_EQ(box.flags, static_cast<UINT>(MB_OK));

  // Attach creates the resource module over the instance; installing again keeps that module;
  // detach deletes it.
  auto* const instance = reinterpret_cast<HMODULE>(std::intptr_t{0x6160});
  ModuleState::ProcessAttach(instance);
  owl::TModule* module = ModuleState::ResourceModule();
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(module->GetHandle(), instance);
  InstallHostclientUiSeams();
  EXPECT_EQ(ModuleState::ResourceModule(), module);
  ModuleState::ProcessDetach();
  EXPECT_EQ(ModuleState::ResourceModule(), nullptr);
  ModuleState::GiveDeferredNotice();
}

}  // namespace
