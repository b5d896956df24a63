// trace_control_window.h — TrellDraw::TraceControlWin: the small control a preview pane can carry
// beside its preview control. Left to right: autoscale and stack (command and glyph 209 under
// command 2), autoscale and overlay (210 under command 4), a stretching spacer (text gadget 30000)
// and the source-trace-only toggle (211 under command 8, stays down). Each button is allowed by a
// bit of the mask the pane's options give (bit 1 stack, 2 overlay, 3 source only); stack and
// overlay are disabled while the toggle is down. The commands go to the preview pane, which
// autoscales its first lane and hides or shows the preview window's optional drawers.
// User-interface thread only.
#pragma once
#include <cstdint>
#include <map>

#include "tracedraw/button_bar_window.h"
#include "controls/ux_sizable_button_gadget.h"
#include "foundation/qor_string.h"

namespace TrellDraw {

class PreviewDataPane;

// Commands (the pane's trace-control modes) and glyph resources of the trace control.
inline constexpr int kCmdTraceStack = 2;
inline constexpr int kCmdTraceOverlay = 4;
inline constexpr int kCmdTraceSourceOnly = 8;
inline constexpr int kTraceSpacerId = 30000;
inline constexpr int kGlyphTraceStack = 209;
inline constexpr int kGlyphTraceOverlay = 210;
inline constexpr int kGlyphTraceSourceOnly = 211;
// The mask of every button (the stack, overlay and source-only bits, and bit 0).
inline constexpr std::uint32_t kTraceAllButtons = 15;

class TraceControlWin : public ButtonBarWindow {
 public:
  // A child of `parent` (created by the caller); `flags`: the pane's options, the allowed buttons.
  TraceControlWin(owl::TWindow* parent, PreviewDataPane& pane, std::uint32_t flags);
  ~TraceControlWin() override = default;

  void SetupWindow() override;
  HWND CommandTarget() const override { return HWindow; }
  LRESULT EvCommand(owl::uint id, HWND control, owl::uint notifyCode) override;
  void EvCommandEnable(owl::TCommandEnabler& enabler) override;

  // ---- Qor::UIElement (placement, size and state are the button bar's)
  void Enable(bool enable) override;
  // Each button enabled by its bit of `mask` (bit 1 stack, 2 overlay, 3 source only).
  void SetAllowedButtons(std::uint32_t mask);

  std::uint32_t AllowedButtons() const { return allowed_; }
  // True when the last autoscale asked for was stacking (false: overlay, also before any).
  bool LastModeStack() const { return lastStack_; }
  UxSizableButtonGadget* Button(int command) const;
  // A click on a button as the gadget window handles it (for tests and keyboard users).
  void Click(int command);

 private:
  bool SourceOnlyDown() const;

  PreviewDataPane& pane_;
  std::uint32_t allowed_;
  bool lastStack_ = false;
  UxSizableButtonGadget* stack_ = nullptr;
  UxSizableButtonGadget* overlay_ = nullptr;
  UxSizableButtonGadget* sourceOnly_ = nullptr;
};

}  // namespace TrellDraw
