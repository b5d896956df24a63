// param_selector.h — CardyxParamSelector and CardyxPVAParamSelector: one loop parameter per
// loop, as an event stream the host shows as a channel.
//
// Method: none of their own. For every event of the source (a 280-byte CardyxEvent of the loop
// analyzer, or a 48-byte PVAEvent of PvaCalc) one 16-byte output event is written at the same
// time, rounded to the nearest tick (tick = trunc(tick + fraction + 0.5), fraction = the rest),
// whose value is the chosen parameter scaled to the channel's display units:
//  - loop selector: LoopParameterValue(loop, calc index, pressure factor, volume factor) (numbers
//    1-25 and 29-31; 0 for the others; InvalidNumber() for a closing event, status 2);
//  - PVA selector: PvaParameterValue (pva_event.h): 26 PVA x pressure factor x volume factor,
//    27 PE x both factors, 28 SW / PVA (unscaled; PVA 0 gives the quotient's infinity), any other
//    number 0; an event whose PVA is exactly InvalidNumber() gives InvalidNumber().
// The selectors have no position of their own: Next, Find and the position are the source's.
//
// Settings text: the calc index (a number, rounded half up), the pressure prefix factor and the
// volume prefix factor, classic locale. A leading word and integer (the host's framing, as in
// "CardyxParamSelector 0 3 1 1000") are skipped. Before the first text the index is 0 and both
// factors 1; a factor missing from a text keeps its value. The written text is the calc index.
//
// Failure: SetSources without an event source fails with E_FAIL; without a source, Next answers
// E_FAIL and SetPosition, GetTiming and the time base S_FALSE. The calc index is not validated.
#pragma once
#include <cstdint>

#include "analysis/calc_enum_base.h"
#include "analysis/loop_event.h"
#include "analysis/pva_event.h"

namespace Cardyx::Enum {

class Selector : public CalcEnums::CalcEnumEventBase {
 public:
  Selector(ICalcEnumClass2* classObject, void* context)
      : CalcEnums::CalcEnumEventBase(classObject, context) {}
  // A copy has the same class, context, index and factors; it keeps the source (with its own
  // reference) only when `keepSource` is set (the aggregated form's clone).
  Selector(const Selector& other, bool keepSource);
  Selector(const Selector&) = delete;
  Selector& operator=(const Selector&) = delete;
  ~Selector() override;

  // ICalcEnum
  HRESULT SetSettingsText(const Qor::String* text, DWORD* flags) override;
  HRESULT GetSettingsText(Qor::String* text) override;
  HRESULT SetSources(LONG recordIndex, LONG count, IUnknown* const* sources,
                     IUnknown* const* timeInfoHolder, double sampleInterval, DWORD flags) override;
  HRESULT SetPosition(LONG tick) override;
  HRESULT ReleaseSources() override;
  HRESULT GetOutputFlags(DWORD inputFlags, DWORD* flags) override;
  HRESULT Reserved1() override { return E_NOTIMPL; }
  HRESULT Reserved2() override { return E_NOTIMPL; }
  HRESULT GetTiming(double* sampleInterval, IUnknown** timeInfo) override;
  HRESULT GetBlockHint(LONG* hint) override;
  HRESULT GetTimeBase(CalcTimeBase* timeBase) override;

  // IEnumEventEx
  HRESULT Next(LONG bufferBytes, LONG endTick, void* buffer, LONG* count, LONG* nextTick) override;
  HRESULT Find(LONG direction, LONG from, LONG start, LONG end) override;
  HRESULT GetPosition(LONG* tick) override;
  HRESULT GetEventSize(LONG* bytes) override;
  HRESULT GetEventTypeId(LONG* typeId) override;

  std::int32_t CalcIndex() const { return calcIndex_; }
  double PressureFactor() const { return pressureFactor_; }
  double VolumeFactor() const { return volumeFactor_; }
  bool HasSource() const { return source_ != nullptr; }

 protected:
  CalcEnums::CalcEnumEventBase* CopySelf() const override;
  // Bytes of one source event and the output value of one source event.
  virtual std::int32_t SourceEventSize() const { return sizeof(CardyxEvent); }
  virtual double ValueOf(const std::uint8_t* sourceEvent) const;

 private:
  IEnumEventEx* source_ = nullptr;
  std::int32_t calcIndex_ = 0;
  double pressureFactor_ = 1.0;
  double volumeFactor_ = 1.0;
};

class PVASelector : public Selector {
 public:
  using Selector::Selector;

 protected:
  CalcEnums::CalcEnumEventBase* CopySelf() const override;
  std::int32_t SourceEventSize() const override { return sizeof(PVAEvent); }
  double ValueOf(const std::uint8_t* sourceEvent) const override;
};

}  // namespace Cardyx::Enum

namespace Cardyx {

// The static class objects (class_registration.h registers them with the host).
ICalcEnumClass2* ParamSelectorClassObject();
ICalcEnumClass2* PVAParamSelectorClassObject();

}  // namespace Cardyx
