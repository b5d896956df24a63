// psine_fit.cpp — settings and per-beat computation of PSineFit.
#include "analysis/psine_fit.h"

#include <sstream>
#include <string>

#include "analysis/calc_class_tables.h"
#include "analysis/calc_guard.h"
#include "analysis/extlib/beat_sine_fit.h"
#include "analysis/loop_analyzer.h"

namespace Cardyx {

// Fits each beat by handing the interval the base class has gathered to BeatSineFit, with the
// output type read from the settings text.
PSineFitEnum::PSineFitEnum(ICalcEnumClass2* classObject, void* context)
    : InterEventDataEnumBase(classObject, context), filter_(AnalysisDerivativeFilterFactory()) {}

HRESULT PSineFitEnum::SetSettingsText(const Qor::String* text, DWORD* flags) {
  const HRESULT hr = InterEventDataEnumBase::SetSettingsText(text, flags);
  if (FAILED(hr)) return hr;
  return CalcEnums::CalcGuard([&] {
    std::istringstream in(SettingsReader().str());
    in.imbue(std::locale::classic());
    int value = 0;
    if (in >> value) {
      outputType_ = value;
      return S_OK;
    }
    // The host's framing: a word and an integer before the item.
    in.clear();
    // The failed read left the stream in an error state; without the clear() this seek and the
    // reads below would fail too.
    in.seekg(0);
    std::string word;
    int framing = 0;
    // "PSineFit 0 6" selects type 6. If one of the three items is missing, the type stays as it
    // was.
    if (in >> word >> framing >> value) outputType_ = value;
    return S_OK;
  });
}

void PSineFitEnum::ComputeInterval() {
  Cardyx::BeatSineFit(input_, filter_, sampleInterval_, output_, outputType_);
}

ICalcEnumClass2* PSineFitClassObject() {
  static CalcEnums::StaticCalcClass<PSineFitEnum> classObject(CalcEnums::Tables::kPSineFit);
  return &classObject;
}

}  // namespace Cardyx
