// zoom_control_window.h — TrellDraw::ZoomControlWin: the horizontal zoom control under a data
// pane's lanes. A themed, borderless gadget window (no background erase) holding, left to right:
// show latest data (command and glyph 2149, with creation flag 0x80000000), auto-scale
// horizontally (213, with flag 0x20000000), compress (109), the ratio button (214: the current
// samples per pixel as text, e.g. "5k:1" or "x10", opening the ratio menu "XCOMPRESSEXPAND") and
// expand (103). Flag 0x10000000 adds WS_CLIPSIBLINGS. Commands go to the pane: compress and
// expand step the ratio, a menu item (1130-1150) sets its ratio, show latest scrolls to the end
// of the data, auto-scale asks the pane to fit (which it does not offer), 102 turns scrolling
// while sampling on when show latest is not pressed. Each button is enabled when the pane's
// window is (the pane's can-do questions 1 to 5); tooltips are the module's texts 26006-26014.
//
// Ratios: x = numerator / denominator samples per pixel, shown with three significant digits:
// x from 999.5 (which rounds to 1000) as x/1000 "k:1", 1 <= x < 999.5 as x ":1", 0 as "x?", below 1
// as "x" 1/x, and where 1/x is 999.5 or more (a lane of a thousand pixels and more over a few
// samples) as "x" 1/x/1000 "k": "x1.1k".
// The show-latest glyph flashes (0.1 s window-less timer) while the pane samples and the view is
// away from the latest data. User-interface thread only.
#pragma once
#include <cstdint>
#include <map>

#include "controls/ux_gadget_window.h"
#include "controls/ux_menu_gadget.h"
#include "controls/ux_sizable_button_gadget.h"
#include "tracedraw/data_pane.h"

namespace TrellDraw {

// Commands (and glyph resources) of the zoom control.
inline constexpr int kCmdExpand = 103;
inline constexpr int kCmdCompress = 109;
inline constexpr int kCmdAutoScale = 213;
inline constexpr int kCmdRatio = 214;
inline constexpr int kCmdShowLatest = 2149;
inline constexpr int kCmdScrollWhileSampling = 102;
inline constexpr int kCmdFirstRatio = 1130;
inline constexpr int kCmdLastRatio = 1150;
// Creation flags.
inline constexpr std::uint32_t kZoomClipSiblings = 0x10000000;
inline constexpr std::uint32_t kZoomShowLatest = 0x80000000;
inline constexpr std::uint32_t kZoomAutoScale = 0x20000000;

class ZoomControlWin : public QorControls::UxNoEraseGadgetWindow, public ZoomControlElement {
 public:
  ZoomControlWin(owl::TWindow* parent, DataPane& pane, std::uint32_t flags);
  ~ZoomControlWin() override;

  void SetupWindow() override;
  HWND CommandTarget() const override { return HWindow; }
  LRESULT EvCommand(owl::uint id, HWND control, owl::uint notifyCode) override;
  void EvCommandEnable(owl::TCommandEnabler& enabler) override;
  LRESULT WindowProc(UINT msg, WPARAM wparam, LPARAM lparam) override;

  // ---- ZoomControlElement
  // Shown and moved there (without repainting) for a non-empty rectangle, hidden for an empty one.
  void SetRect(const RECT& rect) override;
  RECT GetRect() const override;
  // The gadget window's desired size, its height the ratio button's (the gadget window's own
  // form, which fills a size, stays reachable).
  using QorControls::UxNoEraseGadgetWindow::GetDesiredSize;
  SIZE GetDesiredSize() const override;
  bool IsEnabled() const override;
  void Enable(bool enable) override;
  void ShowRatio(const Qor::Rational& ratio) override;
  void SetLatestData(bool atLatest) override;
  bool RatioOfCommand(int command, Qor::Rational* ratio) const override;
  Qor::String RatioText(const Qor::Rational& ratio) const override;
  void SetRatioText(const Qor::String& text) override;
  void SetAutoScaleTooltip(const Qor::String& text) override;
  void Invalidate(bool erase) override;
  HWND Handle() const override { return HWindow; }

  // The gadgets (null when not made).
  UxSizableButtonGadget* ShowLatestButton() const { return showLatest_; }
  UxSizableButtonGadget* AutoScaleButton() const { return autoScale_; }
  UxSizableButtonGadget* CompressButton() const { return compress_; }
  UxSizableButtonGadget* ExpandButton() const { return expand_; }
  Qor::UxButtonMenuGadget* RatioButton() const { return ratio_; }
  bool Flashing() const { return flashing_; }

  // The ratio text rule above, alone.
  static Qor::String FormatRatio(const Qor::Rational& ratio);

 private:
  // The module's text `id`, loaded once.
  const Qor::String& Text(int id);
  void ActivateTooltip(bool active);

  DataPane& pane_;
  std::uint32_t flags_;
  Qor::UxButtonMenuGadget* ratio_ = nullptr;
  UxSizableButtonGadget* showLatest_ = nullptr;
  UxSizableButtonGadget* compress_ = nullptr;
  UxSizableButtonGadget* expand_ = nullptr;
  UxSizableButtonGadget* autoScale_ = nullptr;
  Qor::String ratioText_;
  Qor::String autoScaleTooltip_;
  std::map<int, Qor::String> texts_;
  bool flashing_ = false;
};

}  // namespace TrellDraw
