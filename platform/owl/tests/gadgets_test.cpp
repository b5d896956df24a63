// Gadget windows: tiling, command enabling at idle time, clicks.
#include "platform/owl/gadgets.h"

#include <gtest/gtest.h>

#include <array>
#include <map>

#include "platform/rc/rc_binary.h"
#include "platform/win/kernel/resources.h"
#include "platform/win/user/commctrl.h"
#include "platform/win/user/desktop.h"
#include "platform/win/user/ui_test.h"

namespace {

constexpr int CM_ZOOM = 106;
constexpr int CM_PAN = 107;
constexpr int CM_FIT = 108;

class TFrame : public owl::TWindow {
 public:
  TFrame() : TWindow(nullptr, u"frame") {
    Attr.Style = WS_POPUP | WS_VISIBLE;
    Attr.X = Attr.Y = 0;
    Attr.W = 400;
    Attr.H = 200;
  }
  std::vector<int> commands;
  bool pan_enabled = false;
  int fit_check = owl::TCommandEnabler::Unchecked;
  void CmZoom() { commands.push_back(CM_ZOOM); }
  void CmPan() { commands.push_back(CM_PAN); }
  void CmFit() { commands.push_back(CM_FIT); }
  void CePan(owl::TCommandEnabler& ce) { ce.Enable(pan_enabled); }
  void CeFit(owl::TCommandEnabler& ce) {
    ce.Enable(true);
    ce.SetCheck(fit_check);
    if (!fit_tip.empty()) ce.SetText(fit_tip.c_str());
  }
  std::u16string fit_tip;
  DECLARE_RESPONSE_TABLE(TFrame);
};

DEFINE_RESPONSE_TABLE1(TFrame, owl::TWindow)
EV_COMMAND(CM_ZOOM, CmZoom), EV_COMMAND(CM_PAN, CmPan), EV_COMMAND(CM_FIT, CmFit),
    EV_COMMAND_ENABLE(CM_PAN, CePan), EV_COMMAND_ENABLE(CM_FIT, CeFit), END_RESPONSE_TABLE;

class Gadgets : public ::testing::Test {
 protected:
  void SetUp() override {
    sw::ResetDesktop();
    app = std::make_unique<owl::TApplication>();
    frame = std::make_unique<TFrame>();
    bar = new owl::TGadgetWindow(frame.get());
    bar->Attr.W = 300;
    bar->Attr.H = 10;
    bar->Insert(*new owl::TButtonGadget(nullptr, CM_ZOOM, owl::TButtonGadget::Command, true));
    bar->Insert(*new owl::TButtonGadget(nullptr, CM_PAN));
    bar->Insert(*new owl::TButtonGadget(nullptr, CM_FIT, owl::TButtonGadget::NonExclusive));
    ASSERT_TRUE(frame->Create());
    app->SetMainWindow(frame.get());
    sw::PumpUntilIdle();
  }
  void TearDown() override {
    frame.reset();
    app.reset();
    sw::ResetDesktop();
  }
  POINT CentreOf(int id) {
    owl::TRect b = bar->GadgetWithId(id)->GetBounds();
    return POINT{(b.left + b.right) / 2, (b.top + b.bottom) / 2};
  }
  std::unique_ptr<owl::TApplication> app;
  std::unique_ptr<TFrame> frame;
  owl::TGadgetWindow* bar = nullptr;
};

TEST_F(Gadgets, TileFromTheLeftMarginAndShrinkWrapTheHeight) {
  // A glyph-less button gadget: a 16 x 16 cell, 2-pixel margins and a 2-pixel raised border on
  // each side = 24 x 24; the window adds its own 2-pixel margins.
  owl::TSize desired;
  bar->GetDesiredSize(desired);
  EXPECT_EQ(desired, owl::TSize(3 * 24 + 4, 24 + 4));
  EXPECT_EQ(bar->GadgetWithId(CM_ZOOM)->GetBounds(), owl::TRect(2, 2, 26, 26));
  EXPECT_EQ(bar->GadgetWithId(CM_FIT)->GetBounds(), owl::TRect(50, 2, 74, 26));
  EXPECT_EQ(bar->GetWindowRect().Height(), 28);  // shrink-wrapped height
  EXPECT_EQ(bar->GetWindowRect().Width(), 300);  // width as created
}

// The tooltip is owned by the top-level frame, which outlives the bar: the bar takes it along,
// whether its window is destroyed first or its object is deleted first.
TEST_F(Gadgets, TheTooltipGoesWithTheBar) {
  HWND tip = bar->GetTooltip();
  ASSERT_TRUE(::IsWindow(tip));
  ::DestroyWindow(bar->GetHandle());
  EXPECT_FALSE(::IsWindow(tip));
  EXPECT_TRUE(::IsWindow(frame->GetHandle()));

  auto* second = new owl::TGadgetWindow(frame.get());
  second->Insert(*new owl::TButtonGadget(nullptr, CM_ZOOM));
  ASSERT_TRUE(second->Create());
  tip = second->GetTooltip();
  ASSERT_TRUE(::IsWindow(tip));
  delete second;
  EXPECT_FALSE(::IsWindow(tip));
}

TEST_F(Gadgets, AGadgetThatStopsShrinkWrappingKeepsTheSizeItIsGiven) {
  // CM_PAN: width shrink-wrapped (24 as above), height given: 40; the window's height follows.
  owl::TGadget* pan = bar->GadgetWithId(CM_PAN);
  pan->SetShrinkWrap(true, false);
  pan->SetSize(owl::TSize(0, 40));
  owl::TSize desired;
  pan->GetDesiredSize(desired);
  EXPECT_EQ(desired, owl::TSize(24, 40));
  bar->GetDesiredSize(desired);
  EXPECT_EQ(desired, owl::TSize(3 * 24 + 4, 40 + 4));
  EXPECT_EQ(bar->GetWindowRect().Height(), 44);
  // CM_ZOOM: measured, then fixed at that width while it would shrink-wrap to 24.
  owl::TGadget* zoom = bar->GadgetWithId(CM_ZOOM);
  zoom->SetShrinkWrap(false, true);
  zoom->SetSize(owl::TSize(50, 24));
  zoom->GetDesiredSize(desired);
  EXPECT_EQ(desired, owl::TSize(50, 24));
  EXPECT_EQ(zoom->GetBounds().Width(), 50);
  EXPECT_EQ(pan->GetBounds().left, 2 + 50);  // the next gadget moved along
  EXPECT_EQ(pan->GetBounds().Height(), 40);
}

TEST_F(Gadgets, IdleCommandEnablingDisablesAndChecks) {
  EXPECT_TRUE(bar->GadgetWithId(CM_ZOOM)->GetEnabled());  // nobody answers: stays as built
  EXPECT_FALSE(bar->GadgetWithId(CM_PAN)->GetEnabled());
  ui::Click(bar->HWindow, CentreOf(CM_PAN));
  EXPECT_TRUE(frame->commands.empty());
  frame->pan_enabled = true;
  frame->fit_check = owl::TCommandEnabler::Checked;
  sw::PumpUntilIdle();
  EXPECT_TRUE(bar->GadgetWithId(CM_PAN)->GetEnabled());
  auto* fit = static_cast<owl::TButtonGadget*>(bar->GadgetWithId(CM_FIT));
  EXPECT_EQ(fit->GetButtonState(), owl::TButtonGadget::Down);
  ui::Click(bar->HWindow, CentreOf(CM_PAN));
  ui::Click(bar->HWindow, CentreOf(CM_ZOOM));
  EXPECT_EQ(frame->commands, (std::vector<int>{CM_PAN, CM_ZOOM}));
}

TEST_F(Gadgets, ReleaseOutsideTheGadgetDoesNotActivate) {
  POINT c = CentreOf(CM_ZOOM);
  ui::MouseDown(bar->HWindow, c);
  EXPECT_TRUE(static_cast<owl::TButtonGadget*>(bar->GadgetWithId(CM_ZOOM))->IsPressed());
  ui::MouseUp(bar->HWindow, POINT{200, c.y});
  EXPECT_TRUE(frame->commands.empty());
  EXPECT_EQ(GetCapture(), nullptr);
}

// Tip texts: a command-enable handler's SetText wins; otherwise the module's string with the
// gadget's id, the part after "\n" when it has one; a gadget with neither has an empty tip.
TEST(GadgetTips, ComeFromTheEnablerElseTheModuleStrings) {
  sw::ResetDesktop();
  std::array<std::u16string, 16> block;  // strings 96..111
  block[CM_ZOOM % 16] = u"Zoom in on the graph\nZoom in";
  block[CM_PAN % 16] = u"Pan";
  auto bytes = rc::EncodeStringBlock(block);
  std::vector<ResourceItem> items{{RT_STRING, MAKEINTRESOURCEW(CM_ZOOM / 16 + 1), 0x0409,
                                   bytes.data(), static_cast<DWORD>(bytes.size())}};
  HMODULE instance = reinterpret_cast<HMODULE>(0x6AD6E7);
  ASSERT_TRUE(RegisterModuleResources(instance, items.data(), items.size()));
  {
    owl::TModule module(instance);
    owl::TApplication app;
    TFrame frame;
    frame.fit_tip = u"Fit to window";
    auto* bar = new owl::TGadgetWindow(&frame, owl::TGadgetWindow::Horizontal, nullptr, &module);
    for (int id : {CM_ZOOM, CM_PAN, CM_FIT, 109})
      bar->Insert(*new owl::TButtonGadget(nullptr, id, owl::TButtonGadget::Command, true));
    ASSERT_TRUE(frame.Create());
    app.SetMainWindow(&frame);
    sw::PumpUntilIdle();
    std::map<UINT_PTR, std::u16string> tips;
    for (const auto& tool : sw::ToolTipTools(bar->GetTooltip())) tips[tool.id] = tool.text;
    EXPECT_EQ(tips[CM_ZOOM], u"Zoom in");
    EXPECT_EQ(tips[CM_PAN], u"Pan");
    EXPECT_EQ(tips[CM_FIT], u"Fit to window");
    EXPECT_EQ(tips[109], u"");
    // Texts follow the enabler at idle time.
    frame.fit_tip = u"Fit again";
    sw::PumpUntilIdle();
    for (const auto& tool : sw::ToolTipTools(bar->GetTooltip())) tips[tool.id] = tool.text;
    EXPECT_EQ(tips[CM_FIT], u"Fit again");
    frame.Destroy();
  }
  UnregisterModuleResources(instance, items.data());
  sw::ResetDesktop();
}

// A command-enable handler's text and check reach a text-showing button unless the gadget ignores
// them; the enabler records them either way, and the enabled state always passes.
TEST(GadgetEnabler, IgnoredTextsAndChecksStayOnTheEnablerOnly) {
  struct Case {
    bool ignore_text, ignore_check;
    const char16_t* text;
    owl::TButtonGadget::TState state;
  };
  const Case cases[] = {
      {false, false, u"Fit", owl::TButtonGadget::Down},
      {true, false, u"old", owl::TButtonGadget::Down},
      {false, true, u"Fit", owl::TButtonGadget::Up},
      {true, true, u"old", owl::TButtonGadget::Up},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ignore_text << c.ignore_check);
    owl::TButtonTextGadget gadget(CM_FIT, nullptr, owl::TButtonTextGadget::sText,
                                  owl::TButtonGadget::NonExclusive);
    gadget.SetText(u"old");
    gadget.SetIgnoreEnablerText(c.ignore_text);
    gadget.SetIgnoreEnablerCheck(c.ignore_check);
    owl::TButtonGadgetEnabler enabler(nullptr, gadget);
    enabler.Enable(true);
    enabler.SetText(u"Fit");
    enabler.SetCheck(owl::TCommandEnabler::Checked);
    EXPECT_TRUE(gadget.GetEnabled());
    EXPECT_EQ(gadget.GetText(), c.text);
    EXPECT_EQ(gadget.GetButtonState(), c.state);
    EXPECT_EQ(enabler.GetText(), u"Fit");
    EXPECT_EQ(enabler.GetCheck(), owl::TCommandEnabler::Checked);
  }
}

}  // namespace
