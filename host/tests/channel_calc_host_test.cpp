// The parameter channel and plain formula channels in the stand-in host: the module's channel
// calculation created through its class object, aggregating the host's channel-calculation
// object, evaluated by the host's formula engine and read back in display units.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "analysis/cardyx_data.h"
#include "analysis/channel_calc_class.h"
#include "analysis/edp_detector.h"
#include "analysis/formula_texts.h"
#include "analysis/host_results_adapter.h"
#include "analysis/loop_analyzer.h"
#include "analysis/loop_event.h"
#include "analysis/param_selector.h"
#include "analysis/tests/loop_test_support.h"
#include "foundation/qor_string.h"
#include "host/channel_calc.h"
#include "host/datadoc/data_document.h"
#include "host/formula/calc_class_registry.h"
#include "host/host_data_document.h"
#include "host/kiv_host.h"
#include "hostclient/channel_calc_helpers.h"
#include "hostclient/runtime_ids.h"
#include "hostclient/trell_data_child.h"
#include "hostclient/view_interfaces.h"
#include "platform/com/com_object.h"
#include "testsuite/data_document_face.h"
#include "testsuite/pvgen/pv_generator.h"
#include "testsuite/results_hosts.h"
#include "testsuite/test_host.h"

namespace {

using Settings = Cardyx::CardyxChannelCalculation::Settings;
using Cardyx::IPersistObject;

constexpr int kPressure = 0, kVolume = 1, kParameter = 2;
constexpr std::int32_t kLength = 1200;

template <class I>
HRESULT Hand(I* face, void** out) {
  face->AddRef();
  *out = face;
  return S_OK;
}

Cardyx::CardyxEvent Loop(std::int32_t first, std::int32_t end, std::int32_t status, double vmax) {
  Cardyx::CardyxEvent e{};
  e.base.tick = first;
  e.firstSample = first;
  e.endSample = end;
  e.status = status;
  e.vmax = vmax;
  return e;
}

// A recording of one record with two beats: loops at ticks 100 and 600, the record's closing
// event at 1100. The loop events stand for the analysis of the pressure and volume channels.
class ChannelCalcHost : public ::testing::Test {
 protected:
  static constexpr double kVmax0 = 120.5, kVmax1 = 130.25;

  TestSuite::TestHost testHost;
  void SetUp() override {
    Kiv::Host& host = testHost.host();
    host.ServiceProvider()->RegisterClassObject(Cardyx::ParamSelectorClassObject());
    host.ServiceProvider()->RegisterClassObject(Cardyx::PVAParamSelectorClassObject());

    doc_.AddChannel(u"Pressure", u"mmHg");
    doc_.AddChannel(u"Volume", u"uL");
    doc_.AddChannel(u"Parameter", u"");
    doc_.AddRecord();
    std::vector<float> p(kLength), v(kLength), zero(kLength, 0.0f);
    for (std::int32_t t = 0; t < kLength; ++t) {
      p[static_cast<std::size_t>(t)] = static_cast<float>(t % 500);
      v[static_cast<std::size_t>(t)] = static_cast<float>(100 + t % 50);
    }
    doc_.SetSamples(0, kPressure, p);
    doc_.SetSamples(0, kVolume, v);
    doc_.SetSamples(0, kParameter, zero);

    model_ = new Cardyx::CardyxData(&results_, &setup_);
    model_->AddRef();
    model_->RegisterInternalChannels();
    loopId_ = results_.types.at(u"cardyx");
    results_.AddEvent(loopId_, 0, Loop(100, 600, 0, kVmax0));
    results_.AddEvent(loopId_, 0, Loop(600, 1100, 0, kVmax1));
    results_.AddEvent(loopId_, 0, Loop(1100, 1100, 2, 0.0));

    component_.Attach(Kiv::CreateCalculationComponent(doc_, Doc()));
    ASSERT_TRUE(component_);
    api_ = Kiv::CalculationComponentOf(component_.Get());
    ASSERT_NE(api_, nullptr);
    api_->SetCalcTypeResolver(
        {nullptr,
         [this](int vch, int record) -> IUnknown* {
           if (vch != loopId_) return nullptr;
           return results_.OpenEvents(Cardyx::CalcType{loopId_, 0xC0000000u}, record, 0);
         },
         nullptr});
    face_.component = component_.Get();
    face_.model = model_;
  }
  void TearDown() override {
    Cardyx::SetChannelCalcDialog({});
    component_.Reset();
    model_->Release();
  }

  IUnknown* Doc() { return static_cast<ITrellDataDocument*>(&face_); }

  ComPtr<IChannelCalc> CreateOn(int channel) {
    ComPtr<IUnknown> made;
    EXPECT_EQ(Cardyx::ChannelCalcClassObject()->CreateCalculation(channel, Doc(),
                                                                  made.ReleaseAndGetAddressOf()),
              S_OK);
    ComPtr<IChannelCalc> calc;
    if (made) made->QueryInterface(IID_IChannelCalc, calc.ReleaseAndGetVoidAddress());
    return calc;
  }

  // Display values expected from the two loops: NaN before the first loop and from the closing
  // event on.
  static double Expected(std::int32_t t) {
    if (t >= 100 && t < 600) return kVmax0;
    if (t >= 600 && t < 1100) return kVmax1;
    return NAN;
  }

  HostDoc::DataDocument doc_;
  TestSuite::FakeResultsHost results_;
  Cardyx::SettingsSource setup_;
  Cardyx::CardyxData* model_ = nullptr;
  std::int32_t loopId_ = 0;
  ComPtr<IUnknown> component_;
  Kiv::CalculationComponentApi* api_ = nullptr;
  TestSuite::DataDocumentFace face_;
};

TEST_F(ChannelCalcHost, EachLoopsSpanHoldsItsParameterInDisplayUnitsWhateverTheLimits) {
  ComPtr<IChannelCalc> calc = CreateOn(kParameter);
  ASSERT_TRUE(calc);
  ComPtr<IPersistObject> settings(new Settings(kParameter), false);
  auto* s = static_cast<Settings*>(settings.Get());
  s->parameter = 4;  // Vmax, in the volume channel's unit (factor 1)
  s->unit = PrefixedUnit(u"L", u'u');
  struct Case {
    const char* name;
    float low, high;
    DWORD rebind;
  };
  // Whatever the limits, raw = gain x value + intercept and display = (raw + offset) x scale
  // give the value back.
  const Case cases[] = {{"zero to 200", 0, 200, 1},
                        {"minus one to one", -1, 1, 0},
                        {"equal limits widened", 5, 5, 0},
                        {"wide", -1e6f, 1e6f, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    s->low = c.low;
    s->high = c.high;
    ASSERT_EQ(calc->ApplySettings(settings.Get(), c.rebind), S_OK);
    EXPECT_EQ(api_->InstallFlags(kParameter), 0x40000000u);
    const std::vector<double> channel = api_->ReadChannel(kParameter, 0);
    ASSERT_EQ(channel.size(), static_cast<std::size_t>(kLength));
    for (std::int32_t t = 0; t < kLength; ++t) {
      const double want = Expected(t);
      if (std::isnan(want)) {
        ASSERT_TRUE(std::isnan(channel[static_cast<std::size_t>(t)])) << t;
      } else {
        ASSERT_NEAR(channel[static_cast<std::size_t>(t)], want, 1e-6 * want) << t;
      }
    }
  }
  EXPECT_EQ(calc->ApplySettings(settings.Get(), 0), S_FALSE);

  // The host made the channel's unit conversion from the unit and the last limits: span 2e6,
  // scale 2e6 / 64000, offset 32000 + 64000 x (-1e6) / 2e6 = 0.
  ComPtr<IUnknown> raw;
  calc->GetTiming(0, 0, raw.ReleaseAndGetAddressOf(), nullptr, 0, nullptr);
  ComPtr<IUnitConversion> conversion;
  ASSERT_TRUE(raw);
  raw->QueryInterface(IID_IUnitConversion, conversion.ReleaseAndGetVoidAddress());
  ASSERT_TRUE(conversion);
  Qor::String unit;
  conversion->GetUnitText(&unit);
  EXPECT_EQ(unit.View(), u"uL");
  double scale = 0, offset = 1;
  conversion->GetConversion(&scale, &offset);
  EXPECT_DOUBLE_EQ(scale, 2e6 / 64000);
  EXPECT_NEAR(offset, 0.0, 1e-9);
  // The site answers for ticks inside the record only.
  EXPECT_EQ(calc->GetTiming(kLength - 1, 0, nullptr, nullptr, 0, nullptr), S_OK);
  EXPECT_EQ(calc->GetTiming(kLength, 0, nullptr, nullptr, 0, nullptr), S_FALSE);
}

TEST_F(ChannelCalcHost, ChannelsReportTheirCalculationAndWhetherCalibrationMayChangeThem) {
  auto* data = static_cast<ITrellDataDocument*>(&face_);
  EXPECT_TRUE(TestChannelCalcFlags(data, kParameter, false));  // no calculation yet
  EXPECT_FALSE(FindChannelCalculation(data, RecordChannelAddress(kParameter),
                                      Cardyx::ChannelCalcTypeId(), nullptr));

  ComPtr<IChannelCalc> calc = CreateOn(kParameter);
  ComPtr<IPersistObject> settings(new Settings(kParameter), false);
  ASSERT_EQ(calc->ApplySettings(settings.Get(), 1), S_OK);
  IChannelCalc* found = nullptr;
  ASSERT_TRUE(FindChannelCalculation(data, RecordChannelAddress(kParameter),
                                     Cardyx::ChannelCalcTypeId(), &found));
  EXPECT_EQ(found, calc.Get());
  found->Release();
  EXPECT_FALSE(FindChannelCalculation(data, RecordChannelAddress(kParameter),
                                      static_cast<LONG>(GetChannelCalcClassId()), nullptr));
  // The module's flag word 0x10000000 has neither bit 31 nor bit 30.
  EXPECT_FALSE(TestChannelCalcFlags(data, kParameter, false));
  EXPECT_TRUE(TestChannelCalcFlags(data, kPressure, false));

  // A plain formula through the channel-calculation service: twice the volume.
  ASSERT_TRUE(SetChannelCalculationText(component_.Get(), Qor::String(u"ch2 * 2"),
                                        Qor::String(u"twice the volume"),
                                        RecordChannelAddress(kPressure)));
  EXPECT_EQ(api_->Preparations(kPressure), 1);
  const std::vector<double> twice = api_->ReadChannel(kPressure, 0);
  ASSERT_EQ(twice.size(), static_cast<std::size_t>(kLength));
  for (std::int32_t t = 0; t < kLength; t += 37)
    EXPECT_EQ(twice[static_cast<std::size_t>(t)], 2.0 * (100 + t % 50)) << t;
  IChannelCalc* none = reinterpret_cast<IChannelCalc*>(1);
  EXPECT_TRUE(FindChannelCalculation(data, RecordChannelAddress(kPressure),
                                     static_cast<LONG>(GetChannelCalcClassId()), &none));
  EXPECT_EQ(none, nullptr);  // a plain formula has no IChannelCalc
  EXPECT_FALSE(TestChannelCalcFlags(data, kPressure, false));

  // A channel the record data does not have, or a service the host does not offer, installs
  // nothing.
  EXPECT_FALSE(SetChannelCalculationText(component_.Get(), Qor::String(u"ch1"), Qor::String(),
                                         RecordChannelAddress(7)));
  EXPECT_FALSE(InstallChannelCalculationText(component_.Get(), Qor::String(u"ch1"), Qor::String(),
                                             RecordChannelAddress(kVolume), 0x12345));
}

TEST_F(ChannelCalcHost, AutoRangeTakesTheExtentOfTheCalculatedValues) {
  Cardyx::SetChannelCalcDialog([this](HWND, LONG, IUnknown*, Settings& s) {
    s.parameter = 4;
    s.autoRange = true;
    const std::string digits = std::to_string(loopId_);
    s.loopSourceName = Qor::String(u"vch" + std::u16string(digits.begin(), digits.end()));
    s.loopSource = Cardyx::CalcType{loopId_, 0xC0000000u};
    return 1;
  });
  ComPtr<IUnknown> edited;
  ASSERT_EQ(Cardyx::ChannelCalcClassObject()->EditSettings(
                nullptr, 0, Doc(), nullptr, kParameter, nullptr, edited.ReleaseAndGetAddressOf()),
            S_OK);
  auto* s = dynamic_cast<Settings*>(static_cast<IPersistObject*>(edited.Get()));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->high, static_cast<float>(kVmax1));
  EXPECT_EQ(s->low, static_cast<float>(kVmax0));
  // The range computation installs nothing on the channel.
  EXPECT_EQ(api_->InstallFlags(kParameter), 0u);
}

TEST_F(ChannelCalcHost, TheHostsClassesAndTheInstallerKeepWhatTheyAreNotToReplace) {
  IKivServiceProvider* provider = Kiv::Host::Instance().ServiceProvider();
  // The aggregated class exists only inside a module calculation; unknown run-time ids are no
  // classes.
  IUnknown* object = reinterpret_cast<IUnknown*>(1);
  EXPECT_EQ(provider->CreateObject(RunTimeClassId(GetHostChannelCalcClassId()), nullptr,
                                   IID_IUnknown, reinterpret_cast<void**>(&object)),
            CLASS_E_NOAGGREGATION);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(provider->CreateObject(RunTimeClassId(GetChannelCalcServiceId() + 5), nullptr,
                                   IID_IUnknown, reinterpret_cast<void**>(&object)),
            REGDB_E_CLASSNOTREG);

  ASSERT_TRUE(SetChannelCalculationText(component_.Get(), Qor::String(u"ch1"), Qor::String(),
                                        RecordChannelAddress(kVolume)));
  // A second text offered without replacing leaves the first.
  ComPtr<IChannelCalcService> service;
  ASSERT_EQ(provider->GetService(GetChannelCalcServiceId(), IID_IChannelCalcService,
                                 service.ReleaseAndGetVoidAddress()),
            S_OK);
  ComPtr<IRecordDataChannels> channels;
  component_->QueryInterface(IID_IRecordDataChannels, channels.ReleaseAndGetVoidAddress());
  ComPtr<IUnknown> channel;
  ASSERT_EQ(channels->GetChannel(RecordChannelAddress(kVolume), channel.ReleaseAndGetAddressOf()),
            S_OK);
  ComPtr<IChannelCalcInstaller> installer;
  ASSERT_EQ(
      service->CreateInstaller(channel.Get(), component_.Get(), installer.ReleaseAndGetAddressOf()),
      S_OK);
  ComPtr<IUnknown> text;
  ASSERT_EQ(provider->CreateObject(RunTimeClassId(GetChannelCalcClassId()), nullptr, IID_IUnknown,
                                   text.ReleaseAndGetVoidAddress()),
            S_OK);
  ComPtr<ITextCalculation> texts;
  text->QueryInterface(IID_ITextCalculation, texts.ReleaseAndGetVoidAddress());
  const Qor::String minus(u"-ch1");
  texts->SetTexts(&minus, nullptr, 0);
  EXPECT_EQ(installer->Install(text.Get(), VARIANT_FALSE), S_FALSE);
  EXPECT_EQ(api_->ReadChannel(kVolume, 0)[499], 499.0);
  EXPECT_EQ(installer->Install(text.Get(), VARIANT_TRUE), S_OK);
  EXPECT_EQ(api_->ReadChannel(kVolume, 0)[499], -499.0);
  // Channels outside the recording have no channel object.
  ComPtr<IUnknown> none;
  EXPECT_EQ(channels->GetChannel(RecordChannelAddress(3), none.ReleaseAndGetAddressOf()),
            E_INVALIDARG);
}

// ---- in the host's data document, over an analysed recording -----------------------------------

TEST(ChannelCalcInTheDataDocument, TheParameterChannelHoldsEachAnalysedLoopsParameter) {
  TestSuite::TestHost testHost;
  Kiv::Host& host = testHost.host();
  host.ServiceProvider()->RegisterClassObject(Cardyx::ParamSelectorClassObject());

  // A short generated recording (about three beats at 480 per minute) and an empty fourth
  // channel for the parameter.
  Cardyx::PvGen::Parameters p;
  p.durationS = 0.45;
  p.heartRateBpm = 480.0;
  const Cardyx::PvGen::Recording rec = Cardyx::PvGen::Generate(p);
  auto recording = std::make_unique<HostDoc::DataDocument>(rec.sampleIntervalS);
  recording->AddChannel(u"Pressure", u"mmHg");
  recording->AddChannel(u"Volume", u"uL");
  recording->AddChannel(u"ECG", u"mV");
  recording->AddChannel(u"Vmax", u"uL");
  recording->AddRecord();
  recording->SetSamples(0, 0, rec.pressure);
  recording->SetSamples(0, 1, rec.volume);
  recording->SetSamples(0, 2, rec.ecg);
  recording->SetSamples(0, 3, std::vector<float>(rec.pressure.size(), 0.0f));
  const std::size_t length = rec.pressure.size();

  auto* doc = new Kiv::HostDataDocument(std::move(recording), &loops_test::Registry());
  auto adapter = std::make_unique<Cardyx::HostResultsAdapter>(doc);
  Cardyx::SettingsSource setup;
  auto* data = new Cardyx::CardyxData(adapter.get(), &setup);
  data->AddRef();
  doc->SetChildData(GetCardyxDocumentTypeId(), static_cast<ITrellDataChildData*>(data));
  data->RegisterInternalChannels();
  ASSERT_TRUE(data->First().InstallAnalysisCalculations(loops_test::PressureVolumeAnalyzerText(), u"ch2", u""));
  const Cardyx::CalcType loopType = data->First().LoopType();

  // The loops as the analysis computes them, read straight from the host's evaluation.
  std::vector<Cardyx::CardyxEvent> loops;
  {
    IUnknown* opened = nullptr;
    ASSERT_EQ(doc->Evaluate(loopType.id, loopType.tag, 0, &opened), S_OK);
    ComPtr<IEnumEventEx> events;
    opened->QueryInterface(IID_IEnumEventEx, events.ReleaseAndGetVoidAddress());
    opened->Release();
    ASSERT_TRUE(events);
    Cardyx::CardyxEvent buffer[8];
    for (;;) {
      LONG count = 0, next = 0;
      const HRESULT hr = events->Next(sizeof(buffer), kRecordEndOffset, buffer, &count, &next);
      loops.insert(loops.end(), buffer, buffer + count);
      if (hr != S_OK) break;
    }
  }
  ASSERT_GE(loops.size(), 3u);  // at least two loops and the record's closing event
  ASSERT_EQ(loops.back().status, 2);

  ComPtr<IUnknown> made;
  ASSERT_EQ(Cardyx::ChannelCalcClassObject()->CreateCalculation(
                3, static_cast<ITrellDataDocument*>(doc), made.ReleaseAndGetAddressOf()),
            S_OK);
  ComPtr<IChannelCalc> calc;
  made->QueryInterface(IID_IChannelCalc, calc.ReleaseAndGetVoidAddress());
  ASSERT_TRUE(calc);
  ComPtr<IPersistObject> settings(new Settings(3), false);
  auto* s = static_cast<Settings*>(settings.Get());
  s->parameter = 4;  // Vmax
  s->low = 0;
  s->high = 500;
  s->unit = PrefixedUnit(u"L", u'u');
  ASSERT_EQ(calc->ApplySettings(settings.Get(), 1), S_OK);

  // Each loop's value holds from its event's tick to the next event; nothing before the first
  // loop or from the closing event on.
  std::vector<double> expected(length, NAN);
  for (std::size_t k = 0; k + 1 < loops.size(); ++k) {
    const auto from =
        static_cast<std::size_t>(std::trunc(loops[k].base.tick + loops[k].base.fraction + 0.5));
    const auto to = static_cast<std::size_t>(
        std::trunc(loops[k + 1].base.tick + loops[k + 1].base.fraction + 0.5));
    for (std::size_t t = from; t < std::min(to, length); ++t) expected[t] = loops[k].vmax;
  }
  ComPtr<IUnknown> component;
  ASSERT_EQ(doc->GetCalculationComponent(component.ReleaseAndGetAddressOf()), S_OK);
  Kiv::CalculationComponentApi* api = Kiv::CalculationComponentOf(component.Get());
  ASSERT_NE(api, nullptr);
  const std::vector<double> channel = api->ReadChannel(3, 0);
  ASSERT_EQ(channel.size(), length);
  for (std::size_t t = 0; t < length; ++t) {
    if (std::isnan(expected[t])) {
      ASSERT_TRUE(std::isnan(channel[t])) << t;
    } else {
      ASSERT_NEAR(channel[t], expected[t], 1e-6 * expected[t]) << t;
    }
  }

  // A plain formula installed through the record data: twice the pressure on the ECG channel.
  ComPtr<IUnknown> recordData;
  ASSERT_EQ(doc->GetRecordComponent(recordData.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_TRUE(SetChannelCalculationText(recordData.Get(), Qor::String(u"2 * ch1"), Qor::String(),
                                        RecordChannelAddress(2)));
  const std::vector<double> twice = api->ReadChannel(2, 0);
  ASSERT_EQ(twice.size(), length);
  for (std::size_t t = 0; t < length; t += 50)
    EXPECT_EQ(twice[t], 2.0 * static_cast<double>(rec.pressure[t])) << t;

  calc.Reset();
  made.Reset();
  component.Reset();
  recordData.Reset();
  data->UnregisterInternalChannels();
  doc->SetChildData(GetCardyxDocumentTypeId(), nullptr);
  adapter.reset();
  doc->Release();
  data->Release();
}

}  // namespace
