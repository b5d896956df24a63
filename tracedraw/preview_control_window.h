// preview_control_window.h — PreviewControlWin: the preview pane's three exclusive buttons: show
// the source (command and glyph 100 / 106, "Trell View"; left out with pane flag 0x40000000),
// start sampling (101 / 107) and pause sampling (102 / 108). A click sets the pane's preview state
// and tells the pane's observers what it now shows. Without a sampling service start and pause
// are disabled, and start's tooltip says so. User-interface thread only.
#pragma once
#include <cstdint>
#include <map>

#include "tracedraw/button_bar_window.h"
#include "controls/ux_sizable_button_gadget.h"
#include "foundation/qor_string.h"

namespace TrellDraw {

class PreviewDataPane;

// Commands (the preview states) and glyph resources of the preview control.
inline constexpr int kCmdPreviewSource = 100;
inline constexpr int kCmdPreviewStart = 101;
inline constexpr int kCmdPreviewPause = 102;
inline constexpr int kGlyphPreviewSource = 106;
inline constexpr int kGlyphPreviewStart = 107;
inline constexpr int kGlyphPreviewPause = 108;
// Pane flag: no source button (start is pressed at creation).
inline constexpr std::uint32_t kPreviewNoSourceButton = 0x40000000;

class PreviewControlWin : public ButtonBarWindow {
 public:
  // A child of `parent` (created by the caller); `paneFlags` decides whether the source button is
  // made.
  PreviewControlWin(owl::TWindow* parent, PreviewDataPane& pane, std::uint32_t paneFlags);
  ~PreviewControlWin() override = default;

  void SetupWindow() override;
  HWND CommandTarget() const override { return HWindow; }
  LRESULT EvCommand(owl::uint id, HWND control, owl::uint notifyCode) override;
  void EvCommandEnable(owl::TCommandEnabler& enabler) override;

  // ---- Qor::UIElement (placement, size and state are the button bar's)
  // Every gadget, then the window.
  void Enable(bool enable) override;
  // Presses the source button and shows the source (command 100).
  void ResetToSource();

  UxSizableButtonGadget* Button(int command) const;
  // A click on a button: pressed (the others popped up), then its command (while enabled).
  void Click(int command);
  // The tooltip text of a button's command, as the gadget window asks for it.
  Qor::String TooltipText(int command);

 private:

  PreviewDataPane& pane_;
  std::uint32_t paneFlags_;
  UxSizableButtonGadget* source_ = nullptr;
  UxSizableButtonGadget* start_ = nullptr;
  UxSizableButtonGadget* pause_ = nullptr;
  Qor::String noSampling_;
};

}  // namespace TrellDraw
