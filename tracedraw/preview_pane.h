// preview_pane.h — the panes of the preview windows.
//
// SimpleDataPane: a data pane for a plain trace display: lane i shows channel i.
//
// PreviewDataPane: a simple data pane that shows either its source (a host data document: the
// data the user selected) or a scratch recording that the host fills while it samples, switched
// by its preview control (preview_control_window.h):
//   state 100  the source is shown (a new pane starts here)
//   state 101  the host samples into the scratch recording, which is shown
//   state 102  sampling is paused (the scratch recording stays shown)
// The first start asks the source (IHostSamplingDocument) for a new recording, tells the owner's
// recording-created callback, gives the recording a scratch compound storage on a new temporary
// file as its store (a storage that cannot be made leaves it without one: the recording is
// throw-away), attaches it to the sampling service, keeps the pane's position and shows the
// recording; every start then starts the service and reports a failure in a host message box
// (the status text, or "Cannot start sampling", captioned "Vireonix"; error 0xA004820F is
// silent). Showing the source again stops sampling and releases the recording, so the next start
// makes a new one. A pane without a sampling service ignores state changes. Every click of the
// preview control tells the pane's observers what is shown now (the subject event
// GetPreviewChangedEventId() with a PreviewChangedData).
//
// With options bit 0 the pane also carries a trace control (trace_control_window.h) whose
// commands it carries out on its first lane: mode 4 autoscales both scales (overlay), mode 2
// autoscales and then stacks the scale-1 data in the upper half and the scale-2 data in the lower
// half, mode 8 hides (flags 1) or shows (flags 2) the optional drawers through the owner's
// show-optional callback.
//
// Layout (after the data pane's): X, W the window's origin x and width, L the left column (the
// room between the pane rectangle's left and the window), R the right column (the room between
// the window's right and the pane rectangle's right), B the bottom of the control row and Z the
// zoom control's height. The preview control (desired size w × h) goes to top B − Z + 1, left
// W + R + X − w with a right column, else X + W + 5 with a trace control, else X − L + 2. The trace
// control takes {X − L, top, X − L + w, top + h}; a left column narrower than w hides it.
// With pane flag 0x40000000 (no source button) the pane reserves the control's width + 5 in the
// right column, so the control sits there, 5 pixels or more right of the lanes.
// User-interface thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>

#include "hostclient/sampling_interfaces.h"
#include "tracedraw/data_pane.h"

namespace TrellDraw {

// The record data source of a host data document: the object itself when it is one, else its
// online source's (ITrellDataDocument component 0). Null when it has none; one reference.
IHostRecordDataSource* RecordSourceOfDocument(IUnknown* document);

class SimpleDataPane : public DataPane {
 public:
  SimpleDataPane(IHostRecordDataSource* source, std::int32_t flags) : DataPane(source, flags) {}

 protected:
  // Lane i shows channel i below the lane count; kind 0xC0000000.
  LONG ChannelOfLane(int lane, LONG* kind) const override;
  int LaneOfChannel(LONG channel) const override;
};

// Preview states.
inline constexpr int kPreviewSource = 100;
inline constexpr int kPreviewSampling = 101;
inline constexpr int kPreviewPaused = 102;
inline constexpr int kPreviewAgain = 103;  // apply the current state again
// Options bit: the window creates a trace control.
inline constexpr std::uint32_t kPreviewTraceControl = 0x1;
// The lane's range word bits the stacking clears: the scale shows the full-scale range.
inline constexpr std::uint32_t kRangeAutomaticFirst = 0x40000000;
inline constexpr std::uint32_t kRangeAutomaticSecond = 0x20000000;

class PreviewDataPane : public SimpleDataPane {
 public:
  // The pane over `document` (a host data document; held), in state 100 without controls.
  PreviewDataPane(IUnknown* document, std::uint32_t paneFlags);
  ~PreviewDataPane() override;

  // ---- Window services a preview window supplies (none without one).
  virtual Qor::UIElement* CreatePreviewControl(std::uint32_t /*paneFlags*/) { return nullptr; }
  virtual Qor::UIElement* CreateTraceControl(std::uint32_t /*options*/) { return nullptr; }

  // Creates the preview control and, with options bit 0, the trace control; then the data
  // pane's attach.
  void AttachWindow(HWND parent, HWND window);
  // Stops sampling (when there is a sampling service); then the data pane's detach.
  void DetachWindow();
  void LayoutControls() override;
  int StripLeftReserve() const override;
  // With pane flag 0x40000000 the extra control width is the preview control's desired width + 5
  // (the control then sits right of the lanes, in the right column), else 0.
  void ReserveControlRoom() override;

  // The source becomes `document` (held; the old one released) and is shown from `position`
  // (null: the start); a scratch recording is detached from the sampling service and released.
  void SetDocument(const std::int64_t* position, IUnknown* document);
  // 100 show the source, 101 sample, 102 pause, 103 the current state again; see above.
  void SetPreviewState(int state);
  int PreviewState() const { return state_; }
  // The preview control's notification {sampling, the document shown}.
  void NotifyPreviewChanged(bool sampling);

  // Trace-control command (mode 2 stack, 4 overlay, 8 source only with flags 1 / all with 2).
  void TraceControlCommand(int mode, std::uint32_t flags, LONG extra);
  // Calls the show-optional callback when set.
  void ShowOptionalDrawers(bool show);

  // ---- Set by the owner
  // The host's sampling service (held); the owner enables the preview control when one is set.
  void SetSamplingService(IHostSamplingService* service);
  IHostSamplingService* SamplingService() const { return sampling_.Get(); }
  std::function<void(IUnknown*)> recordingCreated;
  std::function<void(bool)> showOptional;
  std::uint32_t options = 0;

  IUnknown* Source() const { return source_.Get(); }
  IUnknown* ScratchRecording() const { return scratch_.Get(); }
  std::int64_t SavedPosition() const { return savedPosition_; }
  std::uint32_t PaneFlags() const { return paneFlags_; }
  Qor::UIElement* PreviewControl() const { return previewControl_.get(); }
  Qor::UIElement* TraceControl() const { return traceControl_.get(); }

 private:
  // Shows `document` from `position` (null: the start).
  void ShowDocument(IUnknown* document, const std::int64_t* position);
  // Makes the scratch recording and shows it (the first start).
  void MakeScratchRecording();
  void StartSampling();
  void StackScale(ChannelPane& lane, int number);

  std::uint32_t paneFlags_;
  int state_ = kPreviewSource;
  std::int64_t savedPosition_ = 0;
  ComPtr<IUnknown> source_;
  ComPtr<IUnknown> scratch_;
  ComPtr<IHostSamplingService> sampling_;
  std::unique_ptr<Qor::UIElement> previewControl_;
  std::unique_ptr<Qor::UIElement> traceControl_;
};

}  // namespace TrellDraw
