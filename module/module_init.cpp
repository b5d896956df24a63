// module_init.cpp — every class object of the module, named here in the order the host receives it.
//
// This file is the only place that decides what the module registers and in which order; no
// class object announces itself from a static initialiser, and no library is linked whole for its
// side effects. Class objects are constructed on first use by their folders' accessors (a
// function-local static each), so nothing here depends on the order of static initialisation.
//
// How a new folder adds its class objects:
//  - its class objects keep to the node type of their list (startup_lists.h) and are reached
//    through an accessor of the folder (`FooClassObject()` returning the static object);
//  - the folder adds its accessors to the list below that registers them, at the position where
//    the host is to receive them (calculation classes, commands, setting models, step pages,
//    built-in tests), or its registration function to the table of ModuleRegistrations()
//    (document class, view classes, event-draw classes);
//  - the folder's library joins the module's link in module/CMakeLists.txt, the `module` line of
//    the layering table (cmake/layering/layering_rules.cmake) names the folder among those it
//    uses, and module_registration_test gains the names it registers.
// Each list below is in registration order: the first entry is registered first.
#include "module/module_init.h"

#include <array>
#include <mutex>
#include <span>
#include <vector>

#include "analysis/calc_class.h"
#include "analysis/channel_calc_class.h"
#include "analysis/ecg_edp_detector.h"
#include "analysis/edp_detector.h"
#include "analysis/event_draw_classes.h"
#include "analysis/loop_analyzer.h"
#include "analysis/max_detector.h"
#include "analysis/param_selector.h"
#include "analysis/psine_fit.h"
#include "analysis/pva_calc.h"
#include "commands/command_class_objects.h"
#include "document/calibration_models.h"
#include "document/cardyx_document.h"
#include "document/cuvette_saline_models.h"
#include "document/dialog_seams.h"
#include "document/ui/control_program.h"
#include "document/ui/view_window_side.h"
#include "document/step_models.h"
#include "document/twyn_models.h"
#include "document/view_models.h"
#include "document/workflow_setup.h"
#include "foundation/prefixed_unit.h"
#include "foundation/ui/window_utils.h"
#include "hostclient/host_services.h"
#include "hostclient/ui/ui_seams.h"
#include "hostclient/ui/view_classes.h"
#include "module/document_pictures.h"
#include "selftest/calculations/calculation_tests.h"
#include "views/loop_view.h"
#include "views/relation_plot_views.h"
#include "views/cuvette_cal_view.h"
#include "views/hemodynamics_table_view.h"
#include "views/channel_calc_dialog.h"
#include "views/cardyx_setup_dialog.h"
#include "workflow/sampling_step.h"
#include "workflow/cuvette_step.h"
#include "workflow/saline_step.h"
#include "workflow/analysis_step.h"
#include "workflow/alpha_step.h"
#include "workflow/setup_step.h"
#include "workflow/twyn_calibration_steps.h"
#include "workflow/workflow_seams.h"
#include "workflow/workflow_view.h"
#include "workflow/workflow_mode_dialog.h"
#include "workflow/two_point_step.h"
#include "workflow/known_volume_step.h"
#include "workflow/rho_step.h"

namespace ModuleInit {
namespace {

// The calculation class objects, in the order DllRegisterClassObjects hands them to the host.
std::array<KivClassObjectListNode*, 10> CalculationClassObjects() {
  using CalcEnums::ListNodeOf;
  return {
      ListNodeOf(Cardyx::PvaCalcClassObject()),           // PvaCalc
      ListNodeOf(Cardyx::PVAParamSelectorClassObject()),  // CardyxPVAParamSelector
      ListNodeOf(Cardyx::ParamSelectorClassObject()),     // CardyxParamSelector
      ListNodeOf(Cardyx::MaxDetectorClassObject()),       // PVMaxDet
      ListNodeOf(Cardyx::EdpDetectorClassObject()),       // PVEdpDet
      ListNodeOf(Cardyx::EcgEdpDetectorClassObject()),    // PVEcgEdpDet
      ListNodeOf(Cardyx::LoopAnalyzerClassObject()),      // CardyxAnalyzer
      Cardyx::ChannelCalcSettingsClassListNode(),         // CardyxSettings
      Cardyx::ChannelCalcClassListNode(),                 // Cardyx (the parameter channel)
      ListNodeOf(Cardyx::PSineFitClassObject()),          // PSineFit
  };
}

// The scriptable-command class objects, in the order the host's message factory receives them.
std::array<Qor::LinkedClassObject*, 30> CommandClassObjects() {
  using namespace Cardyx::Commands;
  return {
      SetShowESPointsTypeClassObject(),                // 287
      SetKnownCardyxVolumeValueFromSelClassObject(),   // 286
      EditParallelConductanceInListClassObject(),      // 285
      OpenOrvuControlSoftwareClassObject(),            // 284
      SetCardyxMagnitudeValueFromSelClassObject(),     // 289
      SetCardyxPhaseValueFromSelClassObject(),         // 288
      SetCardyxVolumeValueFromSelClassObject(),        // 283
      RemoveParallelConductanceFromListClassObject(),  // 282
      AddAnalyzedParallelConductanceClassObject(),     // 281
      ArrangeCardyxViewsClassObject(),                 // 280
      OpenCardyxSettingsClassObject(),                 // 276
      SetCardyxConductanceValueFromSelClassObject(),   // 274
      SetCardyxPressureValueFromSelClassObject(),      // 273
      CopyPVTableToDataPadClassObject(),               // 272
      SetEDPVRegressionTypeClassObject(),              // 267
      SetESPVRegressionTypeClassObject(),              // 266
      ShowEDPVRegressionClassObject(),                 // 265
      ShowESPVRegressionClassObject(),                 // 264
      CardyxTableRowSelectedClassObject(),             // 269
      SelectACardyxClassObject(),                      // 268
      DisableCardyxCuvetteCalibrationClassObject(),    // 271
      ApplyCardyxCuvetteCalibrationClassObject(),      // 270
      DisableCardyxSalineCalibrationClassObject(),     // 263
      ApplyCardyxSalineCalibrationClassObject(),       // 262
      ToggleCardyxEventMarkersClassObject(),           // 261
      ToggleCardyxOnlineModeClassObject(),             // 260
      ReselectCardyxAnalyzedRegionClassObject(),       // 259
      ClearCardyxAnalysisClassObject(),                // 258
      AnalyzeCardyxNowClassObject(),                   // 257
      AddSelToCardyxCuvetteCalibrationClassObject(),   // 256
  };
}

// The setting-model class objects, by model id (the order carries no meaning:
// FindModelClassObject searches the list by model id).
std::vector<Cardyx::ModelClassObjBase*> ModelClassObjects() {
  return {
      &Cardyx::WorkflowSetupModelClass(),           // 1
      &Cardyx::PressureCalibModelClass(),           // 2
      &Cardyx::ConductanceCalibModelClass(),        // 3
      &Cardyx::SamplingStepModelClass(),            // 4
      &Cardyx::CuvetteCalibModelClass(),            // 5
      &Cardyx::SalineCalibModelClass(),             // 6
      &Cardyx::AnalysisStepModelClass(),            // 7
      &Cardyx::LoopViewModelClass(),                // 8
      &Cardyx::WorkflowViewModelClass(),            // 9
      &Cardyx::AlphaCalibModelClass(),              // 10
      &Cardyx::VolumeCalibModelClass(),             // 11
      &Cardyx::HemoTableModelClass(),               // 12
      &Cardyx::TauModelClass(),                     // 13
      &Cardyx::KnownVolumeCalibModelClass(),        // 14
      &Cardyx::PhaseCalibModelClass(),              // 15
      &Cardyx::MagnitudeCalibModelClass(),          // 16
      &Cardyx::TwynAdmittanceCalibModelClass(),     // 17
      &Cardyx::TwynConductanceCalibModelClass(),    // 18
      &Cardyx::RhoCalibrationModelClass(),          // 19
  };
}

// The step-page class objects, by step id (the pages of the other steps join as they are built).
std::vector<Cardyx::StepDlgClassObjBase*> StepClassObjects() {
  return {
      &Cardyx::SetupStepClass(),     // 1
      &Cardyx::SamplingStepClass(),  // 4
      &Cardyx::CuvetteStepClass(),   // 5
      &Cardyx::SalineStepClass(),    // 6
      &Cardyx::AnalyseStepClass(),   // 7
      &Cardyx::AlphaStepClass(),     // 8
      &Cardyx::PressureStepClass(),  // 2
      &Cardyx::ConductanceStepClass(),  // 3
      &Cardyx::VolumeOrvuStepClass(),  // 9
      &Cardyx::VolumeKnownStepClass(),  // 10
      &Cardyx::TwynRhoCalibrationStepClass(),  // 13
      &Cardyx::TwynAdmittanceStepClass(),   // 11
      &Cardyx::TwynConductanceStepClass(),  // 12
  };
}

// The built-in test classes, in the order the host's unit-test registry receives their objects.
std::vector<UnitTestClassObjBase*> UnitTestClassObjects() {
  return {
      &Cardyx::EdpDetectorTestClass(),     // Cardyx_TestEdpDetector
      &Cardyx::EcgEdpDetectorTestClass(),  // Cardyx_TestEdpDetector_ECG
      &Cardyx::EventDetectorTestClass(),   // Cardyx_TestEventDetector
      &Cardyx::SelectorTestClass(),        // Cardyx_TestSelector
      &Cardyx::PvaEventsTestClass(),       // Cardyx_TestPVAEvents
  };
}

// The registration functions of the classes registered after the calculation classes, by step.
const ClassRegistrationFn kDocumentClasses[] = {&Cardyx::RegisterCardyxDocument};
const ClassRegistrationFn kViewClasses[] = {&RegisterModuleViewClasses};
const ClassRegistrationFn kEventDrawClasses[] = {&Cardyx::RegisterModuleEventDrawClasses};

// A list is walked from its head and every push goes to the head: pushing the entries last to
// first leaves them in registration order.
template <class Nodes, class Node>
void PushInRegistrationOrder(const Nodes& nodes, void (*push)(Node*)) {
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) push(*it);
}

// The host application's main window, or null (no host, or the host has none).
HWND HostMainWindow() {
  try {
    HWND window = nullptr;
    if (IHostAppServices* app = GetHostAppServices()) app->GetMainWindow(&window);
    return window;
  } catch (...) {
    return nullptr;
  }
}

// A unit-name object of the host's units service for PrefixedUnit::CreateUnitName (the output
// unit the calculations report); S_FALSE and null without the service.
HRESULT CreateHostUnitName(std::int32_t prefixCode, const Qor::String& unit, IUnitName** result) {
  try {
    IUnitsService* units = GetUnitsService();
    if (units == nullptr) return S_FALSE;
    IUnknown* made = nullptr;
    const HRESULT hr = units->CreateUnitName(prefixCode, unit.c_str(), 0, &made);
    *result = reinterpret_cast<IUnitName*>(made);
    return hr;
  } catch (...) {
    return S_FALSE;  // no id registry: no units service
  }
}

void Initialize() {
  InstallHostclientUiSeams();
  SetUnitNameFactory(&CreateHostUnitName);
  SetMainWindowQuery(&HostMainWindow);
  Cardyx::InstallDocumentPictures();
  Cardyx::InstallControlProgramLauncher();
  Cardyx::InstallViewCommandWindowSide();
  Cardyx::InstallWorkflowSeams();
  Cardyx::InstallWorkflowView();
  Cardyx::InstallRelationPlotViews();
  Cardyx::InstallLoopAndSalineViews();
  Cardyx::InstallHemodynamicsTable();
  Cardyx::InstallCuvetteView();
  Cardyx::InstallChannelCalculationDialog();
  Cardyx::SetRunSetupDialogSeam(&Cardyx::RunCardyxSetupDialog);
  Cardyx::InstallWorkflowModeDialog();
  PushInRegistrationOrder(CalculationClassObjects(), &PushCalculationClassObject);
  PushInRegistrationOrder(CommandClassObjects(), &Qor::PushCommandClassObject);
  PushInRegistrationOrder(ModelClassObjects(), &Cardyx::PushModelClassObject);
  PushInRegistrationOrder(StepClassObjects(), &Cardyx::PushStepClassObject);
  PushInRegistrationOrder(UnitTestClassObjects(), &PushUnitTestClassObject);
}

}  // namespace

void InitializeModule() {
  static std::once_flag once;
  std::call_once(once, &Initialize);
}

const ModuleRegistrationTable& ModuleRegistrations() {
  static const ModuleRegistrationTable table{
      std::span<const ClassRegistrationFn>(kDocumentClasses),
      std::span<const ClassRegistrationFn>(kViewClasses),
      std::span<const ClassRegistrationFn>(kEventDrawClasses),
  };
  return table;
}

}  // namespace ModuleInit
