// sampling_control_pane.h — the sampling control pane: a small toolbar with one button that
// starts and stops the host's sampling into a data document.
//
// TrellLib::SamplingControlPane is the logic: it keeps the host data document, its sampling state
// object (IHostSamplingState) and the host's start/stop command (fixed id 0x80150246, from the
// command factory's IKivMenuCommands), observes the document's subject and the host
// application's subject, and shows the state through SetSamplingState:
//   host GUID B + 0 (data: a flag)   unless closed, a set flag: SetSamplingState(true)
//   host GUID B + 16 (stopped)       SetSamplingState(false), also after closing
//   host GUID B + 1                  unless closed: SetSamplingState(false)
//   0x80000001 (data: site object)   unless closed: closed when the object is the document's
//                                    site object (IHostSamplingDocument::GetSiteObject)
// The host's other events (0x80000000 among them) mean nothing to the pane.
// TrellLib::SamplingControlPaneWin is the window: a FixedGadgetWindow holding the start/stop
// button (UxSizableButtonGadget, command 22032, glyphs 214 and 215 at 20 × 20, text right of the
// glyph, as wide as possible, margins left 8; tooltip string 22032 "Start/Stop Sampling"). Its
// text is "Start " (string 22027, with its trailing space) and the button is up while the host
// does not sample into the document, "Stop" (22028) and down while it does.
//
// A click runs the before-toggle callback, then the command's Execute(0); the host then starts or
// stops and its events change the button. Without a command a click does nothing; without a
// state object the button keeps its last state. Every idle update enables the button when the
// state object says the command is available, checks it while the host samples and sets its
// text. The optional recording/monitoring button is not offered (its monitor flag stays false).
// User-interface thread only.
#pragma once
#include <functional>

#include "controls/ux_sizable_button_gadget.h"
#include "hostclient/kiv_event_handler.h"
#include "hostclient/sampling_interfaces.h"
#include "tracedraw/fixed_gadget_window.h"
#include "tracedraw/ui_element.h"

namespace TrellDraw {

// What a sampling control pane adds to a laid-out control: the recording state.
class SamplingControlPaneBase : public Qor::UIElement {
 public:
  // Shows whether sampled data is recorded (true) or only monitored.
  virtual void SetRecordingState(bool recording) = 0;
};

}  // namespace TrellDraw

namespace TrellLib {

// Command and texts of the pane.
inline constexpr int kCmdStartStopSampling = 22032;  // also its tooltip text
inline constexpr int kTextStart = 22027;             // "Start "
inline constexpr int kTextStop = 22028;              // "Stop"
inline constexpr int kGlyphStart = 214;
inline constexpr int kGlyphStop = 215;

class SamplingControlPane : public KivCppEventHandler, public TrellDraw::SamplingControlPaneBase {
  KIV_DECLARE_EVENT_TABLE(SamplingControlPane, KivCppEventHandler)

 public:
  // Keeps the host data document (a reference), its sampling state object and the host's
  // start/stop command (each null when the host has none) and observes the document's and the
  // application's subjects.
  explicit SamplingControlPane(IUnknown* hostDataDocument);
  ~SamplingControlPane() override;
  SamplingControlPane(const SamplingControlPane&) = delete;
  SamplingControlPane& operator=(const SamplingControlPane&) = delete;

  // Shows the state (ShowSamplingState), then calls the state-changed callback when set; also
  // when the state did not change.
  virtual void SetSamplingState(bool sampling);
  // Asks the state object for the recording state (kRecordingStateQuery) and passes "not 0" to
  // SetRecordingState; nothing without a state object.
  virtual void UpdateRecordingState();

  // The embedding window's callbacks.
  void SetStateChangedCallback(std::function<void(bool)> callback) {
    stateChanged_ = std::move(callback);
  }
  void SetBeforeToggleCallback(std::function<void()> callback) {
    beforeToggle_ = std::move(callback);
  }

  // The start/stop action: the before-toggle callback, then the command's Execute(0). Nothing
  // without a command.
  void StartStop();

  bool IsClosed() const { return closed_; }
  // The monitor flag (whether the recording/monitoring button is made): false, not offered.
  bool MonitorFlag() const { return monitor_; }
  IUnknown* Document() const { return document_; }
  IHostSamplingState* SamplingState() const { return state_; }
  IKivCommand* Command() const { return command_; }

 protected:
  // The window's part of SetSamplingState: the button's text and pressed look.
  virtual void ShowSamplingState(bool sampling) = 0;

 private:
  void OnSamplingFlag(LONG_PTR flag);
  void OnSamplingStopped(LONG_PTR flags);
  void OnSamplingOver(LONG_PTR unused);
  void OnDocumentClosing(IUnknown* object);

  IUnknown* document_ = nullptr;          // one reference
  IHostSamplingState* state_ = nullptr;   // one reference, or null
  IKivCommand* command_ = nullptr;        // one reference, or null
  bool closed_ = false;
  bool monitor_ = false;
  std::function<void(bool)> stateChanged_;
  std::function<void()> beforeToggle_;
};

class SamplingControlPaneWin : public SamplingControlPane, public TrellDraw::FixedGadgetWindow {
 public:
  // The pane over the document, then the gadget window on `parent` with `font`; the start/stop
  // button, shown in the document's current sampling state.
  SamplingControlPaneWin(owl::TWindow* parent, IUnknown* hostDataDocument, HFONT font = nullptr);
  ~SamplingControlPaneWin() override;

  // OWL: set-up measures the button (then {0, its height}, as wide as the window allows) and
  // updates the recording state; commands and their enablers come to this window.
  void SetupWindow() override;
  HWND CommandTarget() const override { return HWindow; }
  LRESULT EvCommand(owl::uint id, HWND control, owl::uint notifyCode) override;
  void EvCommandEnable(owl::TCommandEnabler& enabler) override;
  // WM_ERASEBKGND stays the plain window's erase (the gadget window adds none).

  // ---- Qor::UIElement
  // Moves the window there, repainting, and lays the button out in the new width.
  void SetRect(const RECT& rect) override;
  // The window rectangle in the parent's coordinates.
  RECT GetRect() const override;
  // The gadget window's desired size (its own form, which fills a size, stays reachable).
  using TrellDraw::FixedGadgetWindow::GetDesiredSize;
  SIZE GetDesiredSize() const override;
  bool IsEnabled() const override;
  void Enable(bool enable) override;
  HWND Handle() const override { return HWindow; }
  // No recording/monitoring button: nothing happens.
  void SetRecordingState(bool recording) override;

  UxSizableButtonGadget* Button() const { return button_; }

 protected:
  void ShowSamplingState(bool sampling) override;

 private:
  UxSizableButtonGadget* button_ = nullptr;  // owned by the gadget window
};

}  // namespace TrellLib
