// Event drawing: the two draw classes registered with the host, their colours and labels, and a
// trace view of the host drawing loop marks and labels from them.
#include "hostclient/event_draw_class.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "analysis/edp_detector.h"
#include "analysis/event_draw_classes.h"
#include "analysis/loop_event.h"
#include "host/datadoc/data_document.h"
#include "host/host_data_document.h"
#include "host/kiv_host.h"
#include "platform/win/gdi/gdi.h"
#include "platform/win/gdi/wingdi.h"
#include "testsuite/test_host.h"

namespace {

// The results model as the draw classes see it: loop indexes by (record, tick).
class FakeResults final : public Kiv::HostObject<ILoopOrdinalSource> {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_ILoopOrdinalSource) return E_NOINTERFACE;
    *out = static_cast<ILoopOrdinalSource*>(this);
    AddRef();
    return S_OK;
  }
  HRESULT GetLoopIndex(LONG record, LONG tick, LONG* loopIndex) override {
    auto it = loops.find({record, tick});
    *loopIndex = it == loops.end() ? -1 : it->second;
    return it == loops.end() ? S_FALSE : S_OK;
  }
  std::map<std::pair<LONG, LONG>, LONG> loops;
};

Cardyx::CardyxEvent Loop(int tick, double value, int status, double hr) {
  Cardyx::CardyxEvent e{};
  e.base.tick = tick;
  e.base.value = value;
  e.status = status;
  e.hr = hr;
  return e;
}

template <class T>
T* Query(IUnknown* object, REFIID iid) {
  void* out = nullptr;
  object->QueryInterface(iid, &out);
  return static_cast<T*>(out);
}

// The host with both draw classes registered, a data document whose child data is the results
// model, and a record-data object of the loop channel.
class EventDrawFixture : public ::testing::Test {
 protected:
  TestSuite::TestHost testHost;
  void SetUp() override {
    Kiv::Host& host = Kiv::Host::Instance();
    const size_t before = host.RegisteredClasses().size();
    Cardyx::RegisterModuleEventDrawClasses(host.ServiceProvider());
    ASSERT_EQ(host.RegisteredClasses().size(), before + 2);
    loopClass = host.RegisteredClasses()[before].object;
    edpClass = host.RegisteredClasses()[before + 1].object;
    results = new FakeResults();
    document = new Kiv::HostDataDocument(std::make_unique<HostDoc::DataDocument>());
    document->SetChildData(GetCardyxDocumentTypeId(), static_cast<ILoopOrdinalSource*>(results));
    IUnknown* component = nullptr;
    void* face = nullptr;
    ASSERT_EQ(document->GetRecordComponent(&component), S_OK);
    component->QueryInterface(IID_IHostRecordData, &face);
    component->Release();
    recordData = static_cast<IHostRecordData*>(face);
    ASSERT_NE(recordData, nullptr);
  }
  void TearDown() override {
    if (recordData) recordData->Release();
    document->Release();
    results->Release();
  }
  IPODEventDrawClass* DrawClassFor(DWORD typeId) {
    void* out = nullptr;
    Kiv::Host::Instance().ServiceProvider()->GetService(typeId, IID_IPODEventDrawClass, &out);
    return static_cast<IPODEventDrawClass*>(out);
  }
  std::u16string TextOf(IPODEventDrawClass* draw, const void* event, LONG record = 0) {
    Qor::String text;
    EXPECT_EQ(draw->GetEventText(0, recordData, record, event, -99.0,
                                 &text),
              S_OK);
    return text.ToStdString();
  }

  IUnknown* loopClass = nullptr;
  IUnknown* edpClass = nullptr;
  FakeResults* results = nullptr;
  Kiv::HostDataDocument* document = nullptr;
  IHostRecordData* recordData = nullptr;
};

TEST_F(EventDrawFixture, ClassesAreRegisteredUnderTheEventTypeIds) {
  const WORD index = Kiv::Host::Instance().RegisterGuid(CardyxEventDrawGUID);
  const auto& classes = Kiv::Host::Instance().RegisteredClasses();
  const auto& loopRecord = classes[classes.size() - 2];
  const auto& edpRecord = classes[classes.size() - 1];
  EXPECT_EQ(static_cast<DWORD>(loopRecord.typeId), index * 65536u + 0);
  EXPECT_EQ(static_cast<DWORD>(edpRecord.typeId), index * 65536u + 1);
  EXPECT_EQ(loopRecord.name, u"DeVudaEventDrawClass");
  EXPECT_EQ(edpRecord.name, u"DeVudaEventDrawClass");
  EXPECT_EQ(loopRecord.category, nullptr);
  auto* classObject = Query<IKivClassObject>(loopClass, IID_IKivClassObject);
  EXPECT_EQ(classObject->IsCategory(&KivViewCategoryGUID), S_FALSE);
  EXPECT_EQ(classObject->IsCategory(nullptr), S_FALSE);
  classObject->Release();
  // The host finds each class by its type id (a loop class answers the excluded grey).
  IPODEventDrawClass* loops = DrawClassFor(index * 65536u + 0);
  ASSERT_NE(loops, nullptr);
  const auto excluded = Loop(1, 1, 1, 60);
  COLORREF colour = 0;
  loops->GetEventColour(0, &excluded, &colour);
  EXPECT_EQ(colour, 0x404040u);
  loops->Release();
  IPODEventDrawClass* edps = DrawClassFor(index * 65536u + 1);
  ASSERT_NE(edps, nullptr);
  edps->GetEventColour(0, &excluded, &colour);
  EXPECT_EQ(colour, 0x00FF00u);
  edps->Release();
}

TEST_F(EventDrawFixture, ColoursFollowLoopStatus) {
  auto* loops = Query<IPODEventDrawClass>(loopClass, IID_IPODEventDrawClass);
  auto* edps = Query<IPODEventDrawClass>(edpClass, IID_IPODEventDrawClass);
  struct Case {
    int status;
    COLORREF colour;
  };
  for (Case c : {Case{0, 0x00FF00}, Case{1, 0x404040}, Case{2, 0x808080}, Case{3, 0x00FF00},
                 Case{-1, 0x00FF00}}) {
    const auto e = Loop(10, 1, c.status, 60);
    COLORREF colour = 0;
    EXPECT_EQ(loops->GetEventColour(0, &e, &colour), S_OK);
    EXPECT_EQ(colour, c.colour) << "status " << c.status;
  }
  Cardyx::CardyxEdpEvent edp{};
  COLORREF colour = 0;
  EXPECT_EQ(edps->GetEventColour(0, &edp, &colour), S_OK);
  EXPECT_EQ(colour, 0x00FF00u);
  EXPECT_EQ(loops->GetEventColour(0, nullptr, &colour), E_FAIL);
  EXPECT_EQ(edps->GetEventColour(0, nullptr, &colour), E_FAIL);
  Qor::String text;
  EXPECT_EQ(loops->GetEventText(0, nullptr, 0, nullptr, 0, &text), E_FAIL);
  EXPECT_EQ(edps->GetEventText(0, nullptr, 0, nullptr, 0, &text), E_FAIL);
  EXPECT_EQ(TextOf(edps, &edp), u"EDP Event");
  loops->Release();
  edps->Release();
}

TEST_F(EventDrawFixture, LoopLabelsCarryOrdinalValueAndPeriod) {
  auto* loops = Query<IPODEventDrawClass>(loopClass, IID_IPODEventDrawClass);
  results->loops[{0, 100}] = 0;
  results->loops[{0, 900}] = 4;
  results->loops[{1, 40}] = 7;
  struct Case {
    Cardyx::CardyxEvent event;
    LONG record;
    const char16_t* text;
  };
  const Case cases[] = {
      // 60 / 600 bpm = 0.1 s; the value is the record's, not the argument (-99).
      {Loop(100, 12.5, 0, 600), 0, u"Cardyx: 1; Value = 12.5; Period = 0.1 s"},
      // Ordinal 4 is shown as 5; 60 / 480 = 0.125 s.
      {Loop(900, 8.25, 1, 480), 0, u"Cardyx: 5, Excluded. Value = 8.25; Period = 0.125 s"},
      // Six significant digits: 12.3456789 -> 12.3457; 60 / 7 = 8.571428... -> 8.57143.
      {Loop(40, 12.3456789, 0, 7), 1, u"Cardyx: 8; Value = 12.3457; Period = 8.57143 s"},
      // No ordinal known: -1, shown as 0.
      {Loop(555, 2, 0, 60), 0, u"Cardyx: 0; Value = 2; Period = 1 s"},
      {Loop(900, 3, 2, 480), 0, u"Last in block. Value = 3"},
      {Loop(100, 1, 0, 0), 0, u"Cardyx: 1; Value = 1; Period = inf s"},
      {Loop(100, 1, 0, NAN), 0, u"Cardyx: 1; Value = 1; Period = nan s"},
  };
  for (const Case& c : cases) EXPECT_EQ(TextOf(loops, &c.event, c.record), c.text);
  // Without record data (or without a results model) the ordinal is -1.
  Qor::String text;
  const auto e = Loop(100, 12.5, 0, 600);
  loops->GetEventText(0, nullptr, 0, &e, 0, &text);
  EXPECT_EQ(text.View(), u"Cardyx: 0; Value = 12.5; Period = 0.1 s");
  loops->Release();
}

// The host's trace view as the stand-in draws it: the trace as a polyline, and for each event a
// vertical mark in the event's colour from the top of the lane to the trace and its label at the
// top, written in the event's colour.
void DrawTraceWithEvents(HDC dc, IPODEventDrawClass* draw, IUnknown* recordData,
                         const std::vector<float>& samples, double pixelsPerSample,
                         const std::vector<Cardyx::CardyxEvent>& events, int laneTop,
                         int laneHeight) {
  auto yOf = [&](float v) { return laneTop + laneHeight - static_cast<int>(std::lround(v)); };
  std::vector<POINT> trace;
  for (size_t i = 0; i < samples.size(); ++i)
    trace.push_back(POINT{static_cast<LONG>(std::lround(i * pixelsPerSample)), yOf(samples[i])});
  Polyline(dc, trace.data(), static_cast<int>(trace.size()));
  for (const auto& e : events) {
    COLORREF colour = 0;
    draw->GetEventColour(0, &e, &colour);
    Qor::String text;
    draw->GetEventText(0, recordData, 0, &e, e.base.value, &text);
    const int x = static_cast<int>(std::lround(e.base.tick * pixelsPerSample));
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, x, laneTop, nullptr);
    LineTo(dc, x, yOf(samples[e.base.tick]));
    SelectObject(dc, old);
    DeleteObject(pen);
    SetTextColor(dc, colour);
    SetBkMode(dc, TRANSPARENT);
    TextOutW(dc, x + 2, laneTop, text.c_str(), static_cast<int>(text.Length()));
  }
}

TEST_F(EventDrawFixture, TraceViewDrawsEachLoopsMarkAndLabel) {
  auto* loops = Query<IPODEventDrawClass>(loopClass, IID_IPODEventDrawClass);
  // A synthetic pressure trace: 100 + 80 sin(2 pi t / 100) sampled at 1 per tick, three loops at
  // ticks 25, 125 and 225 (the last one closes the block), one excluded.
  std::vector<float> samples;
  for (int i = 0; i < 300; ++i)
    samples.push_back(static_cast<float>(100 + 80 * std::sin(2 * M_PI * i / 100.0)));
  const std::vector<Cardyx::CardyxEvent> events = {Loop(25, 180, 0, 600), Loop(125, 180, 1, 600),
                                                   Loop(225, 180, 2, 600)};
  results->loops[{0, 25}] = 0;
  results->loops[{0, 125}] = 1;
  results->loops[{0, 225}] = 2;

  auto surface = std::make_shared<gdi::Surface>(1200, 240);
  HDC dc = gdi::CreateSurfaceDC(surface, POINT{0, 0}, RECT{0, 0, 1200, 240}, gdi::DcKind::kMemory);
  RECT all{0, 0, 1200, 240};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  DrawTraceWithEvents(dc, loops, recordData, samples, 4.0, events,
                      20, 200);

  gdi::DrawLog log(*gdi::GetDisplayList(dc));
  const auto texts = log.Texts();
  ASSERT_EQ(texts.size(), 3u);
  struct Expected {
    const char16_t* text;
    COLORREF colour;
    int x;
  };
  const Expected expected[] = {
      {u"Cardyx: 1; Value = 180; Period = 0.1 s", 0x00FF00, 102},
      {u"Cardyx: 2, Excluded. Value = 180; Period = 0.1 s", 0x404040, 502},
      {u"Last in block. Value = 180", 0x808080, 902},
  };
  const auto lines = log.OfKind(gdi::OpKind::kPolyline);
  ASSERT_EQ(lines.size(), 4u);  // the trace and three marks
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(texts[i]->text, expected[i].text);
    EXPECT_EQ(texts[i]->textColor, expected[i].colour);
    ASSERT_FALSE(texts[i]->points.empty());
    EXPECT_EQ(texts[i]->points[0].x, expected[i].x);
    EXPECT_EQ(texts[i]->points[0].y, 20);
    // Each mark runs from the lane top down to the trace at its tick, where the sine is at its
    // peak: y = 20 + 200 - 180 = 40.
    const gdi::Op* mark = lines[i + 1];
    EXPECT_EQ(mark->pen.color, expected[i].colour);
    ASSERT_GE(mark->points.size(), 2u);
    EXPECT_EQ(mark->points[0].x, expected[i].x - 2);
    EXPECT_EQ(mark->points[0].y, 20);
    EXPECT_EQ(mark->points[1].y, 40);
  }
  const std::string png =
      (std::filesystem::temp_directory_path() /
       ("cardyx_trace_loop_marks_" + std::to_string(::getpid()) + ".png"))
          .string();
  EXPECT_TRUE(gdi::SaveDcAsPng(dc, png));
  EXPECT_GT(std::filesystem::file_size(png), 0u);
  std::filesystem::remove(png);
  DeleteDC(dc);
  loops->Release();
}

}  // namespace
