// The window seams: their headless fallbacks, what a filled seam changes for the window-free
// code that asks it, and the module's attach/detach hooks in either order of setting.
#include "hostclient/window_seams.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "hostclient/channel_helpers.h"
#include "hostclient/module_state.h"

namespace {

std::vector<std::u16string> g_boxes;
void RecordBox(const WCHAR* text, const WCHAR* caption) {
  g_boxes.push_back(std::u16string(caption) + u"|" + text);
}
int EightBitScreen() { return 8; }
int TrueColourScreen() { return 24; }

TEST(WindowSeams, FallbacksAreHeadlessAndFilledSeamsAnswer) {
  WindowSeams::SetMessageBox(nullptr);
  WindowSeams::SetScreenBitsPerPixel(nullptr);
  EXPECT_EQ(WindowSeams::ScreenBitsPerPixel(), 32);
  WindowSeams::ShowMessageBox(u"text", u"caption");  // nothing to see, nothing thrown
  // Without the window side the system time is the C library's.
  WindowSeams::SetSystemTimeSeconds(nullptr);
  const double before = static_cast<double>(std::time(nullptr));
  const double now = WindowSeams::SystemTimeSeconds();
  EXPECT_GE(now, before);
  EXPECT_LE(now, before + 5.0);

  g_boxes.clear();
  WindowSeams::SetMessageBox(&RecordBox);
  WindowSeams::ShowMessageBox(u"Trell failed to load x", u"Trell load failed");
  EXPECT_EQ(g_boxes, std::vector<std::u16string>{u"Trell load failed|Trell failed to load x"});
  WindowSeams::SetMessageBox(nullptr);
}

TEST(WindowSeams, PaletteReadsTheScreenDepthThroughTheSeam) {
  // An 8-bit screen gets the first 12 basic colours, a deeper one all 20 (no host palette).
  WindowSeams::SetScreenBitsPerPixel(&EightBitScreen);
  Cardyx::InitChannelPalette(false, 32);  // the host-palette marker, so the next call reinitialises
  Cardyx::InitChannelPalette(true);
  EXPECT_EQ(Cardyx::ChannelPalette().count, 12);
  WindowSeams::SetScreenBitsPerPixel(&TrueColourScreen);
  Cardyx::InitChannelPalette(false);
  Cardyx::InitChannelPalette(true);
  EXPECT_EQ(Cardyx::ChannelPalette().count, 20);
  WindowSeams::SetScreenBitsPerPixel(nullptr);
}

std::vector<std::intptr_t> g_hookCalls;  // attached instances; -1 for a detach
void AttachHook(HMODULE instance) {
  g_hookCalls.push_back(reinterpret_cast<std::intptr_t>(instance));
}
void DetachHook() { g_hookCalls.push_back(-1); }

TEST(ModuleStateHooks, RunOnceWhetherSetBeforeOrAfterTheAttach) {
  auto* const instance = reinterpret_cast<HMODULE>(std::intptr_t{0x5150});
  // Set before the attach: run by the attach and by the detach.
  g_hookCalls.clear();
  ModuleState::SetProcessHooks(&AttachHook, &DetachHook);
  EXPECT_TRUE(g_hookCalls.empty());
  ModuleState::ProcessAttach(instance);
  EXPECT_EQ(ModuleState::Instance(), instance);
  ModuleState::ProcessDetach();
  EXPECT_EQ(ModuleState::Instance(), nullptr);
  EXPECT_EQ(g_hookCalls, (std::vector<std::intptr_t>{0x5150, -1}));

  // Set after the attach: run at once with the recorded instance.
  ModuleState::SetProcessHooks(nullptr, nullptr);
  g_hookCalls.clear();
  ModuleState::ProcessAttach(instance);
  EXPECT_TRUE(g_hookCalls.empty());
  ModuleState::SetProcessHooks(&AttachHook, &DetachHook);
  EXPECT_EQ(g_hookCalls, std::vector<std::intptr_t>{0x5150});
  ModuleState::SetProcessHooks(nullptr, nullptr);
  ModuleState::ProcessDetach();
  EXPECT_EQ(g_hookCalls, std::vector<std::intptr_t>{0x5150});  // removed hooks are not run
  ModuleState::GiveDeferredNotice();  // the notice left pending by the handle without a version
}

}  // namespace
