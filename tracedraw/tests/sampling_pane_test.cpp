// The sampling control pane over a writable data document that the host's simulated sampler
// fills: the button's text and pressed look from the host's events (also after the document
// closed), the state callback, a click running the before-toggle callback and the host's
// start/stop command, a host without the command, idle updates from the state object, and the
// pictures sampling_pane_{up,down}_{96,144}dpi.png (CARDYX_UI_OUT) checked against the glyphs'
// own colours and the layout's places.
#include "tracedraw/sampling_control_pane.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/host_sampling.h"
#include "host/record_writer.h"
#include "host/sampler.h"
#include "platform/com/com_object.h"
#include "platform/owl/window.h"
#include "platform/theme/uxtheme.h"
#include "platform/win/gdi/gdi.h"
#include "platform/win/user/desktop.h"
#include "platform/win/user/window_dc.h"
#include "testsuite/imagecheck/golden.h"
#include "testsuite/test_host.h"

// The file's own namespace: its helpers and using-directives stay out of the other test files
// compiled with it in one unity batch.
namespace sampling_pane_test {

namespace {

using TrellLib::SamplingControlPaneWin;

// The glyphs' fills: the start triangle and the stop square.
constexpr COLORREF kStartGreen = RGB(0x2A, 0x9D, 0x3C);
constexpr COLORREF kStopRed = RGB(0xC0, 0x39, 0x2B);

class SamplingPane : public ::testing::Test {
 protected:
  void SetUp() override {
    sw::ResetDesktop();
    theme::Reset();
    gdi::ResetSysColors();
    host_.emplace();
    app_ = std::make_unique<owl::TApplication>();
    auto data = std::make_unique<HostDoc::DataDocument>(0.001);
    data->AddChannel(u"Pressure", u"mmHg");
    data->AddRecord();
    data->SetSamples(0, 0, std::vector<float>(5000, 1.0f));
    source_ = ComPtr<Kiv::HostDataDocument>(new Kiv::HostDataDocument(std::move(data)), false);
    target_ = ComPtr<Kiv::HostDataDocument>(Kiv::CreateWritableDataDocument(), false);
    sampler_ = ComPtr<Kiv::SimulatedSampler>(new Kiv::SimulatedSampler(source_.Get(), 1000), false);
    sampler_->SetPumped(false);
    sampler_->Install();
    ASSERT_EQ(sampler_->AttachRecording(Doc()), S_OK);
  }
  void TearDown() override {
    frame_.reset();
    app_.reset();
    sampler_->Uninstall();
    sampler_.Reset();
    target_.Reset();
    source_.Reset();
    sw::ResetDesktop();
    theme::Reset();
    host_.reset();
    gdi::ScreenCaps().dpiX = gdi::ScreenCaps().dpiY = 96;
  }
  IUnknown* Doc() const { return static_cast<ITrellDataDocument*>(target_.Get()); }

  // The pane in a frame at (10, 10), `width` wide and as high as it wants.
  SamplingControlPaneWin* MakePane(int width = 160) {
    frame_ = std::make_unique<owl::TWindow>(nullptr, u"frame");
    frame_->Attr.Style = WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN;
    frame_->Attr.X = 100;
    frame_->Attr.Y = 100;
    frame_->Attr.W = width + 20;
    frame_->Attr.H = 80;
    EXPECT_TRUE(frame_->Create());
    app_->SetMainWindow(frame_.get());
    auto* pane = new SamplingControlPaneWin(frame_.get(), Doc());
    pane->SetStateChangedCallback([this](bool s) { states_.push_back(s); });
    EXPECT_TRUE(pane->Create());
    const SIZE want = pane->GetDesiredSize();
    pane->SetRect(RECT{10, 10, 10 + width, 10 + want.cy});
    sw::PumpUntilIdle();
    return pane;
  }
  static std::u16string Text(const SamplingControlPaneWin* pane) {
    return pane->Button()->GetText();
  }
  static bool Down(const SamplingControlPaneWin* pane) {
    return pane->Button()->GetButtonState() == owl::TButtonGadget::Down;
  }
  // A left click on the button's centre, and the posted command handled.
  static void Click(SamplingControlPaneWin* pane) {
    const RECT b = pane->Button()->GetBounds();
    const LPARAM at = MAKELPARAM((b.left + b.right) / 2, (b.top + b.bottom) / 2);
    ::SendMessageW(pane->HWindow, WM_LBUTTONDOWN, MK_LBUTTON, at);
    ::SendMessageW(pane->HWindow, WM_LBUTTONUP, 0, at);
    sw::PumpUntilIdle();
  }
  void SetDpi(UINT dpi) {
    gdi::ScreenCaps().dpiX = gdi::ScreenCaps().dpiY = static_cast<int>(dpi);
    HMONITOR primary = sw::Monitors().front();
    sw::MonitorSpec spec = *sw::GetMonitorSpec(primary);
    spec.dpi_x = spec.dpi_y = dpi;
    sw::SetMonitorSpec(primary, spec);
  }

  std::optional<TestSuite::TestHost> host_;
  std::unique_ptr<owl::TApplication> app_;
  std::unique_ptr<owl::TWindow> frame_;
  ComPtr<Kiv::HostDataDocument> source_, target_;
  ComPtr<Kiv::SimulatedSampler> sampler_;
  std::vector<bool> states_;
};

TEST_F(SamplingPane, TheButtonFollowsTheHostsSamplingEvents) {
  SamplingControlPaneWin* pane = MakePane();
  EXPECT_EQ(Text(pane), u"Start ");  // with its trailing space
  EXPECT_FALSE(Down(pane));
  EXPECT_FALSE(pane->MonitorFlag());
  EXPECT_EQ(pane->Button()->GetId(), TrellLib::kCmdStartStopSampling);
  EXPECT_EQ(pane->GetHintText(TrellLib::kCmdStartStopSampling), u"Start/Stop Sampling");

  ASSERT_EQ(sampler_->Start(kSamplingPositionUnset, VARIANT_TRUE), S_OK);
  EXPECT_EQ(Text(pane), u"Stop");
  EXPECT_TRUE(Down(pane));
  EXPECT_EQ(states_, std::vector<bool>{true});

  // A clear flag of B + 0 changes nothing (no call either).
  Kiv::HostSampling::RaiseOnDocument(target_.Get(), Kiv::SamplingEventId(kSamplingEventState), 0);
  EXPECT_EQ(Text(pane), u"Stop");
  EXPECT_TRUE(Down(pane));
  EXPECT_EQ(states_, std::vector<bool>{true});

  // Stop: B + 0 (clear, ignored), B + 16 and B + 1 each show "Start ".
  ASSERT_EQ(sampler_->Stop(0), S_OK);
  EXPECT_EQ(Text(pane), u"Start ");
  EXPECT_FALSE(Down(pane));
  EXPECT_EQ(states_, (std::vector<bool>{true, false, false}));

  // The callback hears every SetSamplingState, also one that changes nothing.
  states_.clear();
  pane->SetSamplingState(false);
  pane->SetSamplingState(false);
  EXPECT_EQ(states_, (std::vector<bool>{false, false}));
}

TEST_F(SamplingPane, AfterTheDocumentClosedOnlyTheStoppedEventStillResetsTheButton) {
  SamplingControlPaneWin* pane = MakePane();
  ASSERT_EQ(sampler_->Start(kSamplingPositionUnset, VARIANT_TRUE), S_OK);
  ASSERT_EQ(Text(pane), u"Stop");
  // Another document's closing is not this pane's.
  ComPtr<Kiv::HostDataDocument> other(Kiv::CreateWritableDataDocument(), false);
  Kiv::CloseDataDocument(other.Get());
  EXPECT_FALSE(pane->IsClosed());

  // Closing announces 0x80000001, then stops sampling (B + 16 after the close).
  Kiv::CloseDataDocument(target_.Get());
  EXPECT_TRUE(pane->IsClosed());
  EXPECT_EQ(Text(pane), u"Start ");
  EXPECT_FALSE(Down(pane));

  // Once closed, B + 0 with a set flag and B + 1 are ignored; B + 16 still resets.
  pane->SetSamplingState(true);
  states_.clear();
  Kiv::HostSampling::RaiseOnDocument(target_.Get(), Kiv::SamplingEventId(kSamplingEventIdle), 0);
  Kiv::HostSampling::RaiseOnDocument(target_.Get(), Kiv::SamplingEventId(kSamplingEventState), 1);
  EXPECT_EQ(Text(pane), u"Stop");
  EXPECT_TRUE(states_.empty());
  Kiv::HostSampling::RaiseOnDocument(target_.Get(), Kiv::SamplingEventId(kSamplingEventStopped),
                                     kStopFlagRequested);
  EXPECT_EQ(Text(pane), u"Start ");
  EXPECT_EQ(states_, std::vector<bool>{false});
}

TEST_F(SamplingPane, AClickRunsTheBeforeToggleCallbackThenTheHostCommand) {
  SamplingControlPaneWin* pane = MakePane();
  std::vector<std::size_t> executesSeen;
  pane->SetBeforeToggleCallback(
      [&] { executesSeen.push_back(host_->host().SamplingSide().CommandExecutes().size()); });
  Click(pane);
  // The callback came first (no execute yet), then the command ran with 0 and sampling started.
  EXPECT_EQ(executesSeen, std::vector<std::size_t>{0});
  EXPECT_EQ(host_->host().SamplingSide().CommandExecutes(), std::vector<LONG_PTR>{0});
  EXPECT_TRUE(sampler_->IsSampling());
  EXPECT_EQ(Text(pane), u"Stop");
  EXPECT_TRUE(Down(pane));
  Click(pane);
  EXPECT_EQ(executesSeen, (std::vector<std::size_t>{0, 1}));
  EXPECT_FALSE(sampler_->IsSampling());
  EXPECT_EQ(Text(pane), u"Start ");
}

TEST_F(SamplingPane, WithoutAHostCommandAClickDoesNothing) {
  host_->host().SamplingSide().OfferStartStopCommand(false);
  SamplingControlPaneWin* pane = MakePane();
  EXPECT_EQ(pane->Command(), nullptr);
  int before = 0;
  pane->SetBeforeToggleCallback([&] { ++before; });
  Click(pane);
  EXPECT_EQ(before, 0);
  EXPECT_TRUE(host_->host().SamplingSide().CommandExecutes().empty());
  EXPECT_FALSE(sampler_->IsSampling());
  EXPECT_EQ(Text(pane), u"Start ");
}

TEST_F(SamplingPane, IdleUpdatesEnableAndCheckTheButtonFromTheStateObject) {
  // A pane made while the host samples starts pressed.
  ASSERT_EQ(sampler_->Start(kSamplingPositionUnset, VARIANT_TRUE), S_OK);
  SamplingControlPaneWin* pane = MakePane();
  EXPECT_EQ(Text(pane), u"Stop");
  EXPECT_TRUE(Down(pane));
  EXPECT_TRUE(pane->Button()->GetEnabled());
  // Shown wrongly by hand, the next idle update puts it right.
  pane->SetSamplingState(false);
  ASSERT_EQ(Text(pane), u"Start ");
  sw::PumpUntilIdle();
  EXPECT_EQ(Text(pane), u"Stop");
  EXPECT_TRUE(Down(pane));
  // The host's sampler goes: the command is unavailable and the host does not sample.
  sampler_->Uninstall();
  sw::PumpUntilIdle();
  EXPECT_FALSE(pane->Button()->GetEnabled());
  EXPECT_EQ(Text(pane), u"Start ");
  EXPECT_FALSE(Down(pane));
  sampler_->Install();
  sw::PumpUntilIdle();
  EXPECT_TRUE(pane->Button()->GetEnabled());
  EXPECT_TRUE(Down(pane));
}

TEST_F(SamplingPane, ADocumentWithoutSamplingStateKeepsTheButtonAsItIs) {
  frame_ = std::make_unique<owl::TWindow>(nullptr, u"frame");
  frame_->Attr.Style = WS_POPUP | WS_VISIBLE;
  frame_->Attr.W = 200;
  frame_->Attr.H = 60;
  ASSERT_TRUE(frame_->Create());
  app_->SetMainWindow(frame_.get());
  auto* pane = new SamplingControlPaneWin(frame_.get(), nullptr);
  ASSERT_TRUE(pane->Create());
  EXPECT_EQ(pane->SamplingState(), nullptr);
  pane->SetSamplingState(true);
  sw::PumpUntilIdle();
  EXPECT_EQ(Text(pane), u"Stop");
  EXPECT_TRUE(Down(pane));
}

// Counts the pixels of exactly one colour in a rectangle of the picture.
int CountColour(const gdi::Surface& s, RECT r, COLORREF c) {
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) n += s.ColorAt(x, y) == c ? 1 : 0;
  return n;
}

class SamplingPanePicture : public SamplingPane, public ::testing::WithParamInterface<UINT> {};

TEST_P(SamplingPanePicture, BothStates) {
  const UINT dpi = GetParam();
  SetDpi(dpi);
  const double scale = dpi / 96.0;
  SamplingControlPaneWin* pane = MakePane(static_cast<int>(160 * scale));
  for (const bool sampling : {false, true}) {
    if (sampling) {
      ASSERT_EQ(sampler_->Start(kSamplingPositionUnset, VARIANT_TRUE), S_OK);
    }
    sw::PumpUntilIdle();
    const gdi::Surface picture = sw::RenderWindow(frame_->HWindow);
    imagecheck::WritePicture(picture, std::string("sampling_pane_") + (sampling ? "down" : "up") +
                                          "_" + std::to_string(dpi) + "dpi");
    const RECT place = pane->GetRect();
    EXPECT_EQ(place.left, 10);
    EXPECT_EQ(place.top, 10);
    // The button takes the window's width less the gadget window's margins.
    const RECT b = pane->Button()->GetBounds();
    EXPECT_GE(b.right - b.left, place.right - place.left - 8);
    owl::TRect text, glyph;
    pane->Button()->GetTextGlyphRects(text, glyph);
    // The glyph is 20 × 20 scaled for the DPI, left of the text (layout style 2), and it is the
    // start triangle while up, the stop square while down; the other's colour is absent.
    const SIZE g = pane->Button()->GetGlyphDesiredSize();
    EXPECT_EQ(g.cx, static_cast<LONG>(20 * scale));
    EXPECT_EQ(g.cy, static_cast<LONG>(20 * scale));
    EXPECT_LE(glyph.right, text.left);
    const RECT whole{place.left, place.top, place.right, place.bottom};
    const RECT glyphOnFrame{place.left + glyph.left, place.top + glyph.top,
                            place.left + glyph.right, place.top + glyph.bottom};
    if (sampling) {
      // The square spans 10 of the glyph's 20 units: at least (10 × scale − 1)² whole pixels.
      const int side = static_cast<int>(10 * scale) - 1;
      EXPECT_GE(CountColour(picture, glyphOnFrame, kStopRed), side * side);
      EXPECT_EQ(CountColour(picture, whole, kStartGreen), 0);
    } else {
      // The triangle (base 12, height 10 units) covers 60 square units: about 60 × scale².
      const int area = CountColour(picture, glyphOnFrame, kStartGreen);
      EXPECT_GT(area, static_cast<int>(45 * scale * scale));
      EXPECT_LT(area, static_cast<int>(70 * scale * scale));
      EXPECT_EQ(CountColour(picture, whole, kStopRed), 0);
    }
    // Dark text pixels right of the glyph.
    int dark = 0;
    for (int y = place.top + text.top; y < place.top + text.bottom; ++y)
      for (int x = place.left + text.left; x < place.left + text.right; ++x) {
        const COLORREF c = picture.ColorAt(x, y);
        dark += GetRValue(c) < 80 && GetGValue(c) < 80 && GetBValue(c) < 80 ? 1 : 0;
      }
    EXPECT_GT(dark, static_cast<int>(10 * scale));
    // The text in a font of the window's DPI: "Start" takes 10 rows at 96 DPI, "Stop" with its
    // descender 13, and as many scaled at every DPI.
    int top = -1, bottom = -1;
    for (int y = place.top + text.top; y < place.top + text.bottom; ++y)
      for (int x = place.left + text.left; x < place.left + text.right; ++x) {
        const COLORREF c = picture.ColorAt(x, y);
        if (GetRValue(c) < 80 && GetGValue(c) < 80 && GetBValue(c) < 80) {
          if (top < 0) top = y;
          bottom = y + 1;
          break;
        }
      }
    ASSERT_GE(top, 0);
    EXPECT_NEAR(bottom - top, (sampling ? 13 : 10) * scale, 2.0);
  }
}

INSTANTIATE_TEST_SUITE_P(Dpi, SamplingPanePicture, ::testing::Values(96u, 144u, 192u),
                         [](const auto& info) { return "At" + std::to_string(info.param); });

}  // namespace

}  // namespace sampling_pane_test
