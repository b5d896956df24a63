// model_classes.h — the document's model class objects, registered once for the harnesses that
// make models or documents without the module's initialisation.
#pragma once

#include "document/calibration_models.h"
#include "document/cuvette_saline_models.h"
#include "document/step_models.h"
#include "document/twyn_models.h"
#include "document/view_models.h"
#include "document/workflow_setup.h"

namespace FuzzSupport {

// Registers every model class object not yet registered (as the module's initialisation does).
inline void RegisterModelClasses() {
  using namespace Cardyx;
  for (ModelClassObjBase* c :
       {&WorkflowSetupModelClass(), &PressureCalibModelClass(), &ConductanceCalibModelClass(),
        &SamplingStepModelClass(), &CuvetteCalibModelClass(), &SalineCalibModelClass(),
        &AnalysisStepModelClass(), &LoopViewModelClass(), &WorkflowViewModelClass(),
        &AlphaCalibModelClass(), &VolumeCalibModelClass(), &HemoTableModelClass(),
        &TauModelClass(), &KnownVolumeCalibModelClass(), &PhaseCalibModelClass(),
        &MagnitudeCalibModelClass(), &TwynAdmittanceCalibModelClass(),
        &TwynConductanceCalibModelClass(), &RhoCalibrationModelClass()})
    if (FindModelClassObject(c->ModelId()) == nullptr) PushModelClassObject(c);
}

}  // namespace FuzzSupport
