// preview_pane.cpp — the simple and preview data panes: sources and scratch recordings, preview
// states, the trace control's autoscaling and the controls' layout.
#include "tracedraw/preview_pane.h"

#include <algorithm>
#include <cmath>

#include "foundation/branded_string.h"
#include "foundation/storage/qor_storage.h"
#include "hostclient/host_commands.h"
#include "platform/com/bstr.h"
#include "platform/win/kernel/module.h"
#include "tracedraw/preview_control_window.h"

namespace TrellDraw {

namespace {

constexpr UINT kTextCannotStart = 26013;
constexpr UINT kTextCaption = 26012;

// The factor a prefix code stands for: 1 → 1; 2 to 14 → 10^(3 (8 − code)); others → 1.
double PrefixFactor(std::int32_t code) {
  // Code 7 gives 10^3 = 1000, code 8 gives 1 and code 9 gives 0.001; the ends are 10^18 for code 2
  // and 10^-18 for code 14.
  if (code < 2 || code > 14) return 1.0;
  return std::pow(10.0, 3.0 * (8 - code));
}

}  // namespace

// The pointer returned carries the reference that QueryInterface added, and the caller must
// release it. The document and component pointers used on the way are released on return.
IHostRecordDataSource* RecordSourceOfDocument(IUnknown* document) {
  if (document == nullptr) return nullptr;
  IHostRecordDataSource* source = nullptr;
  if (SUCCEEDED(document->QueryInterface(IID_IHostRecordDataSource,
                                         reinterpret_cast<void**>(&source))) &&
      source != nullptr) {
    return source;
  }
  ComPtr<ITrellDataDocument> data;
  if (FAILED(document->QueryInterface(IID_ITrellDataDocument,
                                      reinterpret_cast<void**>(data.ReleaseAndGetAddressOf()))) ||
      !data) {
    return nullptr;
  }
  ComPtr<IUnknown> online;
  if (FAILED(data->GetComponent(0, online.ReleaseAndGetAddressOf())) || !online) return nullptr;
  if (FAILED(online->QueryInterface(IID_IHostRecordDataSource,
                                    reinterpret_cast<void**>(&source)))) {
    return nullptr;
  }
  return source;
}

// ---- SimpleDataPane ---------------------------------------------------------------------------

LONG SimpleDataPane::ChannelOfLane(int lane, LONG* kind) const {
  // The kind is written even when the lane is out of range. With two lanes, 0 and 1 map to
  // themselves and 2 gives kNoLane.
  if (kind != nullptr) *kind = static_cast<LONG>(0xC0000000u);
  return lane >= 0 && lane < LaneCount() ? lane : kNoLane;
}

int SimpleDataPane::LaneOfChannel(LONG channel) const {
  return channel >= 0 && channel < LaneCount() ? static_cast<int>(channel) : kNoLane;
}

// ---- PreviewDataPane --------------------------------------------------------------------------

PreviewDataPane::PreviewDataPane(IUnknown* document, std::uint32_t paneFlags)
    : SimpleDataPane(nullptr, static_cast<std::int32_t>(paneFlags)),
      paneFlags_(paneFlags),
      source_(document) {
  // The base was built with a null source; the document's record source is looked up and set only
  // here.
  ShowDocument(document, nullptr);
}

// The callbacks go first so that nothing in the teardown can call the owner. The data source is
// cleared before the document is released, and the controls are deleted here while the pane they
// refer to still has its members. Sampling is not stopped here: DetachWindow does that.
PreviewDataPane::~PreviewDataPane() {
  recordingCreated = nullptr;
  showOptional = nullptr;
  sampling_.Reset();
  scratch_.Reset();
  SetDataSource(0, nullptr, nullptr);
  source_.Reset();
  previewControl_.reset();
  traceControl_.reset();
}

void PreviewDataPane::ShowDocument(IUnknown* document, const std::int64_t* position) {
  // The false makes the pointer adopt the reference it is handed instead of adding another. A
  // document without a record source leaves the pane with a null source.
  ComPtr<IHostRecordDataSource> source(RecordSourceOfDocument(document), false);
  SetDataSource(0x80000000u, source.Get(), position);
}

void PreviewDataPane::AttachWindow(HWND parent, HWND window) {
  // The controls must exist before any layout, which measures them. The factories are virtual and
  // return null in this class, so this cannot be moved to the constructor. The owner must set
  // options beforehand, as the trace control is made only here.
  previewControl_.reset(CreatePreviewControl(paneFlags_));
  if ((options & kPreviewTraceControl) != 0) traceControl_.reset(CreateTraceControl(options));
  DataPane::AttachWindow(parent, window);
}

void PreviewDataPane::DetachWindow() {
  // state_ is left alone, so after a stop in state 101 another request for 101 does nothing, while
  // kPreviewAgain starts sampling again.
  if (sampling_) sampling_->Stop(0);
  DataPane::DetachWindow();
}

void PreviewDataPane::SetSamplingService(IHostSamplingService* service) {
  sampling_ = ComPtr<IHostSamplingService>(service);
}

void PreviewDataPane::SetDocument(const std::int64_t* position, IUnknown* document) {
  source_ = ComPtr<IUnknown>(document);
  // The new source is shown before the recording is released, so the pane has already been
  // switched away from it.
  ShowDocument(document, position);
  if (scratch_) {
    if (sampling_) sampling_->DetachRecording(scratch_.Get());
    scratch_.Reset();
  }
}

void PreviewDataPane::SetPreviewState(int state) {
  // The cases below, and the methods they call, use sampling_ without a test and depend on this
  // return.
  if (!sampling_) return;
  if (state == kPreviewAgain) {
    // Replacing 103 by the current state skips the equality test: in state 101 a second 101
    // returns early, while 103 runs the start again.
    state = state_;
  } else if (state == state_) {
    return;
  }
  switch (state) {
    case kPreviewSource:
      sampling_->Stop(0);
      scratch_.Reset();
      // savedPosition_ was taken when the recording was made, so the source comes back where the
      // user left it.
      ShowDocument(source_.Get(), &savedPosition_);
      break;
    case kPreviewSampling:
      // A pause keeps scratch_, so starting after it goes on with the same recording.
      if (!scratch_) MakeScratchRecording();
      StartSampling();
      break;
    case kPreviewPaused:
      sampling_->Stop(0);
      break;
    // Unknown values leave before state_ is written.
    default:
      return;
  }
  state_ = state;
}

void PreviewDataPane::MakeScratchRecording() {
  ComPtr<IHostSamplingDocument> document;
  if (!source_ ||
      FAILED(source_->QueryInterface(IID_IHostSamplingDocument,
                                     reinterpret_cast<void**>(document.ReleaseAndGetAddressOf()))) ||
      !document) {
    // scratch_ is still null here, so a later start tries again.
    return;
  }
  ComPtr<IHostScratchRecording> recording;
  if (FAILED(document->CreateRecording(recording.ReleaseAndGetAddressOf())) || !recording) return;
  scratch_ = ComPtr<IUnknown>(static_cast<IUnknown*>(recording.Get()));
  if (recordingCreated) recordingCreated(scratch_.Get());
  // The recording is throw-away: without a storage it is kept in memory and sampling goes on.
  ComPtr<IStorage> storage;
  if (SUCCEEDED(CreateScratchStorage(Qor::String(), 0, 0, storage.ReleaseAndGetAddressOf())) &&
      storage) {
    recording->SetStore(storage.Get());
  }
  sampling_->AttachRecording(scratch_.Get());
  // The position must be read while the source is still shown; the next call moves the pane to the
  // recording.
  savedPosition_ = rightEdge_;
  ShowDocument(scratch_.Get(), nullptr);
}

void PreviewDataPane::StartSampling() {
  // The outcome is taken from GetStatus, not from this call's result.
  sampling_->Start(kSamplingPositionUnset, VARIANT_TRUE);
  BSTR text = nullptr;
  LONG code = 0;
  // On S_FALSE the status is read a second time. The first text is freed and cleared before that,
  // or it would leak when the pointer is overwritten.
  if (sampling_->GetStatus(&text, &code) == S_FALSE) {
    SysFreeString(text);
    text = nullptr;
    code = 0;
    sampling_->GetStatus(&text, &code);
  }
  // The text is copied by its stored length before the BSTR is freed; a null or empty one gives an
  // empty message, which is replaced by the default text below.
  Qor::String message = text != nullptr && SysStringLen(text) > 0
                            ? Qor::String(std::u16string_view(text, SysStringLen(text)))
                            : Qor::String();
  SysFreeString(text);
  if (code == 0 || code == kSamplingErrorSilent) return;
  if (message.IsEmpty()) message = LoadBrandedString(ThisModuleHandle(), kTextCannotStart, true);
  const Qor::String caption = LoadBrandedString(ThisModuleHandle(), kTextCaption, true);
  ShowHostMessageBox(static_cast<DWORD>(kSamplingErrorSilent), message.c_str(), caption.c_str(),
                     static_cast<DWORD>(code), 0, 0);
}

void PreviewDataPane::NotifyPreviewChanged(bool sampling) {
  PreviewChangedData data;
  data.sampling = sampling ? 1 : 0;
  data.document = sampling ? scratch_.Get() : source_.Get();
  try {
    // The data lives on this stack frame, so observers must not keep its address after the call.
    SendSubjectMessage(GetPreviewChangedEventId(), reinterpret_cast<LONG_PTR>(&data));
  } catch (...) {
    // Without an id registry there is nobody to tell.
  }
}

// ---- Trace control ----------------------------------------------------------------------------

void PreviewDataPane::ShowOptionalDrawers(bool show) {
  if (showOptional) showOptional(show);
}

void PreviewDataPane::StackScale(ChannelPane& lane, int number) {
  RecordSample first, last;
  if (GetVisibleRecordRange(&first, &last) != S_OK) return;
  // The range starts inverted, maximum lowest and minimum highest, so the first drawer's values
  // replace both ends.
  GraphScaleRange extent{-std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
  bool any = false;
  for (std::size_t i = 0; i < lane.DrawerCount(); ++i) {
    ITrellRecordDrawerFace* drawer = lane.Drawer(i);
    if (drawer->GetScaleNumber() != number) continue;
    GraphScaleRange range{};
    BOOL identity = TRUE;
    if (drawer->QueryDataRange(0x10000, first.record, last.record, &range, &identity) != S_OK) {
      continue;
    }
    extent.maximum = std::max(extent.maximum, range.maximum);
    extent.minimum = std::min(extent.minimum, range.minimum);
    any = true;
  }
  // Without data from any drawer on this scale, its range stays as it was.
  if (!any) return;
  // Dividing turns raw values into the scale's prefixed unit: 0.005 with code 9 becomes 5. For
  // data from 0 to 10, the span is 10: scale 1 gets -10 to 10, scale 2 gets 0 to 20.
  const double factor = PrefixFactor(lane.Conversion(number).mode);
  const double high = extent.maximum / factor;
  const double low = extent.minimum / factor;
  const double span = high - low;
  // Scale 1's data fills the upper half, scale 2's the lower half.
  const GraphScaleRange range =
      number == 1 ? GraphScaleRange{high, low - span} : GraphScaleRange{high + span, low};
  // Flat data has a span of 0 and would give a scale of no height. The negated test also rejects
  // NaN.
  if (!(range.maximum > range.minimum)) return;
  lane.SetScaleRange(number, range, true, true);
  lane.rangeWord &= ~(number == 1 ? kRangeAutomaticFirst : kRangeAutomaticSecond);
}

void PreviewDataPane::TraceControlCommand(int mode, std::uint32_t flags, LONG) {
  ChannelPane* lane = Lane(0);
  switch (mode) {
    case 2:
    case 4:
      if (lane == nullptr) return;
      // Mode 2 autoscales exactly as mode 4 does and then stacks on top of that result. A lane may
      // lack either scale control.
      for (int number = 1; number <= 2; ++number) {
        if (IHostScaleControl* control = lane->Control(number)) control->AnswerScaleRequest();
      }
      if (mode == 2) {
        StackScale(*lane, 1);
        StackScale(*lane, 2);
      }
      break;
    case 8:
      // With both flags set the drawers are hidden and then shown, so they end up visible. This
      // mode needs no lane.
      if ((flags & 1u) != 0) ShowOptionalDrawers(false);
      if ((flags & 2u) != 0) ShowOptionalDrawers(true);
      break;
    default:
      return;
  }
  MarkChildrenDirty();
  InvalidateAll(false);
}

// ---- Layout -----------------------------------------------------------------------------------

void PreviewDataPane::ReserveControlRoom() {
  extraControlWidth_ = (paneFlags_ & kPreviewNoSourceButton) != 0 && previewControl_
                           ? static_cast<int>(previewControl_->GetDesiredSize().cx) + 5
                           : 0;
  SimpleDataPane::ReserveControlRoom();
}

// A preview control in a left column narrower than itself (a narrow window keeping its lanes'
// room) would reach over the scroll bar: the bar starts right of it.
int PreviewDataPane::StripLeftReserve() const {
  if (!previewControl_ || traceControl_) return 0;
  const RECT paneRect = PaneRect();
  if (paneRect.right <= paneRect.left) return 0;
  const int x = WindowOrigin().x;
  const int left = std::max(0, x - static_cast<int>(paneRect.left));
  const int right = std::max(0, static_cast<int>(paneRect.right) - (x + Width()));
  // With a right column the control sits there, so the left needs no room.
  if (right != 0) return 0;
  // This must match the left edge computed in LayoutControls. With x 40, a left column of 40, a
  // control 60 wide and a border of 5, the control ends at 62 and the reserve is 64 - 45 = 19.
  // With x and the column at 80 the result is negative and becomes 0.
  const int controlRight = x - left + 2 + static_cast<int>(previewControl_->GetDesiredSize().cx);
  return std::max(0, controlRight + 2 - (x + BorderX()));
}

void PreviewDataPane::LayoutControls() {
  DataPane::LayoutControls();
  if (!previewControl_) return;
  const POINT origin = WindowOrigin();
  const RECT paneRect = PaneRect();
  // While the pane rectangle is empty both columns count as 0.
  const bool placed = paneRect.right > paneRect.left;
  const int x = origin.x;
  const int w = Width();
  const int left = placed ? std::max(0, x - static_cast<int>(paneRect.left)) : 0;
  const int right = placed ? std::max(0, static_cast<int>(paneRect.right) - (x + w)) : 0;
  const int zoomHeight = ZoomControl() != nullptr ? ZoomControl()->GetDesiredSize().cy : 0;
  const int bottom = origin.y + Height() + 1 + zoomHeight;
  const SIZE size = previewControl_->GetDesiredSize();
  // The zoom height cancels out: with origin y 10, height 200 and zoom height 20, bottom is 231
  // and top 212, two below the window with or without a zoom control.
  const int top = bottom - zoomHeight + 1;
  // With a trace control in the left column the preview control goes right of the window.
  const int controlLeft = right != 0 ? w + right + x - size.cx
                                     : (traceControl_ ? x + w + 5 : x - left + 2);
  // With x 50, width 300, a right column of 80 and a control 60 wide, the left edge is 370, so the
  // control ends flush with the column at 430.
  previewControl_->SetRect(RECT{controlLeft, top, controlLeft + size.cx, top + size.cy});
  if (!traceControl_) return;
  // A left column too narrow for the control hides the trace control.
  const bool fits = left >= size.cx;
  // The trace control takes the preview control's size and top, not its own desired size.
  traceControl_->SetRect(fits ? RECT{x - left, top, x - left + size.cx, top + size.cy}
                              : RECT{0, 0, 0, 0});
}

}  // namespace TrellDraw
