// param_selector.cpp — the two parameter selectors.
#include "analysis/param_selector.h"

#include <cmath>
#include <cstring>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/calc_class_tables.h"
#include "analysis/calc_guard.h"
#include "analysis/eeh3_enumerator.h"
#include "analysis/loop_parameters.h"
#include "foundation/qor_string.h"

namespace Cardyx::Enum {

namespace {

// Source events asked for per call, so that the scratch space stays small whatever buffer the
// caller offers.
constexpr LONG kChunkEvents = 256;

// The whole token has to be a number: for "12ab" the second read finds "a" and the result is
// false. `value` is written on success only, so callers keep what they had. The classic locale
// fixes the decimal point whatever the program's locale is.
bool ParseNumber(const std::string& token, double& value) {
  std::istringstream in(token);
  in.imbue(std::locale::classic());
  double v = 0.0;
  if (!(in >> v)) return false;
  char rest = 0;
  if (in >> rest) return false;
  value = v;
  return true;
}

}  // namespace

// A copy that keeps the source takes a reference of its own, which its destructor gives back; one
// that doesn't starts with no source, and Next fails until SetSources is called. The settings are
// copied either way.
Selector::Selector(const Selector& other, bool keepSource)
    : CalcEnums::CalcEnumEventBase(other),
      source_(keepSource ? other.source_ : nullptr),
      calcIndex_(other.calcIndex_),
      pressureFactor_(other.pressureFactor_),
      volumeFactor_(other.volumeFactor_) {
  if (source_) source_->AddRef();
}

Selector::~Selector() {
  if (source_) source_->Release();
}

CalcEnums::CalcEnumEventBase* Selector::CopySelf() const {
  return new Selector(*this, IsAggregated());
}

// Needs its own override: the base version would create a plain Selector, whose ValueOf reads the
// source events as CardyxEvent.
CalcEnums::CalcEnumEventBase* PVASelector::CopySelf() const {
  return new PVASelector(*this, IsAggregated());
}

// Reads up to three items in order: parameter index, pressure factor, volume factor. An item that
// is missing or not a number leaves its field as it was. "Name 3 7 0.5 2" starts with a
// non-number, so reading begins at the third token and gives index 7 and factors 0.5 and 2.
HRESULT Selector::SetSettingsText(const Qor::String* text, DWORD* flags) {
  return CalcEnums::CalcGuard([&] {
    if (flags) *flags = kCalcKindEvents;
    std::istringstream in(EEH3::SettingsTextToAscii(text));
    in.imbue(std::locale::classic());
    std::vector<std::string> tokens;
    for (std::string t; in >> t;) tokens.push_back(t);
    std::size_t i = 0;
    double first = 0.0;
    // The host's framing: a name and an integer before the items.
    if (!tokens.empty() && !ParseNumber(tokens[0], first)) i = 2;
    double v = 0.0;
    if (i < tokens.size() && ParseNumber(tokens[i], v)) {
      // Rounds a positive index to the nearest integer: 6.6 becomes 7.1, cut to 7.
      calcIndex_ = static_cast<std::int32_t>(std::trunc(v + 0.5));
    }
    if (i + 1 < tokens.size() && ParseNumber(tokens[i + 1], v)) pressureFactor_ = v;
    if (i + 2 < tokens.size() && ParseNumber(tokens[i + 2], v)) volumeFactor_ = v;
    return S_OK;
  });
}

HRESULT Selector::GetSettingsText(Qor::String* text) {
  if (!text) return E_POINTER;
  return CalcEnums::CalcGuard([&] {
    *text = EEH3::AsciiToSettingsText(std::to_string(calcIndex_));
    return S_OK;
  });
}

HRESULT Selector::SetSources(LONG, LONG count, IUnknown* const* sources, IUnknown* const*, double,
                             DWORD) {
  IEnumEventEx* events = nullptr;
  if (count < 1 || !sources || !sources[0] ||
      FAILED(sources[0]->QueryInterface(IID_IEnumEventEx, reinterpret_cast<void**>(&events))) ||
      !events) {
    return E_FAIL;
  }
  // The old source is let go only once the new interface is held, so a failed call keeps the old
  // one and binding the same object again can't destroy it in between. The reference from
  // QueryInterface is the one kept here.
  if (source_) source_->Release();
  source_ = events;
  return S_OK;
}

HRESULT Selector::SetPosition(LONG tick) {
  if (!source_) return S_FALSE;
  ICalcEnum* calc = nullptr;
  if (FAILED(source_->QueryInterface(IID_ICalcEnum, reinterpret_cast<void**>(&calc))) || !calc) {
    return S_FALSE;
  }
  const HRESULT hr = calc->SetPosition(tick);
  calc->Release();
  return hr;
}

HRESULT Selector::ReleaseSources() {
  if (source_) source_->Release();
  // Clearing the pointer keeps the destructor or a second call from releasing the same reference
  // again.
  source_ = nullptr;
  return S_OK;
}

HRESULT Selector::GetOutputFlags(DWORD inputFlags, DWORD* flags) {
  if (!flags) return E_POINTER;
  *flags = inputFlags ? kCalcKindEvents : 0;
  return S_OK;
}

HRESULT Selector::GetTiming(double* sampleInterval, IUnknown** timeInfo) {
  if (!source_) return S_FALSE;
  ICalcEnum* calc = nullptr;
  if (FAILED(source_->QueryInterface(IID_ICalcEnum, reinterpret_cast<void**>(&calc))) || !calc) {
    return S_FALSE;
  }
  const HRESULT hr = calc->GetTiming(sampleInterval, timeInfo);
  calc->Release();
  return hr;
}

HRESULT Selector::GetBlockHint(LONG* hint) {
  if (!hint) return E_POINTER;
  *hint = 0x10000000;
  return S_OK;
}

HRESULT Selector::GetTimeBase(CalcTimeBase* timeBase) {
  if (!timeBase) return E_POINTER;
  if (!source_) {
    *timeBase = CalcTimeBase{};
    return S_FALSE;
  }
  return source_->GetTimeBase(timeBase);
}

double Selector::ValueOf(const std::uint8_t* sourceEvent) const {
  // Copied into a local since the bytes come from a plain byte buffer, which promises neither the
  // type nor its alignment.
  CardyxEvent loop;
  std::memcpy(&loop, sourceEvent, sizeof loop);
  return LoopParameterValue(loop, calcIndex_, pressureFactor_, volumeFactor_);
}

double PVASelector::ValueOf(const std::uint8_t* sourceEvent) const {
  PVAEvent event;
  std::memcpy(&event, sourceEvent, sizeof event);
  return PvaParameterValue(event, CalcIndex(), PressureFactor(), VolumeFactor());
}

// Pulls source events in chunks and turns each into one 16-byte event: the source's time, rounded
// to a tick, with the value from ValueOf. The virtual SourceEventSize and ValueOf must agree on
// the source's event type, as they set the stride and the reading of the scratch space.
HRESULT Selector::Next(LONG bufferBytes, LONG endTick, void* buffer, LONG* count, LONG* nextTick) {
  if (count) *count = 0;
  if (!source_) return E_FAIL;
  return CalcEnums::CalcGuard([&] {
    // Only whole events count: 100 bytes make room for 6, and fewer than 16 for none.
    const LONG wanted = bufferBytes >= 16 ? bufferBytes / 16 : 0;
    const LONG sourceSize = SourceEventSize();
    std::vector<std::uint8_t> scratch(static_cast<std::size_t>(std::min(wanted, kChunkEvents)) *
                                      sourceSize);
    auto* out = static_cast<std::uint8_t*>(buffer);
    LONG done = 0;
    HRESULT hr = S_OK;
    do {
      // For 600 wanted events the chunks are 256, 256 and 88.
      const LONG ask = std::min(wanted - done, kChunkEvents);
      LONG got = 0;
      hr = source_->Next(ask * sourceSize, endTick, scratch.data(), &got, nextTick);
      // The reported count is held to what was asked for, so the loop below stays inside both the
      // scratch space and the caller's buffer.
      got = std::clamp<LONG>(got, 0, ask);
      for (LONG k = 0; k < got; ++k) {
        const std::uint8_t* src = scratch.data() + static_cast<std::size_t>(k) * sourceSize;
        QorEventBase in;
        std::memcpy(&in, src, sizeof in);
        const double t = static_cast<double>(in.tick) + in.fraction;
        QorEventBase ev;
        // Moves the time to the nearest tick and keeps the signed remainder: tick 10 with fraction
        // 0.7 gives 10.7, hence tick 11 and fraction about -0.3. The sum of the two stays the
        // same, up to float rounding.
        ev.tick = static_cast<std::int32_t>(t + 0.5);
        ev.fraction = static_cast<float>(t - ev.tick);
        ev.value = ValueOf(src);
        std::memcpy(out + static_cast<std::size_t>(done + k) * sizeof ev, &ev, sizeof ev);
      }
      done += got;
      // A short chunk ends the call with the source's own result. Events that came along with a
      // result other than S_OK have already been converted and are counted too.
      if (got < ask) break;
    } while (hr == S_OK && done < wanted);
    if (count) *count = done;
    return hr;
  });
}

HRESULT Selector::Find(LONG direction, LONG from, LONG start, LONG end) {
  if (!source_) return S_FALSE;
  return source_->Find(direction, from, start, end);
}

HRESULT Selector::GetPosition(LONG* tick) {
  if (!tick) return E_POINTER;
  if (!source_) {
    *tick = 0;
    return S_FALSE;
  }
  return source_->GetPosition(tick);
}

// Has to match the divisor in Next and the size of the events written there.
HRESULT Selector::GetEventSize(LONG* bytes) {
  if (!bytes) return E_POINTER;
  *bytes = 16;
  return S_OK;
}

HRESULT Selector::GetEventTypeId(LONG* typeId) {
  if (!typeId) return E_POINTER;
  *typeId = 0;
  return S_OK;
}

}  // namespace Cardyx::Enum

namespace Cardyx {

// Built on the first call and shared by all later ones; the pointer is handed out without adding a
// reference.
ICalcEnumClass2* ParamSelectorClassObject() {
  static CalcEnums::StaticCalcClass<Enum::Selector> classObject(CalcEnums::Tables::kParamSelector);
  return &classObject;
}
ICalcEnumClass2* PVAParamSelectorClassObject() {
  static CalcEnums::StaticCalcClass<Enum::PVASelector> classObject(
      CalcEnums::Tables::kPVAParamSelector);
  return &classObject;
}

}  // namespace Cardyx
