// module_calculations.h — the module's calculation classes in a formula registry of the stand-in
// host, as tests and benchmarks run the module's calculation texts without the host's root: the
// sine fit, the loop analyzer, the three beat detectors, the two parameter selectors and PvaCalc.
// One registry per process, filled on first use. Its users link host_formula and cardyx_analysis.
#pragma once
#include "analysis/ecg_edp_detector.h"
#include "analysis/edp_detector.h"
#include "analysis/loop_analyzer.h"
#include "analysis/max_detector.h"
#include "analysis/param_selector.h"
#include "analysis/psine_fit.h"
#include "analysis/pva_calc.h"
#include "host/formula/calc_class_registry.h"

namespace TestSuite {

inline HostFormula::CalcClassRegistry& ModuleCalculations() {
  static HostFormula::CalcClassRegistry registry = [] {
    HostFormula::CalcClassRegistry r;
    for (ICalcEnumClass2* c :
         {Cardyx::LoopAnalyzerClassObject(), Cardyx::EdpDetectorClassObject(),
          Cardyx::EcgEdpDetectorClassObject(), Cardyx::MaxDetectorClassObject(),
          Cardyx::PSineFitClassObject(), Cardyx::PvaCalcClassObject(),
          Cardyx::ParamSelectorClassObject(), Cardyx::PVAParamSelectorClassObject()})
      r.Register(c);
    return r;
  }();
  return registry;
}

}  // namespace TestSuite
