// calc_enum_slots.h — the answers the host's own formula enumerators give to the calculation
// slots that mean nothing for a formula: no output flags, no timing of their own (S_FALSE: the
// caller uses the document's), no block hint, the default time base, and the two reserved slots.
// An enumerator derives from HostCalcEnumSlots instead of ICalcEnum and writes only the slots that
// depend on its formula.
#pragma once
#include "hostclient/calc_interfaces.h"

namespace Kiv {

class HostCalcEnumSlots : public ICalcEnum {
 public:
  HRESULT GetOutputFlags(DWORD, DWORD* flags) override {
    if (flags) *flags = 0;
    return S_OK;
  }
  HRESULT Reserved1() override { return S_OK; }
  HRESULT Reserved2() override { return S_OK; }
  HRESULT GetTiming(double* sampleInterval, IUnknown** timeInfo) override {
    if (sampleInterval) *sampleInterval = 0;
    if (timeInfo) *timeInfo = nullptr;
    return S_FALSE;
  }
  HRESULT GetBlockHint(LONG* hint) override {
    if (hint) *hint = 0;
    return S_OK;
  }
  HRESULT GetTimeBase(CalcTimeBase* timeBase) override {
    if (timeBase) *timeBase = CalcTimeBase{};
    return S_OK;
  }

 protected:
  ~HostCalcEnumSlots() = default;
};

}  // namespace Kiv
