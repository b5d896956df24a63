// preview_fixture.h — preview windows in a frame for the preview tests: a synthetic recording of
// two channels in a host data document, the window (PreviewDataWinWButtons) made over it with a
// given pane flags word and options, and a fake sampling service, source and scratch recording
// that log the calls the pane makes.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/host_data_document.h"
#include "host/recording_file.h"
#include "host/trace_record_view.h"
#include "hostclient/sampling_interfaces.h"
#include "platform/com/bstr.h"
#include "tracedraw/preview_window.h"
#include "tracedraw/tests/window_fixture.h"

namespace TraceTest {

// A host data document of `channels` channels, each the same ramp from `low` to `high` over
// `samples` samples at 1 kHz.
inline Kiv::HostDataDocument* RampDocument(int channels, int samples, float low, float high) {
  Vireonix::Recording rec;
  rec.sampleInterval = 0.001;
  rec.records.resize(1);
  for (int c = 0; c < channels; ++c) {
    rec.channels.push_back({u"Channel " + std::u16string(1, static_cast<char16_t>(u'1' + c)),
                            u"mV"});
    std::vector<float> ramp(static_cast<std::size_t>(samples));
    for (int i = 0; i < samples; ++i) {
      ramp[static_cast<std::size_t>(i)] = low + (high - low) * static_cast<float>(i) /
                                                    static_cast<float>(samples - 1);
    }
    rec.records[0].push_back(std::move(ramp));
  }
  return new Kiv::HostDataDocument(rec.TakeDataDocument());
}

// A log of calls, shared by the fakes.
using CallLog = std::vector<std::string>;

// Base of the fakes: reference counting that deletes.
template <class... I>
class CountedFake : public I... {
 public:
  ULONG AddRef() override { return static_cast<ULONG>(++refs_); }
  ULONG Release() override {
    const LONG left = --refs_;
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }
  LONG Refs() const { return refs_; }

 protected:
  virtual ~CountedFake() = default;
  LONG refs_ = 1;
};

// A scratch recording: logs its store and the request to show it, shown as `shown`'s data.
class PreviewScratch final : public CountedFake<IHostScratchRecording> {
 public:
  PreviewScratch(CallLog& log, Kiv::HostDataDocument* shown) : log_(log), shown_(shown) {
    shown_->AddRef();
  }
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IHostScratchRecording) {
      *out = static_cast<IHostScratchRecording*>(this);
      AddRef();
      return S_OK;
    }
    if (iid == IID_IHostRecordDataSource) {
      log_.push_back("show scratch");
      *out = Kiv::CreateRecordDataSource(shown_);
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  HRESULT SetStore(IStorage* storage) override {
    log_.push_back(storage != nullptr ? "store" : "store none");
    return S_OK;
  }
  HRESULT GetStore(IStorage** storage) override {
    *storage = nullptr;
    return S_FALSE;
  }

 private:
  ~PreviewScratch() override { shown_->Release(); }
  CallLog& log_;
  Kiv::HostDataDocument* shown_;
};

// A source document: shows `data`, makes PreviewScratch recordings shown as `scratchData`.
class PreviewSource final : public CountedFake<IHostSamplingDocument> {
 public:
  PreviewSource(CallLog& log, Kiv::HostDataDocument* data, Kiv::HostDataDocument* scratchData)
      : log_(log), data_(data), scratch_(scratchData) {
    data_->AddRef();
    scratch_->AddRef();
  }
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IHostSamplingDocument) {
      *out = static_cast<IHostSamplingDocument*>(this);
      AddRef();
      return S_OK;
    }
    if (iid == IID_IHostRecordDataSource) {
      log_.push_back("show source");
      *out = Kiv::CreateRecordDataSource(data_);
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  HRESULT GetSamplingState(IHostSamplingState** state) override {
    *state = nullptr;
    return E_NOTIMPL;
  }
  HRESULT GetSubject(ISubject** subject) override {
    *subject = nullptr;
    return E_NOTIMPL;
  }
  HRESULT GetSiteObject(IUnknown** site) override {
    *site = nullptr;
    return E_NOTIMPL;
  }
  HRESULT CreateRecording(IHostScratchRecording** recording) override {
    log_.push_back("create");
    *recording = new PreviewScratch(log_, scratch_);
    ++created_;
    return S_OK;
  }
  int Created() const { return created_; }

 private:
  ~PreviewSource() override {
    data_->Release();
    scratch_->Release();
  }
  CallLog& log_;
  Kiv::HostDataDocument* data_;
  Kiv::HostDataDocument* scratch_;
  int created_ = 0;
};

// A sampling service that logs its calls and answers a scripted status.
class PreviewSampling final : public CountedFake<IHostSamplingService> {
 public:
  explicit PreviewSampling(CallLog& log) : log_(log) {}
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IHostSamplingService) {
      *out = static_cast<IHostSamplingService*>(this);
      AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  HRESULT Start(TickPositionValue position, VARIANT_BOOL go) override {
    log_.push_back(position == kSamplingPositionUnset && go == VARIANT_TRUE ? "start"
                                                                             : "start?");
    return code == 0 ? S_OK : E_FAIL;
  }
  HRESULT Stop(LONG) override {
    log_.push_back("stop");
    return S_OK;
  }
  HRESULT AttachRecording(IUnknown* recording) override {
    log_.push_back(recording != nullptr ? "attach" : "attach none");
    attached = recording;
    return S_OK;
  }
  HRESULT DetachRecording(IUnknown* recording) override {
    log_.push_back(recording == attached ? "detach" : "detach other");
    return S_OK;
  }
  HRESULT GetStatus(BSTR* text, LONG* errorCode) override {
    log_.push_back("status");
    *text = statusText.empty() ? nullptr : SysAllocString(statusText.c_str());
    *errorCode = code;
    if (unsettled) {
      unsettled = false;
      *errorCode = 0;
      return S_FALSE;
    }
    return S_OK;
  }
  LONG code = 0;
  std::u16string statusText;
  bool unsettled = false;
  IUnknown* attached = nullptr;  // no reference

 private:
  CallLog& log_;
};

// An observer that keeps the preview-changed events it hears with their payload (the pane's other
// messages are left out).
class PreviewObserver final : public IObserver {
 public:
  struct Heard {
    DWORD id;
    LONG sampling;
    IUnknown* document;
  };
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IObserver) {
      *out = static_cast<IObserver*>(this);
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  LONG Register(ISubject*) override { return 0; }
  LONG OnEvent(IUnknown*, DWORD eventId, DWORD, LONG_PTR data) override {
    if (eventId != GetPreviewChangedEventId()) return 0;
    const auto* d = reinterpret_cast<const PreviewChangedData*>(data);
    heard.push_back({eventId, d != nullptr ? d->sampling : -1, d != nullptr ? d->document : nullptr});
    return 0;
  }
  std::vector<Heard> heard;
};

class PreviewFixture : public WindowFixture {
 protected:
  void TearDown() override {
    frame_.reset();
    if (doc_ != nullptr) doc_->Release();
    doc_ = nullptr;
    WindowFixture::TearDown();
  }
  // The frame at (100, 100); the window over `document` at `place`; `prepare` runs before Create.
  TrellDraw::PreviewDataWinWButtons* MakePreview(
      IUnknown* document, std::uint32_t paneFlags, RECT place, int frameWidth, int frameHeight,
      const std::function<void(TrellDraw::PreviewDataWinWButtons&)>& prepare = nullptr) {
    MakeFrame(frameWidth, frameHeight);
    auto* window = new TrellDraw::PreviewDataWinWButtons(frame_.get(), document, paneFlags);
    if (prepare) prepare(*window);
    EXPECT_TRUE(window->Create());
    ::MoveWindow(window->HWindow, place.left, place.top, place.right - place.left,
                 place.bottom - place.top, TRUE);
    sw::PumpUntilIdle();
    return window;
  }
  Kiv::HostDataDocument* doc_ = nullptr;
};

}  // namespace TraceTest
