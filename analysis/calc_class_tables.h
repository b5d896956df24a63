// calc_class_tables.h — descriptors and parameter tables of the module's calculation classes.
//
// One CalcClassSpec per calculation class. The class objects of the calculations (built with
// CalcEnums::CalcEnumNumericParamsClass over each enumerator class) report exactly these names,
// aliases, limits, kind words and info words. Limits use DBL_MAX = 1.7976931348623157e308.
#pragma once
#include "analysis/calc_class.h"

namespace CalcEnums::Tables {

extern const CalcClassSpec kPSineFit;
extern const CalcClassSpec kCardyxAnalyzer;
extern const CalcClassSpec kPVEcgEdpDet;
extern const CalcClassSpec kPVEdpDet;
extern const CalcClassSpec kPVMaxDet;
extern const CalcClassSpec kParamSelector;
extern const CalcClassSpec kPVAParamSelector;
extern const CalcClassSpec kPvaCalc;

// The class GUIDs of the calculations, in the order above.
extern const GUID kPSineFitGuid;
extern const GUID kCardyxAnalyzerGuid;
extern const GUID kPVEcgEdpDetGuid;
extern const GUID kPVEdpDetGuid;
extern const GUID kPVMaxDetGuid;
extern const GUID kParamSelectorGuid;
extern const GUID kPVAParamSelectorGuid;
extern const GUID kPvaCalcGuid;

}  // namespace CalcEnums::Tables
