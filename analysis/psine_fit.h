// psine_fit.h — PSineFit: the beat-by-beat sinusoidal fit of the isovolumic pressure, one float
// per tick of the pressure.
//
// Method: every interval between two end-diastolic events is one beat; Cardyx::BeatSineFit
// (extlib/beat_sine_fit.h) fits p(i) = a0 + a1 sin(a2 i + a3) to its isovolumic contraction and
// relaxation segments. The output type (0 to 6) selects what a beat yields: 0 the first and 1 the
// second derivative, 2 the fit samples, 3 the fitted wave on the fit segments, 4 the fitted wave
// over the whole fitted span, 5 the start curve, 6 as 4 through the unbounded fit. A beat that
// cannot be fitted yields NaN for its ticks; ticks outside beats yield the fill value.
//
// Sources: 0 the pressure (sampled), 1 the end-diastolic events.
// Settings text: one integer, the output type (an empty or unreadable text keeps 4). The host's
// framed form "<name> <integer> <output type>" is read too: when the text does not begin with an
// integer, the word and integer are skipped and the item after them is the output type.
#pragma once
#include "analysis/extlib/derivative.h"
#include "analysis/inter_event_enum.h"

namespace Cardyx {

class PSineFitEnum : public InterEventEnums::InterEventDataEnumBase {
 public:
  PSineFitEnum(ICalcEnumClass2* classObject, void* context);
  // The copy has the same output type and shares the derivative filter.
  PSineFitEnum(const PSineFitEnum& other) = default;

  HRESULT SetSettingsText(const Qor::String* text, DWORD* flags) override;
  int OutputType() const { return outputType_; }

 protected:
  void ComputeInterval() override;
  CalcEnumBase2* CopySelf() const override { return new PSineFitEnum(*this); }

 private:
  ExtLib::DerivativeFilterHolder filter_;
  int outputType_ = 4;
};

// The static class object of PSineFit (class_registration.h registers it with the host).
ICalcEnumClass2* PSineFitClassObject();

}  // namespace Cardyx
