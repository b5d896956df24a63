// sampler.h — the host's simulated sampler: plays a source recording into the attached recording
// block by block through the recording's record writer, as a data-acquisition device would
// deliver it. It is the host's sampling service (IHostSamplingService) while it is installed.
//
// Semantics (host/README.md lists them too):
// - Playing: the source's records are played in order; each record of the source becomes a
//   record of the target (with every channel of the source switched on, the source's interval as
//   tick and channel period), written through ITrellRecordWriter: PreStart, DeclareChannel per
//   channel, StartRecord, then AddTicks of at most `blockTicks` ticks per block, EndRecord at the
//   record's end, and the next source record starts at once; the stop ends the session with
//   Finish. The target's online sinks hear OnStartSampling once, then per record OnRecordStart,
//   OnNewData per block and OnRecordEnd, and OnStopSampling once at the stop (the host no longer
//   samples then). Channels the target does not have yet are made with the source's titles and
//   units first.
// - Start (position unset, go): a new record of the target from where the last sampling
//   stopped (after the whole source: from its beginning again); a {tick, record} position of the
//   source starts there. Raises B + 0 with 1 and B + 15 on the target's subject. Stop ends the
//   record being written and raises B + 0 with 0, B + 16 (the stop flag) and B + 1. After the
//   source's last block the sampler stops itself (kStopFlagEndOfData).
// - Failures: Start without an attached recording fails (E_UNEXPECTED, status "No recording is
//   attached for sampling."), a writer that refuses the record with its error and the text
//   "The recording cannot be sampled into."; FailNextStart makes the next start fail with a
//   given code and text (optionally with a first status answer S_FALSE, "ask again"). A failed
//   start raises nothing.
// - Driving: Step writes one block; while sampling the sampler keeps one block message
//   (kSamplerBlockMessage) posted to itself on the host's queue, so Host::PumpMessages plays the
//   whole source (RunUntilIdle does the same without the queue). SetPumped(false) stops posting.
// Everything runs on the host's user-interface thread.
#pragma once
#include <string>

#include "host/host_data_document.h"
#include "host/host_views.h"
#include "hostclient/sampling_interfaces.h"

namespace Kiv {

// The host message a sampler posts to itself for its next block.
inline constexpr DWORD kSamplerBlockMessage = 0x8015024F;

class SimulatedSampler final : public HostObject<IHostSamplingService, IMessageHandler> {
 public:
  // Plays `source` (held) in blocks of `blockTicks` ticks (at least 1). One reference.
  SimulatedSampler(HostDataDocument* source, LONG blockTicks);

  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override { return HostObject::AddRef(); }
  ULONG Release() override { return HostObject::Release(); }

  // IHostSamplingService
  HRESULT Start(TickPositionValue position, VARIANT_BOOL go) override;
  HRESULT Stop(LONG reserved) override;
  HRESULT AttachRecording(IUnknown* recording) override;
  HRESULT DetachRecording(IUnknown* recording) override;
  HRESULT GetStatus(BSTR* text, LONG* errorCode) override;

  // IMessageHandler: a kSamplerBlockMessage writes the next block.
  LONG HandleMessage(IMessage* message) override;
  HRESULT AddChild(IMessageHandler*) override { return E_NOTIMPL; }
  HRESULT RemoveChild(IMessageHandler*) override { return E_NOTIMPL; }
  HRESULT SetParent(IMessageHandler*) override { return E_NOTIMPL; }
  HRESULT GetTarget(IMessageHandler** target) override;
  BOOL FilterMessage(IMessage*) override { return TRUE; }

  // Makes this the host's sampler (numbered service, start/stop command, sampling states).
  void Install();
  void Uninstall();

  // Writes one block; false (nothing written) when not sampling.
  bool Step();
  // Steps until sampling stops; the blocks written.
  int RunUntilIdle();
  // Stops itself once this many ticks were delivered in all (-1: no limit, the default).
  void StopAfterTicks(LONGLONG ticks) { stopAfter_ = ticks; }
  void SetPumped(bool pumped) { pumped_ = pumped; }

  // The next Start fails with `code` and `text`; with `askTwice` the first status answer after
  // it is S_FALSE (nothing settled).
  void FailNextStart(LONG code, std::u16string text, bool askTwice = false);

  bool IsSampling() const { return sampling_; }
  IUnknown* Recording() const { return recording_; }  // no reference
  HostDataDocument* Source() const { return source_; }
  // Whether `doc` is the attached recording.
  bool IsTarget(const HostDataDocument* doc) const;
  LONGLONG TicksDelivered() const { return delivered_; }
  // Where the next block comes from: {tick, record} of the source.
  HostPosition SourcePosition() const { return {tick_, record_}; }
  int Starts() const { return starts_; }
  int Stops() const { return stops_; }

  // Stops with a given flag (the closing of the target uses kStopFlagClosing).
  HRESULT StopWith(DWORD flag);

 private:
  ~SimulatedSampler() override;
  class Feed;
  HRESULT BeginRecord();
  void EndRecord();
  void PostBlock();
  void SetStatus(LONG code, std::u16string text, bool askTwice);

  HostDataDocument* source_;  // held
  LONG blockTicks_;
  IUnknown* recording_ = nullptr;           // held
  ITrellRecordWriter* writer_ = nullptr;    // held while a recording is attached
  HostDataDocument* target_ = nullptr;      // the recording's data document (no reference)
  Feed* feed_ = nullptr;                    // the record's data source, one reference
  bool sampling_ = false;
  bool recordOpen_ = false;
  bool posted_ = false;
  bool pumped_ = true;
  LONG record_ = 0;  // source record and tick of the next block
  LONG tick_ = 0;
  LONG recordEnd_ = 0;  // the source record's length
  LONGLONG delivered_ = 0;
  LONGLONG stopAfter_ = -1;
  int starts_ = 0, stops_ = 0;
  // The status of the last start.
  LONG statusCode_ = 0;
  std::u16string statusText_;
  bool statusUnsettled_ = false;
  // A failure prepared for the next start.
  bool failNext_ = false;
  LONG failCode_ = 0;
  std::u16string failText_;
  bool failAskTwice_ = false;
};

}  // namespace Kiv
