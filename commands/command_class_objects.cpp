/*
 * Gives each scriptable command its own class object. An accessor named after the command picks
 * the ClassObjectOf instantiation for the command's number, and that instantiation holds the
 * object. A repeated call returns the same pointer, and no AddRef is made for the caller. The
 * object is built from the number alone; its texts, parameters and message code are looked up from
 * that number later, so the number given here must be the command's number in the command table.
 */
#include "commands/command_class_objects.h"

namespace Cardyx::Commands {
namespace {
// The object of command N, constant-initialised on first use of its accessor.
template <WORD N>
Qor::MsgIdMessageClassObject* ClassObjectOf() {
  // A static inside a template exists once per N, so two accessors given the same number would
  // share one object. constinit makes the build fail if the constructor stops being usable in a
  // constant expression, instead of letting initialisation move to run time.
  static constinit Qor::MsgIdMessageClassObject object{N};
  return &object;
}
}  // namespace

// The number becomes the low word of the message code: with a registry index of 2, command 256 has
// the code 2 × 65536 + 256 = 131328.
Qor::MsgIdMessageClassObject* AddSelToCardyxCuvetteCalibrationClassObject() { return ClassObjectOf<256>(); }
Qor::MsgIdMessageClassObject* AnalyzeCardyxNowClassObject() { return ClassObjectOf<257>(); }
Qor::MsgIdMessageClassObject* ClearCardyxAnalysisClassObject() { return ClassObjectOf<258>(); }
Qor::MsgIdMessageClassObject* ReselectCardyxAnalyzedRegionClassObject() { return ClassObjectOf<259>(); }
Qor::MsgIdMessageClassObject* ToggleCardyxOnlineModeClassObject() { return ClassObjectOf<260>(); }
Qor::MsgIdMessageClassObject* ToggleCardyxEventMarkersClassObject() { return ClassObjectOf<261>(); }
Qor::MsgIdMessageClassObject* ApplyCardyxSalineCalibrationClassObject() { return ClassObjectOf<262>(); }
Qor::MsgIdMessageClassObject* DisableCardyxSalineCalibrationClassObject() { return ClassObjectOf<263>(); }
Qor::MsgIdMessageClassObject* ShowESPVRegressionClassObject() { return ClassObjectOf<264>(); }
Qor::MsgIdMessageClassObject* ShowEDPVRegressionClassObject() { return ClassObjectOf<265>(); }
Qor::MsgIdMessageClassObject* SetESPVRegressionTypeClassObject() { return ClassObjectOf<266>(); }
Qor::MsgIdMessageClassObject* SetEDPVRegressionTypeClassObject() { return ClassObjectOf<267>(); }
Qor::MsgIdMessageClassObject* SelectACardyxClassObject() { return ClassObjectOf<268>(); }
Qor::MsgIdMessageClassObject* CardyxTableRowSelectedClassObject() { return ClassObjectOf<269>(); }
Qor::MsgIdMessageClassObject* ApplyCardyxCuvetteCalibrationClassObject() { return ClassObjectOf<270>(); }
Qor::MsgIdMessageClassObject* DisableCardyxCuvetteCalibrationClassObject() { return ClassObjectOf<271>(); }
Qor::MsgIdMessageClassObject* CopyPVTableToDataPadClassObject() { return ClassObjectOf<272>(); }
Qor::MsgIdMessageClassObject* SetCardyxPressureValueFromSelClassObject() { return ClassObjectOf<273>(); }
Qor::MsgIdMessageClassObject* SetCardyxConductanceValueFromSelClassObject() { return ClassObjectOf<274>(); }
// The numbering jumps from 274 to 276 and then to 280; an object made for one of the numbers
// between would find no definition.
Qor::MsgIdMessageClassObject* OpenCardyxSettingsClassObject() { return ClassObjectOf<276>(); }
Qor::MsgIdMessageClassObject* ArrangeCardyxViewsClassObject() { return ClassObjectOf<280>(); }
Qor::MsgIdMessageClassObject* AddAnalyzedParallelConductanceClassObject() { return ClassObjectOf<281>(); }
Qor::MsgIdMessageClassObject* RemoveParallelConductanceFromListClassObject() { return ClassObjectOf<282>(); }
Qor::MsgIdMessageClassObject* SetCardyxVolumeValueFromSelClassObject() { return ClassObjectOf<283>(); }
Qor::MsgIdMessageClassObject* OpenOrvuControlSoftwareClassObject() { return ClassObjectOf<284>(); }
Qor::MsgIdMessageClassObject* EditParallelConductanceInListClassObject() { return ClassObjectOf<285>(); }
Qor::MsgIdMessageClassObject* SetKnownCardyxVolumeValueFromSelClassObject() { return ClassObjectOf<286>(); }
Qor::MsgIdMessageClassObject* SetShowESPointsTypeClassObject() { return ClassObjectOf<287>(); }
Qor::MsgIdMessageClassObject* SetCardyxPhaseValueFromSelClassObject() { return ClassObjectOf<288>(); }
Qor::MsgIdMessageClassObject* SetCardyxMagnitudeValueFromSelClassObject() { return ClassObjectOf<289>(); }

}  // namespace Cardyx::Commands
