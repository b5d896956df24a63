// sampler.cpp — the simulated sampler.
#include "host/sampler.h"

#include <algorithm>
#include <cmath>

#include "host/formula/host_enums.h"
#include "host/host_data_document_parts.h"
#include "host/host_sampling.h"
#include "host/kiv_host.h"
#include "platform/com/bstr.h"

namespace Kiv {

// The data source of one target record: the source's channels of one record from a tick on.
class SimulatedSampler::Feed final : public HostObject<IQorChannelDataSource> {
 public:
  // The feed keeps the source referenced for its own life, so a writer that holds on to the feed
  // can still read samples after the sampler has let go. The destructor gives that reference back.
  Feed(HostDataDocument* source, LONG record, LONG startTick)
      : source_(source), record_(record), startTick_(startTick) {
    source_->AddRef();
  }
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IQorChannelDataSource) return E_NOINTERFACE;
    *out = static_cast<IQorChannelDataSource*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return HostObject::AddRef(); }
  ULONG Release() override { return HostObject::Release(); }
  HRESULT Reserved1() override { return E_NOTIMPL; }
  HRESULT GetChannelEnum(LONG channel, IUnknown** samples) override {
    if (samples == nullptr) return E_POINTER;
    *samples = nullptr;
    IEnumFloatEx* reader = nullptr;
    // The reader starts at the feed's start tick, so a session begun mid-record hands out only the
    // rest. A success without a reader is turned into E_FAIL, so S_OK always comes with an object.
    const HRESULT hr = source_->OpenSamples(channel, record_, startTick_, &reader);
    if (FAILED(hr) || reader == nullptr) return FAILED(hr) ? hr : E_FAIL;
    *samples = reader;
    return S_OK;
  }
  HRESULT Reserved2() override { return E_NOTIMPL; }
  HRESULT GetTickCount(LONGLONG* ticks) override { return GetTicks(ticks); }
  // Counts what is left from the start tick: a record of 1000 ticks started at 250 gives 750, and
  // a start past the end gives 0. The length starts at 0 because the result of GetRecordLength is
  // not checked.
  HRESULT GetTicks(LONGLONG* ticks) override {
    if (ticks == nullptr) return E_POINTER;
    LONG length = 0;
    source_->GetRecordLength(record_, &length);
    *ticks = std::max<LONGLONG>(0, static_cast<LONGLONG>(length) - startTick_);
    return S_OK;
  }

 private:
  ~Feed() override { source_->Release(); }
  HostDataDocument* source_;
  LONG record_, startTick_;
};

namespace {

// COM returns the same IUnknown pointer for one object whichever interface is asked, so these
// pointers can be compared. The result carries no reference of its own: whoever stores it must
// call AddRef, as AttachRecording does.
IUnknown* Identity(IUnknown* object) {
  if (object == nullptr) return nullptr;
  void* raw = nullptr;
  if (FAILED(object->QueryInterface(IID_IUnknown, &raw)) || raw == nullptr) return object;
  auto* identity = static_cast<IUnknown*>(raw);
  identity->Release();  // the caller holds the object
  return identity;
}

}  // namespace

// A block is at least one tick. With 0, Step would never advance and RunUntilIdle would loop
// forever.
SimulatedSampler::SimulatedSampler(HostDataDocument* source, LONG blockTicks)
    : source_(source), blockTicks_(std::max<LONG>(1, blockTicks)) {
  source_->AddRef();
}

// EndRecord must run while writer_ is still held, since it closes the open record through it. No
// stop events are raised on this path, unlike in StopWith.
SimulatedSampler::~SimulatedSampler() {
  Uninstall();
  EndRecord();
  if (writer_ != nullptr) writer_->Release();
  if (recording_ != nullptr) recording_->Release();
  source_->Release();
}

HRESULT SimulatedSampler::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (iid == IID_IUnknown || iid == IID_IHostSamplingService)
    *out = static_cast<IHostSamplingService*>(this);
  else if (iid == IID_IMessageHandler)
    *out = static_cast<IMessageHandler*>(this);
  else
    return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

void SimulatedSampler::Install() {
  Host::Instance().RegisterGuid(KivSamplingServiceGUID);
  Sampling().Install(this);
}

void SimulatedSampler::Uninstall() { Sampling().Uninstall(this); }

// The null check matters because target_ is itself null when nothing is attached; without it a
// null document would count as the target.
bool SimulatedSampler::IsTarget(const HostDataDocument* doc) const {
  return doc != nullptr && target_ == doc;
}

// With askTwice set, the next GetStatus answers S_FALSE with no text, and only the one after it
// delivers this status.
void SimulatedSampler::SetStatus(LONG code, std::u16string text, bool askTwice) {
  statusCode_ = code;
  statusText_ = std::move(text);
  statusUnsettled_ = askTwice;
}

// Arms one failure. The next Start that finds the sampler idle uses it up; a Start during sampling
// returns earlier and leaves it armed.
void SimulatedSampler::FailNextStart(LONG code, std::u16string text, bool askTwice) {
  failNext_ = true;
  failCode_ = code;
  failText_ = std::move(text);
  failAskTwice_ = askTwice;
}

HRESULT SimulatedSampler::Start(TickPositionValue position, VARIANT_BOOL go) {
  if (sampling_) return S_FALSE;
  if (failNext_) {
    failNext_ = false;
    SetStatus(failCode_, failText_, failAskTwice_);
    // A code that is not a failure, such as 0, still has to fail the start, so E_FAIL stands in
    // for it; the status keeps the code as given.
    return FAILED(failCode_) ? static_cast<HRESULT>(failCode_) : E_FAIL;
  }
  if (recording_ == nullptr) {
    SetStatus(E_UNEXPECTED, u"No recording is attached for sampling.", false);
    return E_UNEXPECTED;
  }
  const HostDoc::DataDocument& source = source_->Document();
  bool anySamples = false;
  for (int r = 0; r < source.RecordCount() && !anySamples; ++r)
    anySamples = source.RecordLength(r) > 0;
  if (source.ChannelCount() == 0 || !anySamples) {
    SetStatus(E_FAIL, u"The source recording holds no samples.", false);
    return E_FAIL;
  }
  // The record is in the high 32 bits and the tick in the low 32: 0x0000000200000064 is record 2,
  // tick 100. An unset position goes on from where the last session left record_ and tick_.
  if (position != kSamplingPositionUnset) {
    const auto record = static_cast<LONG>(static_cast<std::uint32_t>(position >> 32));
    const auto tick = static_cast<LONG>(static_cast<std::uint32_t>(position));
    // Halves of 0x80000000 and above turn negative in the cast and are refused here. A tick equal
    // to the record's length is allowed: nothing is left of that record, and the first Step moves
    // on to the next.
    if (record < 0 || record >= source.RecordCount() || tick < 0 ||
        tick > source.RecordLength(record)) {
      SetStatus(E_INVALIDARG, u"The start position is not in the source recording.", false);
      return E_INVALIDARG;
    }
    record_ = record;
    tick_ = tick;
  }
  if (record_ >= source.RecordCount()) record_ = tick_ = 0;  // played out: from the beginning
  const HRESULT hr = BeginRecord();
  if (FAILED(hr)) {
    SetStatus(hr, u"The recording cannot be sampled into.", false);
    return hr;
  }
  sampling_ = true;
  ++starts_;
  SetStatus(0, u"", false);
  AddRef();  // observers may release the sampler while they are told
  HostSampling::RaiseOnDocument(target_, SamplingEventId(kSamplingEventState), 1);
  HostSampling::RaiseOnDocument(target_, SamplingEventId(kSamplingEventStarted), 0);
  // Posted after the events, since an observer may already have stopped the session; PostBlock
  // then does nothing. Without go the session is open but waits for Step or RunUntilIdle.
  if (go != VARIANT_FALSE) PostBlock();
  Release();
  return S_OK;
}

HRESULT SimulatedSampler::Stop(LONG) { return StopWith(kStopFlagRequested); }

// The record is closed before the writer finishes, and sampling_ is cleared before anyone is told,
// so a sink that calls Stop again gets S_FALSE instead of a second round of events.
HRESULT SimulatedSampler::StopWith(DWORD flag) {
  if (!sampling_) return S_FALSE;
  AddRef();
  EndRecord();
  sampling_ = false;
  ++stops_;
  // A sink told by Finish may detach the recording, which clears target_; the copy sends all three
  // events to the same document.
  HostDataDocument* target = target_;
  // The session ends: the recording's sinks hear the stop.
  if (writer_ != nullptr) writer_->Finish(static_cast<LONG>(flag));
  HostSampling::RaiseOnDocument(target, SamplingEventId(kSamplingEventState), 0);
  HostSampling::RaiseOnDocument(target, SamplingEventId(kSamplingEventStopped), flag);
  HostSampling::RaiseOnDocument(target, SamplingEventId(kSamplingEventIdle), 0);
  Release();
  return S_OK;
}

HRESULT SimulatedSampler::AttachRecording(IUnknown* recording) {
  if (recording == nullptr) return E_POINTER;
  IUnknown* identity = Identity(recording);
  // Attaching the same object again, through whichever interface, changes nothing and does not
  // interrupt a running session.
  if (identity == Identity(recording_)) return S_OK;
  void* raw = nullptr;
  if (FAILED(recording->QueryInterface(IID_IRecordWriterSite, &raw)) || raw == nullptr)
    return E_NOINTERFACE;
  auto* site = static_cast<IRecordWriterSite*>(raw);
  ITrellRecordWriter* writer = nullptr;
  const HRESULT hr = site->GetRecordWriter(&writer);
  site->Release();
  if (FAILED(hr) || writer == nullptr) return FAILED(hr) ? hr : E_NOINTERFACE;
  // The earlier recording is let go only once the new one has given a writer, so a failed attach
  // leaves the old one in place and still sampling.
  if (recording_ != nullptr) DetachRecording(recording_);
  identity->AddRef();
  recording_ = identity;
  writer_ = writer;
  // May be null for a recording that is no host document; sampling then goes through the writer
  // alone, without added channels or reserved room. The pointer is not released on its own:
  // recording_ keeps the object.
  target_ = AsHostDataDocument(identity);
  return S_OK;
}

// The session is stopped first because StopWith still needs writer_ and target_.
HRESULT SimulatedSampler::DetachRecording(IUnknown* recording) {
  if (recording_ == nullptr || Identity(recording) != recording_) return S_FALSE;
  StopWith(kStopFlagRequested);
  writer_->Release();
  writer_ = nullptr;
  // The members are cleared before the last Release, so code run by that release finds the sampler
  // already detached.
  IUnknown* held = recording_;
  recording_ = nullptr;
  target_ = nullptr;
  held->Release();
  return S_OK;
}

HRESULT SimulatedSampler::GetStatus(BSTR* text, LONG* errorCode) {
  if (text == nullptr || errorCode == nullptr) return E_POINTER;
  *text = nullptr;
  *errorCode = 0;
  if (statusUnsettled_) {
    statusUnsettled_ = false;
    return S_FALSE;
  }
  if (!statusText_.empty()) *text = SysAllocString(statusText_.c_str());
  *errorCode = statusCode_;
  return S_OK;
}

HRESULT SimulatedSampler::BeginRecord() {
  const HostDoc::DataDocument& source = source_->Document();
  const double interval = source.SampleInterval();
  // The interval becomes a fraction over 1e9: 0.0005 gives 500000/1000000000. One below half a
  // billionth rounds to 0 and is refused, as are negative ones.
  const HostRational period{std::llround(interval * 1e9), 1000000000};
  if (period.numerator <= 0) return E_INVALIDARG;
  return HostFormula::HostGuard([&]() -> HRESULT {
    // Channels the target lacks take the source's titles and units.
    if (target_ != nullptr) {
      // Only the missing tail is added: with 2 channels in the target and 5 in the source,
      // channels 2, 3 and 4 are appended and the first two keep their titles and units.
      HostDoc::DataDocument& target = target_->Document();
      for (int c = target.ChannelCount(); c < source.ChannelCount(); ++c)
        target.AddChannel(source.Channel(c).title, source.Channel(c).unit);
    }
    auto* feed = new Feed(source_, record_, tick_);
    HRESULT hr = writer_->PreStart(0);
    // The channel key has 1 in its high half and the index in the low half, so channel 3 is
    // 0x100000003. The first failure ends the loop and skips StartRecord.
    for (int c = 0; SUCCEEDED(hr) && c < source.ChannelCount(); ++c)
      hr = writer_->DeclareChannel((1ull << 32) | static_cast<std::uint32_t>(c), -1, nullptr,
                                   period, period, kChannelDeclarationKind,
                                   static_cast<IQorChannelDataSource*>(feed));
    if (SUCCEEDED(hr))
      hr = writer_->StartRecord(0, static_cast<IQorChannelDataSource*>(feed), interval,
                                RecordStartTime{}, 0, 0, -1);
    if (FAILED(hr)) {
      feed->Release();
      return hr;
    }
    // From here the feed's reference belongs to the sampler until EndRecord; on failure it was
    // released above and recordOpen_ stays false, so EndRecord has nothing to close.
    feed_ = feed;
    recordOpen_ = true;
    recordEnd_ = source.RecordLength(record_);
    // The target's record will hold the rest of the source's record (or what the tick limit
    // leaves of it): its room is taken once instead of doubling, and copying everything stored,
    // while the record grows block by block.
    if (target_ != nullptr && target_->Document().RecordCount() > 0 &&
        target_->Document().IsSampling(target_->Document().RecordCount() - 1)) {
      // With the record ending at 10000 and tick_ at 2500, 7500 ticks remain; a limit of 6000 with
      // 1000 delivered lowers that to 5000.
      LONGLONG ticks = std::max<LONGLONG>(0, LONGLONG{recordEnd_} - tick_);
      if (stopAfter_ >= 0) ticks = std::min(ticks, std::max<LONGLONG>(0, stopAfter_ - delivered_));
      HostDoc::DataDocument& target = target_->Document();
      target.ReserveSamples(target.RecordCount() - 1, static_cast<std::size_t>(ticks));
    }
    return S_OK;
  });
}

// Safe to call repeatedly: the flag is cleared before the writer is called, so a nested or later
// call returns at once.
void SimulatedSampler::EndRecord() {
  if (!recordOpen_) return;
  recordOpen_ = false;
  LONG ticks = 0;
  if (writer_ != nullptr) writer_->EndRecord(0, &ticks);
  if (feed_ != nullptr) feed_->Release();
  feed_ = nullptr;
}

// Delivers one block and returns true if a session was running on entry, even when this block
// ended it. With blocks of 100 and a record of 250, the steps deliver 100, 100 and 50, and the
// third also opens the next record.
bool SimulatedSampler::Step() {
  if (!sampling_) return false;
  AddRef();  // sinks and observers may release the sampler
  LONG count = std::min(blockTicks_, recordEnd_ - tick_);
  // A negative stopAfter_ means no limit. With a limit of 120 and 100 delivered, a block of 100 is
  // cut to 20.
  if (stopAfter_ >= 0)
    count = static_cast<LONG>(std::min<LONGLONG>(count, std::max<LONGLONG>(0, stopAfter_ - delivered_)));
  if (count > 0 && SUCCEEDED(writer_->AddTicks(count, recordEnd_))) {
    tick_ += count;
    delivered_ += count;
  } else if (count > 0) {
    StopWith(kStopFlagEndOfData);  // the recording refused the data
  }
  // sampling_ is read again because the refusal above, or a sink called from AddTicks, may have
  // ended the session.
  if (sampling_ && tick_ >= recordEnd_) {
    EndRecord();
    ++record_;
    tick_ = 0;
    // record_ stays one past the last record here, which is how a later Start without a position
    // knows to begin again from the first.
    if (record_ >= source_->Document().RecordCount()) {
      StopWith(kStopFlagEndOfData);
    } else if (FAILED(BeginRecord())) {
      StopWith(kStopFlagEndOfData);
    }
  }
  // Comes after the change of record, so a limit met exactly at the end of the last record has
  // already stopped with the end-of-data flag and is not stopped twice.
  if (sampling_ && stopAfter_ >= 0 && delivered_ >= stopAfter_) StopWith(kStopFlagRequested);
  if (sampling_) PostBlock();
  Release();
  return true;
}

int SimulatedSampler::RunUntilIdle() {
  int blocks = 0;
  while (sampling_ && Step()) ++blocks;
  return blocks;
}

void SimulatedSampler::PostBlock() {
  // At most one block message is pending. Stopping leaves posted_ set, so a restart before that
  // message arrives reuses it instead of queueing a second chain.
  if (!pumped_ || posted_ || !sampling_) return;
  HostMessage* message = Host::Instance().CreateMessage(kSamplerBlockMessage, 0, 0, nullptr,
                                                        nullptr, 0);
  Host::Instance().Post(message, this);
  message->Release();
  posted_ = true;
}

LONG SimulatedSampler::HandleMessage(IMessage* message) {
  DWORD id = 0;
  if (message != nullptr) message->GetId(&id);
  if (id != kSamplerBlockMessage) return 0;
  // Cleared before Step, whose PostBlock would otherwise refuse to queue the next block and the
  // session would stall. A message arriving after a stop is still consumed, with Step doing
  // nothing.
  posted_ = false;
  Step();
  return 1;
}

HRESULT SimulatedSampler::GetTarget(IMessageHandler** target) {
  if (target != nullptr) *target = nullptr;
  return S_OK;
}

}  // namespace Kiv
