// pva_formula.h — the calculation text of the pressure–volume area, built from the results
// model's current relations.
//
// BuildPvaFormula writes, each number in the shortest text that reads back as the same double
// (classic locale, "-9.473684210526315", "1e-05"; a zero unsigned), the call
//   PVACalc(cardyx, chP, chV, e, f, Pi, Vi, es1, es2, es3, ed1, ed2)
// with P and V the set-up model's pressure and volume channels (1-based), e and f the loop-view
// model's ESPVR and EDPVR types, (Vi, Pi) their intersection and the relations' terms: ESPVR
// linear, perpendicular and tangent {intercept, slope, 0}, quadratic {c0, c1, c2}; EDPVR linear
// {intercept, slope}, exponential {A, k}; a type without a fit keeps zero terms. The relations are
// those the intersection uses (raw channel units, as PvaCalc reads the samples).
//
// The fallback text "PVACalc(cardyx, -1 , 0, 0, 0, 0, 0, 0, 0)" (PvaCalc: no relations) is the
// result when the included loops do not suffice for the regressions, while the host samples, when
// a fit fails and when the relations do not meet. The builder never fails.
#pragma once
#include "analysis/cardyx_data.h"
#include "foundation/qor_string.h"

namespace Cardyx {

inline constexpr char16_t kPvaFallbackFormula[] = u"PVACalc(cardyx, -1 , 0, 0, 0, 0, 0, 0, 0)";

// `settings` gives settings 1 and 2 of model 1 and 23 and 24 of model 8; whether the host samples
// is asked of the model's host (no host: not sampling).
Qor::String BuildPvaFormula(CardyxData& data, const SettingsReader& settings);

// The builder for CardyxData::SetPvaFormulaBuilder over `settings` (which must outlive it).
CardyxData::PvaFormulaBuilder MakePvaFormulaBuilder(const SettingsReader& settings);

}  // namespace Cardyx
