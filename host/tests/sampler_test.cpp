// The host's sampling side: the simulated sampler playing a recording into a writable data
// document block by block (online notifications, events, stop and resume, the pump), its status
// and start failures, the sampling state of a document, the start/stop command, new recordings
// with a compound storage as store, the numbered service and the closing of a document.
#include "host/sampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/storage/qor_storage.h"
#include "host/host_sampling.h"
#include "host/kiv_host.h"
#include "host/record_writer.h"
#include "hostclient/command_enabler.h"
#include "hostclient/sampling_interfaces.h"
#include "platform/com/bstr.h"
#include "platform/com/com_object.h"
#include "testsuite/test_host.h"

// The file's own namespace: its helpers and using-directives stay out of the other test files
// compiled with it in one unity batch.
namespace sampler_test {

namespace {

using Kiv::HostDataDocument;
using Kiv::SimulatedSampler;

template <class I>
ComPtr<I> As(IUnknown* object, REFIID iid) {
  ComPtr<I> face;
  if (object) object->QueryInterface(iid, face.ReleaseAndGetVoidAddress());
  return face;
}

// Channel 0 holds i (the sample index in its record), channel 1 holds 1000 × record + i / 2:
// every value says where it came from.
float Value(int record, int channel, int i) {
  return channel == 0 ? static_cast<float>(i) : static_cast<float>(1000 * record) + i * 0.5f;
}

// A source of two records (2500 and 700 samples at 1 ms).
HostDataDocument* MakeSource(std::vector<int> lengths = {2500, 700}) {
  auto data = std::make_unique<HostDoc::DataDocument>(0.001);
  data->AddChannel(u"Pressure", u"mmHg");
  data->AddChannel(u"Volume", u"uL");
  for (int r = 0; r < static_cast<int>(lengths.size()); ++r) {
    data->AddRecord();
    for (int c = 0; c < 2; ++c) {
      std::vector<float> v(static_cast<std::size_t>(lengths[r]));
      for (int i = 0; i < lengths[r]; ++i) v[static_cast<std::size_t>(i)] = Value(r, c, i);
      data->SetSamples(r, c, std::move(v));
    }
  }
  return new HostDataDocument(std::move(data));
}

// A sink that writes down what it hears.
class Sink final : public IOnlineDataSink {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IOnlineDataSinkBase && iid != IID_IOnlineDataSink)
      return E_NOINTERFACE;
    *out = static_cast<IOnlineDataSink*>(this);
    return S_OK;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT GetSinkInfo(ULONGLONG*, SHORT*) override { return S_OK; }
  HRESULT OnStartSampling(IUnknown*) override { return Note("start sampling"); }
  HRESULT OnRecordStart(LONG record, LONG, double period, RecordStartTime, LONG, LONG,
                        SHORT) override {
    return Note("record start " + std::to_string(record) + " " +
                std::to_string(std::lround(period * 1e6)) + "us");
  }
  HRESULT OnNewData(LONG record, LONG first, LONG count) override {
    return Note("new data " + std::to_string(record) + " " + std::to_string(first) + "+" +
                std::to_string(count));
  }
  HRESULT OnRecordEnd(LONG record, LONG ticks) override {
    return Note("record end " + std::to_string(record) + " " + std::to_string(ticks));
  }
  HRESULT OnStopSampling(LONG flag) override {
    return Note("stop sampling " + std::to_string(flag));
  }
  HRESULT OnDataDiscarded(LONG) override { return S_OK; }
  HRESULT Reserved1() override { return E_NOTIMPL; }
  HRESULT Reserved2() override { return E_NOTIMPL; }
  HRESULT OnSourceChanged(IUnknown*) override { return S_OK; }
  HRESULT GetPriority(LONG*) override { return S_OK; }
  HRESULT GetBlockSize(LONG, LONG, LONG, LONG*) override { return S_OK; }
  std::vector<std::string> heard;

 private:
  HRESULT Note(std::string s) {
    heard.push_back(std::move(s));
    return S_OK;
  }
};

// An observer that writes down the events it hears (id, data).
class Observer final : public IObserver {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IObserver) return E_NOINTERFACE;
    *out = static_cast<IObserver*>(this);
    return S_OK;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  LONG Register(ISubject*) override { return 0; }
  LONG OnEvent(IUnknown* source, DWORD id, DWORD, LONG_PTR data) override {
    heard.push_back({id, data});
    sources.push_back(source);
    return 0;
  }
  struct Heard {
    DWORD id;
    LONG_PTR data;
    bool operator==(const Heard&) const = default;
  };
  std::vector<Heard> heard;
  std::vector<IUnknown*> sources;
};

DWORD B(WORD n) { return Kiv::SamplingEventId(n); }

// A test host with a source, a writable target and an installed sampler (blocks of 1000 ticks).
struct Rig {
  // First, so that they outlive the target, which holds the sink until it goes.
  Sink sink;
  Observer observer;
  TestSuite::TestHost host;
  ComPtr<HostDataDocument> source{MakeSource(), false};
  ComPtr<HostDataDocument> target{Kiv::CreateWritableDataDocument(), false};
  ComPtr<SimulatedSampler> sampler{new SimulatedSampler(source.Get(), 1000), false};

  explicit Rig(bool pumped = false) {
    sampler->SetPumped(pumped);
    sampler->Install();
    EXPECT_EQ(sampler->AttachRecording(static_cast<ITrellDataDocument*>(target.Get())), S_OK);
    ComPtr<IHostOnlineDataSource> online;
    target->GetOnlineDataSource(online.ReleaseAndGetAddressOf());
    online->AddSink(&sink);
    ComPtr<ISubject> subject = As<ISubject>(static_cast<ITrellDataDocument*>(target.Get()),
                                            IID_ISubject);
    subject->Attach(&observer);
  }
  ~Rig() { sampler->Uninstall(); }
  const HostDoc::DataDocument& Written() { return target->Document(); }
};

TEST(Sampler, PlaysEachSourceRecordIntoARecordOfTheTargetBlockByBlock) {
  Rig rig;
  ASSERT_EQ(rig.sampler->Start(kSamplingPositionUnset, VARIANT_TRUE), S_OK);
  EXPECT_TRUE(rig.sampler->IsSampling());
  // Started: the target's subject hears B + 0 (1) and B + 15.
  EXPECT_EQ(rig.observer.heard,
            (std::vector<Observer::Heard>{{B(kSamplingEventState), 1},
                                          {B(kSamplingEventStarted), 0}}));
  // Channels the target lacked take the source's titles and units.
  ASSERT_EQ(rig.Written().ChannelCount(), 2);
  EXPECT_EQ(rig.Written().Channel(1).title, u"Volume");
  EXPECT_EQ(rig.Written().Channel(1).unit, u"uL");

  ASSERT_TRUE(rig.sampler->Step());
  EXPECT_EQ(rig.Written().Available(0), 1000);
  EXPECT_TRUE(rig.Written().IsSampling(0));
  // The record's room was taken for the source record's 2500 ticks when it started: the later
  // blocks neither move nor copy what the first one stored.
  const float* const stored[2] = {rig.Written().Samples(0, 0).data(),
                                  rig.Written().Samples(0, 1).data()};
  EXPECT_GE(rig.Written().Samples(0, 0).capacity(), 2500u);
  int steps = 1;
  while (rig.sampler->Step()) ++steps;
  EXPECT_EQ(steps, 4);  // 1000, 1000, 500, then 700
  EXPECT_EQ(rig.Written().Samples(0, 0).data(), stored[0]);
  EXPECT_EQ(rig.Written().Samples(0, 1).data(), stored[1]);

  // One sampling session: one start, each record's start, data and end, one stop (with the
  // stop flag), in that order.
  const std::vector<std::string> expected = {
      "start sampling",        "record start 0 1000us",
      "new data 0 0+1000",     "new data 0 1000+1000",
      "new data 0 2000+500",   "record end 0 2500",
      "record start 1 1000us", "new data 1 0+700",
      "record end 1 700",      "stop sampling " + std::to_string(kStopFlagEndOfData)};
  EXPECT_EQ(rig.sink.heard, expected);
  // After the last block the sampler stopped itself: B + 0 (0), B + 16 (end of data), B + 1.
  EXPECT_FALSE(rig.sampler->IsSampling());
  const std::vector<Observer::Heard> events(rig.observer.heard.begin() + 2,
                                            rig.observer.heard.end());
  EXPECT_EQ(events, (std::vector<Observer::Heard>{{B(kSamplingEventState), 0},
                                                  {B(kSamplingEventStopped), kStopFlagEndOfData},
                                                  {B(kSamplingEventIdle), 0}}));
  // The target holds the source's samples exactly.
  ASSERT_EQ(rig.Written().RecordCount(), 2);
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 2; ++c) {
      const std::vector<float>& v = rig.Written().Samples(r, c);
      ASSERT_EQ(v.size(), r == 0 ? 2500u : 700u);
      for (int i : {0, 699, 999, 1000, 2499}) {
        if (i < static_cast<int>(v.size())) {
          EXPECT_EQ(v[static_cast<std::size_t>(i)], Value(r, c, i)) << r << " " << c << " " << i;
        }
      }
    }
  EXPECT_EQ(rig.sampler->TicksDelivered(), 3200);
  EXPECT_FALSE(rig.sampler->Step());
}

TEST(Sampler, TheHostsPumpPlaysTheWholeSourceAndStopAfterTicksEndsEarly) {
  Rig rig(/*pumped=*/true);
  ASSERT_EQ(rig.sampler->Start(kSamplingPositionUnset, VARIANT_TRUE), S_OK);
  EXPECT_EQ(rig.host->PumpMessages(), 4u);
  EXPECT_FALSE(rig.sampler->IsSampling());
  EXPECT_EQ(rig.Written().RecordLength(0), 2500);
  EXPECT_EQ(rig.Written().RecordLength(1), 700);

  // From the beginning again (the source was played out), stopping after 1500 ticks.
  rig.sampler->StopAfterTicks(3200 + 1500);
  ASSERT_EQ(rig.sampler->Start(kSamplingPositionUnset, VARIANT_TRUE), S_OK);
  rig.host->PumpMessages();
  EXPECT_FALSE(rig.sampler->IsSampling());
  ASSERT_EQ(rig.Written().RecordCount(), 3);
  EXPECT_EQ(rig.Written().RecordLength(2), 1500);
  EXPECT_EQ(rig.Written().Samples(2, 0)[1499], 1499.0f);
  // Its room was taken for the 1500 ticks the limit left of the source's 2500.
  EXPECT_EQ(rig.Written().Samples(2, 0).capacity(), 1500u);
}

TEST(Sampler, StopEndsTheRecordAndTheNextStartContinuesInANewRecord) {
  Rig rig;
  ASSERT_EQ(rig.sampler->Start(kSamplingPositionUnset, VARIANT_TRUE), S_OK);
  rig.sampler->Step();
  rig.observer.heard.clear();
  EXPECT_EQ(rig.sampler->Stop(0), S_OK);
  EXPECT_EQ(rig.sampler->Stop(0), S_FALSE);
  EXPECT_EQ(rig.observer.heard,
            (std::vector<Observer::Heard>{{B(kSamplingEventState), 0},
                                          {B(kSamplingEventStopped), kStopFlagRequested},
                                          {B(kSamplingEventIdle), 0}}));
  EXPECT_FALSE(rig.Written().IsSampling(0));
  EXPECT_EQ(rig.Written().RecordLength(0), 1000);

  ASSERT_EQ(rig.sampler->Start(kSamplingPositionUnset, VARIANT_TRUE), S_OK);
  EXPECT_EQ(rig.sampler->Start(kSamplingPositionUnset, VARIANT_TRUE), S_FALSE);
  rig.sampler->Step();
  ASSERT_EQ(rig.Written().RecordCount(), 2);
  EXPECT_EQ(rig.Written().Samples(1, 0)[0], 1000.0f);  // source tick 1000 of record 0

  // A start position {tick, record} of the source starts there.
  rig.sampler->Stop(0);
  ASSERT_EQ(rig.sampler->Start((1ull << 32) | 600u, VARIANT_TRUE), S_OK);
  rig.sampler->Step();
  EXPECT_EQ(rig.Written().RecordLength(2), 100);
  EXPECT_EQ(rig.Written().Samples(2, 1)[0], Value(1, 1, 600));
}

TEST(Sampler, StartFailuresAreInTheStatusAndRaiseNothing) {
  TestSuite::TestHost host;
  ComPtr<HostDataDocument> source(MakeSource(), false);
  ComPtr<SimulatedSampler> sampler(new SimulatedSampler(source.Get(), 1000), false);
  sampler->SetPumped(false);
  BSTR text = nullptr;
  LONG code = -1;

  // Nothing attached.
  EXPECT_EQ(sampler->Start(kSamplingPositionUnset, VARIANT_TRUE), E_UNEXPECTED);
  ASSERT_EQ(sampler->GetStatus(&text, &code), S_OK);
  EXPECT_EQ(code, E_UNEXPECTED);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::u16string(text), u"No recording is attached for sampling.");
  SysFreeString(text);

  ComPtr<HostDataDocument> target(Kiv::CreateWritableDataDocument(), false);
  ASSERT_EQ(sampler->AttachRecording(static_cast<ITrellDataDocument*>(target.Get())), S_OK);
  Observer observer;
  As<ISubject>(static_cast<ITrellDataDocument*>(target.Get()), IID_ISubject)->Attach(&observer);

  // A prepared failure, settled only at the second status question.
  sampler->FailNextStart(static_cast<LONG>(0x80070015), u"The device is not ready.", true);
  EXPECT_EQ(sampler->Start(kSamplingPositionUnset, VARIANT_TRUE), static_cast<HRESULT>(0x80070015));
  EXPECT_EQ(sampler->GetStatus(&text, &code), S_FALSE);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(code, 0);
  ASSERT_EQ(sampler->GetStatus(&text, &code), S_OK);
  EXPECT_EQ(code, static_cast<LONG>(0x80070015));
  EXPECT_EQ(std::u16string(text), u"The device is not ready.");
  SysFreeString(text);
  // The silent code, with no text.
  sampler->FailNextStart(kSamplingErrorSilent, u"");
  EXPECT_FALSE(SUCCEEDED(sampler->Start(kSamplingPositionUnset, VARIANT_TRUE)));
  ASSERT_EQ(sampler->GetStatus(&text, &code), S_OK);
  EXPECT_EQ(code, kSamplingErrorSilent);
  EXPECT_EQ(text, nullptr);
  // A start position outside the source.
  EXPECT_EQ(sampler->Start((5ull << 32), VARIANT_TRUE), E_INVALIDARG);
  EXPECT_TRUE(observer.heard.empty());
  EXPECT_EQ(target->Document().RecordCount(), 0);

  // A good start: code 0, no text.
  ASSERT_EQ(sampler->Start(kSamplingPositionUnset, VARIANT_TRUE), S_OK);
  ASSERT_EQ(sampler->GetStatus(&text, &code), S_OK);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(text, nullptr);
  // Detaching the recording stops sampling into it.
  EXPECT_EQ(sampler->DetachRecording(static_cast<ITrellDataDocument*>(source.Get())), S_FALSE);
  EXPECT_EQ(sampler->DetachRecording(static_cast<ITrellDataDocument*>(target.Get())), S_OK);
  EXPECT_FALSE(sampler->IsSampling());
  EXPECT_EQ(sampler->Recording(), nullptr);

  // A source without samples cannot be played.
  ComPtr<HostDataDocument> empty(MakeSource({0}), false);
  ComPtr<SimulatedSampler> idle(new SimulatedSampler(empty.Get(), 1000), false);
  idle->AttachRecording(static_cast<ITrellDataDocument*>(target.Get()));
  EXPECT_EQ(idle->Start(kSamplingPositionUnset, VARIANT_TRUE), E_FAIL);
}

TEST(Sampler, TheStateObjectAndTheStartStopCommandFollowTheInstalledSampler) {
  Rig rig;
  auto* doc = static_cast<ITrellDataDocument*>(rig.target.Get());
  ComPtr<IHostSamplingDocument> sampling = As<IHostSamplingDocument>(doc, IID_IHostSamplingDocument);
  ASSERT_TRUE(sampling);
  ComPtr<IHostSamplingState> state;
  ASSERT_EQ(sampling->GetSamplingState(state.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(state->IsCommandUnavailable(), 0);
  EXPECT_EQ(state->IsNotSampling(), 1);
  EXPECT_NE(state->QueryRecordingState(kRecordingStateQuery), 0);
  // The source is not sampled into: the command is not for it.
  ComPtr<IHostSamplingState> sourceState =
      As<IHostSamplingState>(static_cast<ITrellDataDocument*>(rig.source.Get()),
                             IID_IHostSamplingState);
  EXPECT_EQ(sourceState->IsCommandUnavailable(), 1);

  ComPtr<IKivMenuCommands> menus;
  rig.host->ServiceProvider()->GetService(0x80000013, IID_IKivMenuCommands,
                                          menus.ReleaseAndGetVoidAddress());
  ComPtr<IKivCommand> command;
  ASSERT_EQ(menus->FindCommand(kStartStopSamplingCommand, command.ReleaseAndGetAddressOf()), S_OK);
  struct Case {
    bool sampling;
    DWORD check;
    const char16_t* text;
  };
  for (const Case& c : {Case{true, 1, u"Stop Sampling"}, Case{false, 0, u"Start Sampling"}}) {
    EXPECT_EQ(command->Execute(0), S_OK);
    EXPECT_EQ(rig.sampler->IsSampling(), c.sampling);
    EXPECT_EQ(state->IsNotSampling(), c.sampling ? 0 : 1);
    auto* enabler = new Kiv::CommandEnabler();
    command->Update(enabler, 0);
    EXPECT_TRUE(enabler->IsEnabled());
    EXPECT_EQ(enabler->CheckState(), c.check);
    EXPECT_EQ(enabler->Text(), c.text);
    enabler->Release();
  }
  EXPECT_EQ(rig.host->SamplingSide().CommandExecutes(), (std::vector<LONG_PTR>{0, 0}));

  // Without an installed sampler the command does nothing and is unavailable.
  rig.sampler->Uninstall();
  EXPECT_EQ(command->Execute(0), S_FALSE);
  EXPECT_EQ(state->IsCommandUnavailable(), 1);
  // A host that offers no start/stop command.
  rig.host->SamplingSide().OfferStartStopCommand(false);
  EXPECT_EQ(menus->FindCommand(kStartStopSamplingCommand, command.ReleaseAndGetAddressOf()),
            S_FALSE);
  EXPECT_FALSE(command);
}

TEST(Sampler, TheNumberedServiceAnswersTheInstalledSampler) {
  TestSuite::TestHost host;
  EXPECT_EQ(GetHostSamplingService(), nullptr);
  ComPtr<HostDataDocument> source(MakeSource(), false);
  ComPtr<SimulatedSampler> sampler(new SimulatedSampler(source.Get(), 1000), false);
  sampler->Install();
  ComPtr<IHostSamplingService> service(GetHostSamplingService(), false);
  EXPECT_EQ(service.Get(), static_cast<IHostSamplingService*>(sampler.Get()));
  sampler->Uninstall();
  EXPECT_EQ(GetHostSamplingService(), nullptr);
}

TEST(Sampler, ClosingTheTargetIsAnnouncedThenStopsSampling) {
  Rig rig;
  Observer app;
  ComPtr<ISubject> appSubject = As<ISubject>(rig.host->AppServices(), IID_ISubject);
  ASSERT_TRUE(appSubject);
  appSubject->Attach(&app);
  ASSERT_EQ(rig.sampler->Start(kSamplingPositionUnset, VARIANT_TRUE), S_OK);
  rig.sampler->Step();
  rig.observer.heard.clear();

  Kiv::CloseDataDocument(rig.target.Get());
  const auto site = reinterpret_cast<LONG_PTR>(static_cast<ITrellDataDocument*>(rig.target.Get()));
  EXPECT_EQ(rig.observer.heard,
            (std::vector<Observer::Heard>{{kHostEventDocumentClosing, site},
                                          {B(kSamplingEventState), 0},
                                          {B(kSamplingEventStopped), kStopFlagClosing},
                                          {B(kSamplingEventIdle), 0}}));
  EXPECT_EQ(app.heard, (std::vector<Observer::Heard>{{kHostEventDocumentClosing, site}}));
  EXPECT_EQ(rig.sampler->Recording(), nullptr);
  EXPECT_EQ(rig.Written().RecordLength(0), 1000);
  appSubject->Detach(&app);
}

TEST(Sampler, ANewRecordingHasTheSourcesChannelsAndWritesItsRecordsIntoItsStore) {
  TestSuite::TestHost host;
  ComPtr<HostDataDocument> source(MakeSource({1500}), false);
  Observer app;
  ComPtr<ISubject> appSubject = As<ISubject>(host->AppServices(), IID_ISubject);
  appSubject->Attach(&app);

  ComPtr<IHostSamplingDocument> sampling = As<IHostSamplingDocument>(
      static_cast<ITrellDataDocument*>(source.Get()), IID_IHostSamplingDocument);
  ComPtr<IHostScratchRecording> recording;
  ASSERT_EQ(sampling->CreateRecording(recording.ReleaseAndGetAddressOf()), S_OK);
  HostDataDocument* made = Kiv::AsHostDataDocument(recording.Get());
  ASSERT_NE(made, nullptr);
  ASSERT_EQ(made->Document().ChannelCount(), 2);
  EXPECT_EQ(made->Document().Channel(0).title, u"Pressure");
  EXPECT_EQ(made->Document().RecordCount(), 0);
  // Announced on the application subject with the recording as the site object.
  ComPtr<IUnknown> site;
  As<IHostSamplingDocument>(recording.Get(), IID_IHostSamplingDocument)
      ->GetSiteObject(site.ReleaseAndGetAddressOf());
  EXPECT_EQ(app.heard, (std::vector<Observer::Heard>{
                           {kHostEventDocumentOpened, reinterpret_cast<LONG_PTR>(site.Get())}}));
  appSubject->Detach(&app);

  ComPtr<IStorage> store;
  EXPECT_EQ(recording->GetStore(store.ReleaseAndGetAddressOf()), S_FALSE);
  ASSERT_EQ(CreateScratchStorage(Qor::String(), 0, 0, store.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_EQ(recording->SetStore(store.Get()), S_OK);

  ComPtr<SimulatedSampler> sampler(new SimulatedSampler(source.Get(), 1000), false);
  sampler->SetPumped(false);
  ASSERT_EQ(sampler->AttachRecording(recording.Get()), S_OK);
  ASSERT_EQ(sampler->Start(kSamplingPositionUnset, VARIANT_TRUE), S_OK);
  EXPECT_EQ(sampler->RunUntilIdle(), 2);

  // "Record 1": uint32 2 channels, int32 1500 ticks, float64 0.001, 1500 + 1500 float32.
  ComPtr<IStream> stream;
  ASSERT_EQ(store->OpenStream(u"Record 1", nullptr, 0x10, 0, stream.ReleaseAndGetAddressOf()),
            S_OK);
  std::vector<unsigned char> bytes(4 + 4 + 8 + 3000 * 4 + 1);
  ULONG read = 0;
  stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read);
  ASSERT_EQ(read, bytes.size() - 1);
  std::uint32_t channels = 0;
  std::int32_t ticks = 0;
  double interval = 0;
  float firstVolume = 0, lastPressure = 0;
  std::memcpy(&channels, &bytes[0], 4);
  std::memcpy(&ticks, &bytes[4], 4);
  std::memcpy(&interval, &bytes[8], 8);
  std::memcpy(&lastPressure, &bytes[16 + 1499 * 4], 4);
  std::memcpy(&firstVolume, &bytes[16 + 1500 * 4], 4);
  EXPECT_EQ(channels, 2u);
  EXPECT_EQ(ticks, 1500);
  EXPECT_EQ(interval, 0.001);
  EXPECT_EQ(lastPressure, 1499.0f);
  EXPECT_EQ(firstVolume, 0.0f);
}

}  // namespace

}  // namespace sampler_test
