// pane_fakes.h — what the trace drawing tests drive a data pane with: a record view over one
// synthetic record (n samples at the view's ratio), its data source, fake window services that
// record invalidations and scrolls, a scroll bar and zoom control, and recording drawers.
#pragma once
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/com/bstr.h"
#include "tracedraw/data_pane.h"

namespace TraceTest {

// One record of `samples` samples: it covers ceil(samples / ratio) positions from 0; its end
// converts to {end, 0}; sample interval 1 ms. `end` overrides the end when set (scroll-bar cases).
class FakeView : public IHostRecordView, public IHostTraceRecordData {
 public:
  std::int64_t samples = 0;
  // Any value from 0 up replaces the computed end, so 0 makes the view empty whatever samples
  // says; a negative value switches the override off.
  std::int64_t endOverride = -1;
  Qor::Rational ratio{10, 1};
  // Bits set here stay reported by PollChanges until AcknowledgeChanges clears them, so a test
  // sets them once and can check afterwards that the pane took them.
  DWORD changes = 0;
  double unitScale = 0.01, unitOffset = 0.0;
  // Holds the notifications in the order they arrive, for tests that check the sequence.
  // OnDataDiscarded and the query methods leave no entry.
  std::vector<std::string> calls;
  std::int64_t newDataEnd = 0;  // what OnNewData answers

  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  // The count is constant because the view is a member of FakeSource and lives as long as it does.
  // Releasing frees nothing, so the source has to outlive the pane that uses the view.
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  std::int64_t End() const {
    if (endOverride >= 0) return endOverride;
    // Adding numerator - 1 before the division rounds up, so a partly filled last position counts:
    // 25 samples at 10/1 give (25 + 9) / 10 = 3 positions, and 0 samples give 0.
    return (samples * ratio.denominator + ratio.numerator - 1) / ratio.numerator;
  }
  // The ratio is stored unchecked. End and the sample conversions divide by the numerator and the
  // time and sample answers by the denominator, so neither may be zero.
  HRESULT SetRatio(const Qor::Rational* r, DWORD) override {
    ratio = *r;
    return S_OK;
  }
  HRESULT GetRatio(Qor::Rational* r) override {
    *r = ratio;
    return S_OK;
  }
  HRESULT GetEnd(std::int64_t* end) override {
    *end = End();
    return S_OK;
  }
  HRESULT PositionToRecord(std::int64_t p, RecordOffset* at, std::int64_t* end) override {
    // The end itself is accepted, as a right edge may lie on it. Beyond it the outputs stay
    // unwritten and the answer is S_FALSE, which SUCCEEDED lets through, so callers must compare
    // with S_OK.
    if (p < 0 || p > End()) return S_FALSE;
    *at = {p, 0};
    if (end) *end = End();
    return S_OK;
  }
  // Takes any offset in record 0, even a negative one or one past the end; only another record
  // number is refused.
  HRESULT RecordToPosition(RecordOffset at, std::int64_t* p) override {
    if (at.record != 0) return E_INVALIDARG;
    *p = at.offset;
    return S_OK;
  }
  HRESULT NextRecord(std::int32_t, RecordOffset*, std::int64_t*) override { return S_FALSE; }
  // Keeps the fraction, unlike CommentPosition: sample 25 at 10/1 is 2.5 here and 2 there.
  HRESULT SampleToPosition(std::int32_t, std::int64_t s, double* p) override {
    *p = static_cast<double>(s) * ratio.denominator / ratio.numerator;
    return S_OK;
  }
  // Seconds per position: the 1 ms interval times the samples in one position, so 0.01 at 10/1.
  HRESULT GetTimePerPosition(std::int32_t, double* t) override {
    *t = 0.001 * ratio.numerator / ratio.denominator;
    return S_OK;
  }
  HRESULT PositionToSample(std::int64_t p, RecordSample* at) override {
    // An empty view has no sample to name, so position 0 fails here although PositionToRecord
    // accepts it. The end position passes and gives the sample after the last: with 500 samples at
    // 10/1, position 50 answers sample 500.
    if (End() == 0 || p < 0 || p > End()) return S_FALSE;
    // In 128 bits: a position near 2^62 at ratio 10 is a sample beyond 64 bits (kept at their end).
    const __int128 sample = static_cast<__int128>(p) * ratio.numerator / ratio.denominator;
    *at = {0, static_cast<std::int64_t>(
                  std::min<__int128>(sample, std::numeric_limits<std::int64_t>::max()))};
    return S_OK;
  }
  // Integer division drops the fraction, so samples 20 to 29 at 10/1 all land on position 2.
  HRESULT CommentPosition(std::int32_t, std::int64_t s, std::int64_t* p) override {
    *p = s * ratio.denominator / ratio.numerator;
    return S_OK;
  }
  HRESULT PollChanges(DWORD* f) override {
    *f = changes;
    return S_OK;
  }
  // Clears just the bits passed in: with changes 5, acknowledging 1 leaves 4 for the next poll.
  HRESULT AcknowledgeChanges(DWORD f) override {
    changes &= ~f;
    return S_OK;
  }
  // One object serves both interfaces, so the data pointer is the view itself; no reference is
  // added, which is harmless with the constant count.
  HRESULT GetRecordData(IHostTraceRecordData** d) override {
    *d = this;
    return S_OK;
  }
  HRESULT Retarget(DWORD, IUnknown*) override {
    calls.push_back("retarget");
    return S_OK;
  }
  HRESULT OnSamplingStart(LONG) override {
    calls.push_back("samplingStart");
    return S_OK;
  }
  HRESULT OnRecordStart(std::int32_t, double, SHORT) override {
    calls.push_back("recordStart");
    return S_OK;
  }
  // The end answered is newDataEnd and not End(), so a test that grows samples must set both for
  // them to agree.
  HRESULT OnNewData(DWORD, std::int32_t, std::int64_t* end) override {
    calls.push_back("newData");
    *end = newDataEnd;
    return S_OK;
  }
  HRESULT OnRecordEnd(std::int32_t, LONG) override {
    calls.push_back("recordEnd");
    return S_OK;
  }
  HRESULT OnSamplingStop(SHORT) override {
    calls.push_back("samplingStop");
    return S_OK;
  }
  HRESULT OnDataDiscarded(std::int32_t) override { return S_OK; }
  // Each call allocates a new BSTR that the caller has to free; the same holds for the units.
  HRESULT GetChannelTitle(LONG, BSTR* t) override {
    *t = SysAllocString(u"Pressure");
    return S_OK;
  }
  HRESULT GetChannelUnits(std::int32_t, LONG, BSTR* units) override {
    *units = SysAllocString(u"mmHg");
    return S_OK;
  }
  HRESULT GetUnitConversion(DWORD, std::int32_t, LONG, double* scale, double* offset) override {
    *scale = unitScale;
    *offset = unitOffset;
    return S_OK;
  }
};

// Counts sink registrations but drops the sink pointer, so it never calls the pane back; tests
// deliver online events themselves.
class FakeSource : public IHostRecordDataSource {
 public:
  FakeView view;
  int registered = 0;
  int unregistered = 0;
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT RegisterSink(DWORD, IOnlineDataSink*) override {
    ++registered;
    return S_OK;
  }
  HRESULT UnregisterSink(DWORD, IOnlineDataSink*, const std::int64_t*) override {
    ++unregistered;
    return S_OK;
  }
  // Creates nothing: every caller gets the same embedded view, so a ratio set through one pointer
  // shows through the others.
  HRESULT CreateRecordView(DWORD, IHostRecordView** v) override {
    *v = &view;
    return S_OK;
  }
  // The view's one record is number 0, so -1 matches no record and nothing counts as being
  // sampled.
  HRESULT GetSamplingRecord(std::int32_t* r) override {
    *r = -1;
    return S_OK;
  }
};

class FakeScrollBar : public TrellDraw::ScrollBarElement {
 public:
  SCROLLINFO info{};
  bool enabled = false;
  int line = 1, page = 1;
  // Counts whole updates through SetScrollInfo; SetPosition changes nPos without raising it, which
  // lets tests tell the two apart.
  int setInfoCalls = 0;
  void SetRect(const RECT& r) override { rect = r; }
  RECT GetRect() const override { return rect; }
  SIZE GetDesiredSize() const override { return {0, 17}; }
  bool IsEnabled() const override { return enabled; }
  void Enable(bool e) override { enabled = e; }
  // Copies the whole structure and overwrites the caller's fMask, so unlike the Windows call it
  // does not limit the answer to the requested fields.
  void GetScrollInfo(SCROLLINFO* i) const override { *i = info; }
  void SetScrollInfo(const SCROLLINFO& i, bool) override {
    info = i;
    ++setInfoCalls;
  }
  // Stored without clamping to nMin and nMax, so a test sees the position exactly as the pane
  // computed it.
  void SetPosition(int p, bool) override { info.nPos = p; }
  int GetLineStep() const override { return line; }
  void SetLineStep(int s) override { line = s; }
  int GetPageStep() const override { return page; }
  void SetPageStep(int s) override { page = s; }
  RECT rect{};
};

class FakeZoom : public TrellDraw::ZoomControlElement {
 public:
  // The zero ratio marks a control that has not been shown one yet.
  Qor::Rational shown{0, 1};
  bool latest = false;
  void SetRect(const RECT& r) override { rect = r; }
  RECT GetRect() const override { return rect; }
  // The placement test relies on the height: a rectangle 300 high from 8 must end at 8 + 300 - 17
  // = 291.
  SIZE GetDesiredSize() const override { return {60, 17}; }
  bool IsEnabled() const override { return true; }
  void Enable(bool) override {}
  void ShowRatio(const Qor::Rational& r) override { shown = r; }
  void SetLatestData(bool f) override { latest = f; }
  // Command n stands for the ratio n/1. The output is written even for 0 and negative commands,
  // which answer false, so the result must be checked first.
  bool RatioOfCommand(int command, Qor::Rational* r) const override {
    *r = {command, 1};
    return command > 0;
  }
  Qor::String RatioText(const Qor::Rational&) const override { return Qor::String(); }
  RECT rect{};
};

// A pane whose window services are recorded.
class FakePane : public TrellDraw::DataPane {
 public:
  // With controls false both Create methods return null, and the pane has to work without a scroll
  // bar and zoom control.
  explicit FakePane(IHostRecordDataSource* source, bool controls = true)
      : DataPane(source, 0), controls_(controls) {}
  // The lists only grow; a test clears them just before the step whose effect it counts.
  std::vector<RECT> invalidated;
  std::vector<std::pair<int, RECT>> scrolled;
  std::vector<std::pair<DWORD, LONG_PTR>> messages;
  std::vector<TrellDraw::LaneUnitsMessage> unitMessages;
  std::vector<TrellDraw::LaneScaleMessage> scaleMessages;
  // Null until the pane asks for the control. The pointers are kept for tests to look at and are
  // not deleted by this class.
  FakeScrollBar* bar = nullptr;
  FakeZoom* zoom = nullptr;

  void InvalidateRect(const RECT& r, bool) override { invalidated.push_back(r); }
  void ScrollWindow(int dx, const RECT& r) override { scrolled.emplace_back(dx, r); }
  TrellDraw::ScrollBarElement* CreateScrollBar() override {
    if (!controls_) return nullptr;
    bar = new FakeScrollBar;
    return bar;
  }
  TrellDraw::ZoomControlElement* CreateZoomControl(std::int32_t) override {
    if (!controls_) return nullptr;
    zoom = new FakeZoom;
    return zoom;
  }
  void SendSubjectMessage(DWORD id, LONG_PTR payload) override {
    messages.emplace_back(id, payload);
    // The low 16 bits of the id choose the payload's type, so 0x30002 counts as 2 and is read as a
    // units message; any other id must carry a LaneScaleMessage. The struct is copied now because
    // the pointer kept in messages may not outlast the call.
    if ((id & 0xFFFF) == 1 || (id & 0xFFFF) == 2) {
      unitMessages.push_back(*reinterpret_cast<TrellDraw::LaneUnitsMessage*>(payload));
    } else {
      scaleMessages.push_back(*reinterpret_cast<TrellDraw::LaneScaleMessage*>(payload));
    }
  }

 private:
  bool controls_;
};

// A drawer that records what it is told.
class RecordingDrawer : public ITrellRecordDrawerFace {
 public:
  RecordingDrawer(LONG key, std::u16string units = u"", bool changed = false)
      : key_(key), units_(std::move(units)), changed_(changed) {}
  // Starts at 1 for the test that owns the drawer. Release only counts and does not delete, so
  // drawers can be members or locals, and a test can compare the count to find an unbalanced
  // reference.
  LONG refs = 1;
  std::vector<std::string> calls;
  std::vector<std::pair<LONG, double>> transforms;
  HRESULT acceptAnswer = S_OK;
  // The ull suffix makes the shift 64 bits wide; the low half is the number that the comment tests
  // vary to tell channels apart.
  std::uint64_t channelRef = (0xC0000000ull << 32) | 3u;
  GraphScaleRange limits{5.0, -5.0};
  // QueryDataRange: the answer, and the requests with their first and last record.
  HRESULT rangeAnswer = E_NOTIMPL;
  GraphScaleRange dataRange{0, 0};
  BOOL identityConversion = TRUE;
  std::vector<std::array<std::int64_t, 3>> rangeQueries;
  // -99 means SetPaneIndex was not called; -1 would be ambiguous, as AttachDrawer uses it for the
  // time scale.
  int paneIndex = -99;
  // Every Draw call: positions, place, x, clip (y from the lane's top) and pass flags.
  struct DrawCall {
    std::int64_t from, to;
    RecordOffset at;
    LONG x;
    RECT clip;
    DWORD flags;
    bool axis;
  };
  std::vector<DrawCall> draws;

  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return static_cast<ULONG>(++refs); }
  ULONG Release() override { return static_cast<ULONG>(--refs); }
  HRESULT SetPixelMap(IUnknown*) override { return E_NOTIMPL; }
  HRESULT SetLaneRect(LONG, const RECT*) override { return S_OK; }
  // The larger bound must be tested first: key 0x402 also passes the 0x200 test and would
  // otherwise answer 513 instead of 1026.
  LONG GetKind() override { return key_ >= 0x400 ? 1026 : (key_ >= 0x200 ? 513 : 1); }
  HRESULT GetLayer(LONG* key, LONG* l, LONG* r) override {
    *key = key_;
    *l = 0;
    *r = 0;
    return S_OK;
  }
  std::uint64_t GetChannelRef() override { return channelRef; }
  HRESULT QueryValue(LONG, std::int64_t, double*) override { return E_NOTIMPL; }
  HRESULT QueryDataRange(LONG request, std::int32_t first, std::int32_t last,
                         GraphScaleRange* range, BOOL* identity) override {
    // Recorded before the answer is chosen, so refused requests are listed too. The outputs are
    // written only when rangeAnswer is exactly S_OK.
    rangeQueries.push_back({request, first, last});
    if (rangeAnswer == S_OK) {
      *range = dataRange;
      *identity = identityConversion;
    }
    return rangeAnswer;
  }
  HRESULT AcceptTransform(LONG n, double v, LONG_PTR, IGraphScale*) override {
    // A transform is recorded even when acceptAnswer refuses it.
    transforms.emplace_back(n, v);
    return acceptAnswer;
  }
  HRESULT InvalidateCache(DWORD) override { return S_OK; }
  HRESULT Draw(HDC, std::int64_t from, std::int64_t to, RecordOffset at, LONG x, const RECT* clip,
               DWORD flags, void* axis, void*) override {
    // The clip is copied by value, since the pointer is good only for this call. Nothing is
    // painted; a subclass such as FillDrawer calls this first and then fills.
    draws.push_back({from, to, at, x, *clip, flags, axis != nullptr});
    return S_OK;
  }
  HRESULT PrepareBackground(HDC) override { return S_OK; }
  HRESULT Select(LONG, BOOL, LONG) override { return S_OK; }
  HRESULT QueryPosition(std::int64_t*) override { return E_NOTIMPL; }
  HRESULT ClearSelected() override { return S_OK; }
  HRESULT Reserved17() override { return E_NOTIMPL; }
  HRESULT Reserved18() override { return E_NOTIMPL; }
  HRESULT RequestData(LONG) override { return E_NOTIMPL; }
  LONG GetScaleNumber() override { return 1; }
  HRESULT DropCache() override { return S_OK; }
  std::uint64_t GetEffectiveChannelRef() override { return channelRef; }
  HRESULT SetPaneIndex(LONG, LONG index) override {
    paneIndex = index;
    return S_OK;
  }
  HRESULT ReadDisplaySettings(IUnknown*, IUnknown*) override { return S_OK; }
  HRESULT QueryValue2(LONG, std::int64_t, double*) override { return E_NOTIMPL; }
  HRESULT SetDrawingService(IDrawerDataPane*) override { return S_OK; }
  HRESULT Reserved27() override { return E_NOTIMPL; }
  HRESULT Reserved28() override { return E_NOTIMPL; }
  HRESULT Clone(DWORD, ITrellRecordDrawerFace**) override { return E_NOTIMPL; }
  HRESULT SetGridRow(LONG) override { return S_OK; }
  HRESULT GetUnits(LONG, LONG, std::int32_t, BOOL plain, DrawerUnitsAnswer* a,
                   std::uint64_t* id) override {
    // Passing the length gives an allocated empty BSTR for empty units rather than null; the
    // caller frees it.
    a->units = SysAllocStringLen(units_.data(), static_cast<UINT>(units_.size()));
    a->changed = changed_ ? -1 : 0;
    // For a plain request the caller's limits stay as they were.
    if (!plain) a->limits = limits;
    *id = channelRef;
    return S_OK;
  }
  HRESULT SetRecordView(IHostRecordView*, DWORD) override { return S_OK; }
  HRESULT ApplyUpdate(DWORD) override { return S_OK; }
  HRESULT ApplyScheme(IUnknown*, LONG, LONG) override { return S_OK; }
  HRESULT OnOnlineEvent(LONG kind, std::int32_t record, LONG arg) override {
    // Kind 2, record 0, argument 5 is logged as "event2:0:5".
    calls.push_back("event" + std::to_string(kind) + ":" + std::to_string(record) + ":" +
                    std::to_string(arg));
    return S_OK;
  }
  // The second argument is added to the end to give the start: end 58 with -8 answers 50 and logs
  // "newData:58:-8".
  HRESULT OnNewData(std::int64_t end, std::int64_t negMoved, std::int64_t* from) override {
    calls.push_back("newData:" + std::to_string(end) + ":" + std::to_string(negMoved));
    *from = end + negMoved;
    return S_OK;
  }

 private:
  LONG key_;
  std::u16string units_;
  bool changed_;
};

// An interactive object that counts what it hears.
class CountingObject : public TrellDraw::InteractiveObject {
 public:
  std::vector<TrellDraw::PaneEvent> events;
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  // Keeps the kind and order of events but not their two positions, and answers false to every
  // one.
  bool OnPaneEvent(TrellDraw::PaneEvent e, std::int64_t, std::int64_t) override {
    events.push_back(e);
    return false;
  }
  int Count(TrellDraw::PaneEvent e) const {
    int n = 0;
    for (auto x : events) n += x == e ? 1 : 0;
    return n;
  }
};

}  // namespace TraceTest
