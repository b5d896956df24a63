// sampling_interfaces.h — the host's sampling: the sampling service that fills a recording while
// the host samples, the recordings it fills (scratch recordings kept in a compound storage), the
// sampling state of a data document, the host's sampling events and the start/stop command.
//
// Plain COM like recording_interfaces.h: slots are in the order below, texts are UTF-16, every out
// interface pointer carries one reference for the caller, and every call runs on the host's
// user-interface thread. The host implements every interface of this file.
//
// How the faces are reached:
//   sampling service   numbered service GetSamplingServiceId() (index of KivSamplingServiceGUID
//                      × 65536; E_NOINTERFACE while the host has no sampler), also
//                      GetHostSamplingService()
//   a data document    answers IHostSamplingDocument (its sampling state object, its subject,
//                      its site object, new recordings) and ISubject (the same subject)
//   a new recording    IHostSamplingDocument::CreateRecording: an IHostScratchRecording that is
//                      itself a data document (every face of recording_interfaces.h and
//                      record_writer_interfaces.h); attach it to the service and show it
//   start/stop         the host command of the fixed id kStartStopSamplingCommand, through the
//                      command factory's IKivMenuCommands::FindCommand
//   application        the host application services (CLSID_KivHostAppServices) answer ISubject:
//                      the application's subject
//
// Events (observer events; ids of host GUID B are (index of KivSamplingEventGUID) × 65536 + n,
// GetSamplingEventId(n)). The data word of IObserver::OnEvent is the payload:
//   B + 0  (kSamplingEventState)    the sampling state changed; data: 1 sampling, 0 not
//   B + 1  (kSamplingEventIdle)     sampling is over for the document; data 0
//   B + 15 (kSamplingEventStarted)  sampling started; data 0
//   B + 16 (kSamplingEventStopped)  sampling stopped; data: the kStopFlag… value saying why
//   0x80000000 (kHostEventDocumentOpened)   data: the document's site object (IUnknown*)
//   0x80000001 (kHostEventDocumentClosing)  data: the closing document's site object (IUnknown*)
// The sampling events are raised on the subject of the document sampled into and on the
// application's subject; the document events on the document's subject and the application's.
#pragma once
#include "hostclient/kiv_interfaces.h"
#include "hostclient/record_writer_interfaces.h"

struct IStorage;

// ---- Numbers --------------------------------------------------------------------------------

inline constexpr DWORD kStartStopSamplingCommand = 0x80150246;  // start or stop sampling
inline constexpr DWORD kRecordingModeCommand = 0x80150249;      // recording or monitoring
// The recording-state query of IHostSamplingState::QueryRecordingState.
inline constexpr DWORD kRecordingStateQuery = 0x80000000;
// A start that was abandoned on purpose (the user declined): callers report nothing.
inline constexpr LONG kSamplingErrorSilent = static_cast<LONG>(0xA004820F);
// "No position": IHostSamplingService::Start continues where sampling stopped.
inline constexpr TickPositionValue kSamplingPositionUnset = ~0ull;

enum : WORD {
  kSamplingEventState = 0,
  kSamplingEventIdle = 1,
  kSamplingEventStarted = 15,
  kSamplingEventStopped = 16,
};
inline constexpr DWORD kHostEventDocumentOpened = 0x80000000;
inline constexpr DWORD kHostEventDocumentClosing = 0x80000001;
// Why sampling stopped (the data of B + 16).
enum : DWORD {
  kStopFlagRequested = 0,  // Stop, the start/stop command, detaching the recording
  kStopFlagEndOfData = 1,  // the sampler has nothing more to deliver
  kStopFlagClosing = 2,    // the document sampled into is closing
};

// ---- Interfaces -----------------------------------------------------------------------------

struct IHostSamplingService : IUnknown {
  // Starts sampling into the attached recording: `position` kSamplingPositionUnset continues
  // where the last sampling stopped, a {tick, record} position of the source starts there; `go`
  // -1 starts delivering at once. Each start begins a new record. S_FALSE when already sampling;
  // a failure (no recording attached, a refused start) leaves sampling off and is described by
  // GetStatus.
  virtual HRESULT Start(TickPositionValue position, VARIANT_BOOL go) = 0;
  // Stops sampling (the record being written ends). S_FALSE when not sampling.
  virtual HRESULT Stop(LONG reserved) = 0;
  // The recording sampled into (a data document answering IRecordWriterSite); one at a time:
  // attaching another replaces it, stopping sampling first. The service holds a reference.
  virtual HRESULT AttachRecording(IUnknown* recording) = 0;
  // Detaches the recording (stopping sampling into it); S_FALSE when it is not the attached one.
  virtual HRESULT DetachRecording(IUnknown* recording) = 0;
  // The status of the last start: *text (a BSTR the caller frees; null when there is nothing to
  // say) and *errorCode (0: started). S_FALSE: the status is not settled yet, ask once more.
  virtual HRESULT GetStatus(BSTR* text, LONG* errorCode) = 0;
};

// A data document's sampling state (IHostSamplingDocument::GetSamplingState).
struct IHostSamplingState : IUnknown {
  // 0 when the start/stop command can run for the document.
  virtual LONG IsCommandUnavailable() = 0;
  // 0 while the host samples into the document.
  virtual LONG IsNotSampling() = 0;
  // Asked with kRecordingStateQuery: not 0 when sampled data is recorded (not only monitored).
  virtual LONG QueryRecordingState(DWORD query) = 0;
  // A further object of the sampling state (asked with 0), one reference: the module holds it
  // while it writes edited settings back, and the host keeps its sampling state meanwhile.
  virtual HRESULT GetStateObject(DWORD which, IUnknown** object) = 0;
};

// A recording the host samples into, made by IHostSamplingDocument::CreateRecording. It is a data
// document itself (QueryInterface gives its faces).
struct IHostScratchRecording : IUnknown {
  // Gives the recording a compound storage as its store (the recording keeps a reference and
  // writes each record it finishes into it as a stream); null takes the store away. Without a
  // store the recording is kept in memory only.
  virtual HRESULT SetStore(IStorage* storage) = 0;
  // The store (S_FALSE and null when there is none).
  virtual HRESULT GetStore(IStorage** storage) = 0;
};

// The sampling face of a data document.
struct IHostSamplingDocument : IUnknown {
  virtual HRESULT GetSamplingState(IHostSamplingState** state) = 0;
  // The document's subject (the same object QueryInterface(IID_ISubject) gives).
  virtual HRESULT GetSubject(ISubject** subject) = 0;
  // The document's site object: what the document events name as their data.
  virtual HRESULT GetSiteObject(IUnknown** site) = 0;
  // A new empty recording with this document's channels (titles and units), for sampling.
  virtual HRESULT CreateRecording(IHostScratchRecording** recording) = 0;
};

// ---- GUIDs and ids --------------------------------------------------------------------------

// Host GUID B: the sampling events.
inline constexpr GUID KivSamplingEventGUID = {
    0x6B1F0E44, 0x2C8A, 0x4E37, {0x9D, 0x15, 0x73, 0xA0, 0x4C, 0x2E, 0x91, 0x5B}};
// The sampling service's number.
inline constexpr GUID KivSamplingServiceGUID = {
    0x6B1F0E45, 0x2C8A, 0x4E37, {0x9D, 0x15, 0x73, 0xA0, 0x4C, 0x2E, 0x91, 0x5B}};
// A preview's subject event "the preview now shows another document" (number 0).
inline constexpr GUID KivPreviewChangedGUID = {
    0x6B1F0E46, 0x2C8A, 0x4E37, {0x9D, 0x15, 0x73, 0xA0, 0x4C, 0x2E, 0x91, 0x5B}};

// Index of KivSamplingEventGUID × 65536 + n.
DWORD GetSamplingEventId(WORD n);
// Index of KivSamplingServiceGUID × 65536.
DWORD GetSamplingServiceId();
// Index of KivPreviewChangedGUID × 65536 + 0.
DWORD GetPreviewChangedEventId();
// The payload of the preview-changed event: {1 sampling / 0 the source, the document shown}.
struct PreviewChangedData {
  LONG sampling = 0;
  IUnknown* document = nullptr;  // no reference
};

// The host's sampling service (one reference for the caller), or null when the host has none.
IHostSamplingService* GetHostSamplingService();

#define CARDYX_SAMPLING_IID(n)                                                          \
  {                                                                                     \
    0x6B1F0F00 + (n), 0x2C8A, 0x4E37, { 0x9D, 0x15, 0x53, 0x41, 0x4D, 0x50, 0x00, (n) } \
  }
inline constexpr IID IID_IHostSamplingService = CARDYX_SAMPLING_IID(0x01);
inline constexpr IID IID_IHostSamplingState = CARDYX_SAMPLING_IID(0x02);
inline constexpr IID IID_IHostScratchRecording = CARDYX_SAMPLING_IID(0x03);
inline constexpr IID IID_IHostSamplingDocument = CARDYX_SAMPLING_IID(0x04);
#undef CARDYX_SAMPLING_IID
