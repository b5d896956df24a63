// fuzz_formula.cpp — the host's formula text parser and its wiring of calculation classes
// (host/formula/formula.h), with the module's own calculation classes registered.
//
// Input: the formula text, one byte per character (bytes above 0x7F become those code points);
// an input starting with 0xFF is read as UTF-16 code units instead. A text either parses or throws
// FormulaError with an offset inside the text (nothing else escapes). A parsed formula is opened
// over a small two-channel record and its values or events are pulled to the end of the record:
// sampled values come in the record's count at most, events in tick order inside the record.
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "analysis/ecg_edp_detector.h"
#include "analysis/edp_detector.h"
#include "analysis/formula_texts.h"
#include "analysis/loop_analyzer.h"
#include "analysis/max_detector.h"
#include "analysis/param_selector.h"
#include "analysis/psine_fit.h"
#include "analysis/pva_calc.h"
#include "fuzz/fuzz_support.h"
#include "host/formula/formula.h"

namespace {

constexpr int kSamples = 1200;  // 1.2 s at 1 kHz: a few beats

std::string Latin(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) out.push_back(static_cast<char>(c));
  return out;
}

void WriteSeeds(const FuzzSupport::SeedWriter& seeds) {
  Cardyx::SetupSettings setup;
  Cardyx::TauSettings tau;
  seeds.Write("analyzer", Latin(Cardyx::BuildAnalyzerFormula(setup, tau, true, {0, 0},
                                                             Cardyx::kNoPosition).View()));
  seeds.Write("analyzer-volume", Latin(Cardyx::BuildAnalyzerFormulaWithVolume(
                                           setup, tau, {0, 0}, Cardyx::kNoPosition).View()));
  seeds.Write("edp", Latin(Cardyx::BuildEdpDetectorFormula(setup, false, {0, 0},
                                                           Cardyx::kNoPosition).View()));
  seeds.Write("pva", "PVACalc(CardyxAnalyzer(ch1, ch2, 0, 0, -1, -1, 2147483647, 2147483647, 0, 0, 0, 0), -1 , 0, 0, 0, 0, 0, 0, 0)");
  seeds.Write("arithmetic", "-(ch1 + 2*sin(2*pi*t)) / (ch2 - 3) * shift(ch1, 5) + random(7)");
  seeds.Write("events", "threshold(derivative(ch1, 5, 1), 0) + CMPeakDet(ch1, 10, 0.2)");
  seeds.Write("vch", "PVMaxDet(vch1, 1, 2)");
  // The largest window, far longer than the record: every output reaches beyond both ends.
  seeds.Write("long-window", "derivative(ch1, 200001, 1) + derivative(ch1, 52147483647, 2)");
}

// A pressure-like first channel (100 + 20 sin at 8 Hz) and a volume-like second one.
HostDoc::DataDocument& Document() {
  static HostDoc::DataDocument* doc = [] {
    auto* d = new HostDoc::DataDocument(0.001);
    d->AddChannel(u"Pressure", u"mmHg");
    d->AddChannel(u"Volume", u"uL");
    d->AddRecord();
    std::vector<float> p(kSamples), v(kSamples);
    for (int i = 0; i < kSamples; ++i) {
      const double phase = 2 * std::numbers::pi * 8 * i * 0.001;
      p[static_cast<std::size_t>(i)] = static_cast<float>(100 + 20 * std::sin(phase));
      v[static_cast<std::size_t>(i)] = static_cast<float>(30 + 10 * std::cos(phase));
    }
    d->SetSamples(0, 0, std::move(p));
    d->SetSamples(0, 1, std::move(v));
    return d;
  }();
  return *doc;
}

HostFormula::CalcClassRegistry& Registry() {
  static HostFormula::CalcClassRegistry* registry = [] {
    auto* r = new HostFormula::CalcClassRegistry;
    for (ICalcEnumClass2* c :
         {Cardyx::PvaCalcClassObject(), Cardyx::PVAParamSelectorClassObject(),
          Cardyx::ParamSelectorClassObject(), Cardyx::MaxDetectorClassObject(),
          Cardyx::EdpDetectorClassObject(), Cardyx::EcgEdpDetectorClassObject(),
          Cardyx::LoopAnalyzerClassObject(), Cardyx::PSineFitClassObject()})
      r->Register(c);
    return r;
  }();
  return *registry;
}

void PullValues(IEnumFloatEx* values) {
  std::vector<float> block(256);
  LONG total = 0, n = 0;
  for (int guard = 0; guard < 64; ++guard) {
    n = 0;
    const HRESULT hr = values->Next(256, block.data(), &n);
    FUZZ_CHECK(n >= 0 && n <= 256);
    total += n;
    if (hr != S_OK || n == 0) break;
  }
  FUZZ_CHECK(total <= kSamples);
}

void PullEvents(IEnumEventEx* events) {
  LONG size = 0;
  events->GetEventSize(&size);
  FUZZ_CHECK(size >= static_cast<LONG>(sizeof(QorEventBase)) && size <= 4096);
  std::vector<std::uint8_t> block(static_cast<std::size_t>(8 * size));
  std::int64_t last = -1;
  for (int guard = 0; guard < 4096; ++guard) {
    LONG n = 0, next = 0;
    const HRESULT hr = events->Next(8 * size, kRecordEndOffset, block.data(), &n, &next);
    FUZZ_CHECK(n >= 0 && n <= 8);
    for (LONG i = 0; i < n; ++i) {
      QorEventBase ev;
      std::memcpy(&ev, block.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(size),
                  sizeof ev);
      FUZZ_CHECK(ev.tick >= 0 && ev.tick <= kSamples);
      FUZZ_CHECK(ev.tick >= last);
      last = ev.tick;
    }
    if (hr != S_OK || n == 0) break;
  }
}

}  // namespace

CARDYX_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::u16string text;
  if (size > 0 && data[0] == 0xFF) {
    for (std::size_t i = 1; i + 1 < size; i += 2)
      text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  } else {
    for (std::size_t i = 0; i < size; ++i) text.push_back(static_cast<char16_t>(data[i]));
  }
  std::unique_ptr<HostFormula::Formula> formula;
  try {
    formula = HostFormula::Formula::Parse(text, Registry());
  } catch (const HostFormula::FormulaError& e) {
    FUZZ_CHECK(e.Offset() <= text.size());
    return 0;
  }
  FUZZ_CHECK(formula != nullptr);
  (void)formula->SettingsTexts();
  HostFormula::EvalContext context;
  context.document = &Document();
  context.record = 0;
  context.virtualChannel = [](int channel, int) -> IUnknown* {
    (void)channel;
    return nullptr;
  };
  IUnknown* result = nullptr;
  if (FAILED(formula->Open(context, &result))) {
    FUZZ_CHECK(result == nullptr);
    return 0;
  }
  FUZZ_CHECK(result != nullptr);
  IEnumFloatEx* values = nullptr;
  IEnumEventEx* events = nullptr;
  if (result->QueryInterface(IID_IEnumFloatEx, reinterpret_cast<void**>(&values)) == S_OK) {
    FUZZ_CHECK(formula->ResultKind() == HostFormula::Formula::Kind::kSampled);
    PullValues(values);
    values->Release();
  } else if (result->QueryInterface(IID_IEnumEventEx, reinterpret_cast<void**>(&events)) == S_OK) {
    FUZZ_CHECK(formula->ResultKind() == HostFormula::Formula::Kind::kEvents);
    PullEvents(events);
    events->Release();
  } else {
    FUZZ_CHECK(!"an opened formula answers neither values nor events");
  }
  result->Release();
  return 0;
}
