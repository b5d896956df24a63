// command_class_objects.h — the class objects of the thirty scriptable commands, one accessor per
// command, named after the command (by number below).
//
// Each object is a constant-initialised static of its accessor: no code runs for it during static
// initialisation and it announces itself nowhere. The module's registration list names the
// accessors and links the objects on CommandClassObjectList in the order DllRegisterClassObjects
// registers them with the host's message factory; the objects live until the module is unloaded.
#pragma once
#include "commands/msg_id_message_class_object.h"

namespace Cardyx::Commands {

Qor::MsgIdMessageClassObject* AddSelToCardyxCuvetteCalibrationClassObject();  // 256
Qor::MsgIdMessageClassObject* AnalyzeCardyxNowClassObject();  // 257
Qor::MsgIdMessageClassObject* ClearCardyxAnalysisClassObject();  // 258
Qor::MsgIdMessageClassObject* ReselectCardyxAnalyzedRegionClassObject();  // 259
Qor::MsgIdMessageClassObject* ToggleCardyxOnlineModeClassObject();  // 260
Qor::MsgIdMessageClassObject* ToggleCardyxEventMarkersClassObject();  // 261
Qor::MsgIdMessageClassObject* ApplyCardyxSalineCalibrationClassObject();  // 262
Qor::MsgIdMessageClassObject* DisableCardyxSalineCalibrationClassObject();  // 263
Qor::MsgIdMessageClassObject* ShowESPVRegressionClassObject();  // 264
Qor::MsgIdMessageClassObject* ShowEDPVRegressionClassObject();  // 265
Qor::MsgIdMessageClassObject* SetESPVRegressionTypeClassObject();  // 266
Qor::MsgIdMessageClassObject* SetEDPVRegressionTypeClassObject();  // 267
Qor::MsgIdMessageClassObject* SelectACardyxClassObject();  // 268
Qor::MsgIdMessageClassObject* CardyxTableRowSelectedClassObject();  // 269
Qor::MsgIdMessageClassObject* ApplyCardyxCuvetteCalibrationClassObject();  // 270
Qor::MsgIdMessageClassObject* DisableCardyxCuvetteCalibrationClassObject();  // 271
Qor::MsgIdMessageClassObject* CopyPVTableToDataPadClassObject();  // 272
Qor::MsgIdMessageClassObject* SetCardyxPressureValueFromSelClassObject();  // 273
Qor::MsgIdMessageClassObject* SetCardyxConductanceValueFromSelClassObject();  // 274
Qor::MsgIdMessageClassObject* OpenCardyxSettingsClassObject();  // 276
Qor::MsgIdMessageClassObject* ArrangeCardyxViewsClassObject();  // 280
Qor::MsgIdMessageClassObject* AddAnalyzedParallelConductanceClassObject();  // 281
Qor::MsgIdMessageClassObject* RemoveParallelConductanceFromListClassObject();  // 282
Qor::MsgIdMessageClassObject* SetCardyxVolumeValueFromSelClassObject();  // 283
Qor::MsgIdMessageClassObject* OpenOrvuControlSoftwareClassObject();  // 284
Qor::MsgIdMessageClassObject* EditParallelConductanceInListClassObject();  // 285
Qor::MsgIdMessageClassObject* SetKnownCardyxVolumeValueFromSelClassObject();  // 286
Qor::MsgIdMessageClassObject* SetShowESPointsTypeClassObject();  // 287
Qor::MsgIdMessageClassObject* SetCardyxPhaseValueFromSelClassObject();  // 288
Qor::MsgIdMessageClassObject* SetCardyxMagnitudeValueFromSelClassObject();  // 289

}  // namespace Cardyx::Commands
