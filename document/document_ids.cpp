/*
 * Gives callers outside this code the run-time ids that belong to fixed numbers of the document
 * GUID. Every getter forwards to StoreId with its number as a template argument, and StoreId
 * fetches the id from GetCardyxId once, keeps it and copies it out. The numbers are the contract:
 * they must match the list in the header and stay distinct, because two getters given the same
 * number would share one instantiation and return the same id.
 */
#include "document/document_ids.h"

#include "hostclient/runtime_ids.h"

namespace Cardyx {

namespace {
// The number is a template argument rather than a parameter so that each N gets a static of its
// own; with a plain parameter, the first number asked for would fix the id for all later calls. As
// a WORD, N fits the low 16 bits and cannot spill into the registry index above it.
template <WORD N>
std::int32_t* StoreId(std::int32_t* id) {
  // Set on the first call for this N, not at load, so the registry index is asked for only when an
  // id is needed. Threads arriving together wait for the first to finish. With a registry index of
  // 3, N = 7 gives 3 x 65536 + 7 = 196615.
  static const std::int32_t value = static_cast<std::int32_t>(GetCardyxId(N));
  *id = value;
  // Returning the caller's own pointer lets a call be dereferenced in the same expression; id must
  // not be null, since it is written without a test.
  return id;
}
}  // namespace

std::int32_t* GetDpdtMaxEdvViewTypeId(std::int32_t* id) { return StoreId<7>(id); }
std::int32_t* GetPvaEdvViewTypeId(std::int32_t* id) { return StoreId<9>(id); }
std::int32_t* GetPvaEspViewTypeId(std::int32_t* id) { return StoreId<10>(id); }
// The view type (11) and the command for the cuvette calibration view (28) are different ids and
// cannot stand in for each other.
std::int32_t* GetCuvetteViewTypeId(std::int32_t* id) { return StoreId<11>(id); }
std::int32_t* GetSettingsCommandId(std::int32_t* id) { return StoreId<13>(id); }
std::int32_t* GetTableViewCommandId(std::int32_t* id) { return StoreId<14>(id); }
std::int32_t* GetLoopViewCommandId(std::int32_t* id) { return StoreId<15>(id); }
std::int32_t* GetShowLoopMarkersCommandId(std::int32_t* id) { return StoreId<17>(id); }
std::int32_t* GetReselectCommandId(std::int32_t* id) { return StoreId<18>(id); }
std::int32_t* GetOnlineModeCommandId(std::int32_t* id) { return StoreId<19>(id); }
// Clearing has two ids, this menu command (20) and the scriptable message (258), so a handler for
// one does not see the other.
std::int32_t* GetClearAnalysisCommandId(std::int32_t* id) { return StoreId<20>(id); }
std::int32_t* GetAnalyzeCommandId(std::int32_t* id) { return StoreId<21>(id); }
std::int32_t* GetPlotsMenuCommandId(std::int32_t* id) { return StoreId<22>(id); }
std::int32_t* GetPrswPlotCommandId(std::int32_t* id) { return StoreId<23>(id); }
std::int32_t* GetDpdtPlotCommandId(std::int32_t* id) { return StoreId<24>(id); }
std::int32_t* GetPvaEdvPlotCommandId(std::int32_t* id) { return StoreId<25>(id); }
std::int32_t* GetPvaEspPlotCommandId(std::int32_t* id) { return StoreId<26>(id); }
std::int32_t* GetSalineCalibrationCommandId(std::int32_t* id) { return StoreId<27>(id); }
std::int32_t* GetCuvetteCalibrationCommandId(std::int32_t* id) { return StoreId<28>(id); }
std::int32_t* GetWorkflowCommandId(std::int32_t* id) { return StoreId<31>(id); }
std::int32_t* GetWorkflowModeCommandId(std::int32_t* id) { return StoreId<32>(id); }
std::int32_t* GetDataChangedHintId(std::int32_t* id) { return StoreId<33>(id); }
// The number jumps from 33 to 38 because 34 to 37 are the model events; reusing one here would
// make two events indistinguishable.
std::int32_t* GetAnalysisUpdatedMsgId(std::int32_t* id) { return StoreId<38>(id); }
// Scriptable messages start at 256, above the view, command and event numbers; with a registry
// index of 3 this one is 196864.
std::int32_t* GetAddSelToCuvetteMsgId(std::int32_t* id) { return StoreId<256>(id); }
std::int32_t* GetAnalyzeNowMsgId(std::int32_t* id) { return StoreId<257>(id); }
std::int32_t* GetClearAnalysisMsgId(std::int32_t* id) { return StoreId<258>(id); }
std::int32_t* GetReselectRegionMsgId(std::int32_t* id) { return StoreId<259>(id); }
std::int32_t* GetToggleOnlineModeMsgId(std::int32_t* id) { return StoreId<260>(id); }
std::int32_t* GetToggleEventMarkersMsgId(std::int32_t* id) { return StoreId<261>(id); }
std::int32_t* GetApplySalineMsgId(std::int32_t* id) { return StoreId<262>(id); }
std::int32_t* GetDisableSalineMsgId(std::int32_t* id) { return StoreId<263>(id); }
std::int32_t* GetShowEspvrMsgId(std::int32_t* id) { return StoreId<264>(id); }
std::int32_t* GetShowEdpvrMsgId(std::int32_t* id) { return StoreId<265>(id); }
std::int32_t* GetSetEspvrTypeMsgId(std::int32_t* id) { return StoreId<266>(id); }
std::int32_t* GetSetEdpvrTypeMsgId(std::int32_t* id) { return StoreId<267>(id); }
std::int32_t* GetSelectLoopMsgId(std::int32_t* id) { return StoreId<268>(id); }
std::int32_t* GetTableRowSelectedMsgId(std::int32_t* id) { return StoreId<269>(id); }
std::int32_t* GetApplyCuvetteMsgId(std::int32_t* id) { return StoreId<270>(id); }
std::int32_t* GetDisableCuvetteMsgId(std::int32_t* id) { return StoreId<271>(id); }
std::int32_t* GetCopyTableToDataPadMsgId(std::int32_t* id) { return StoreId<272>(id); }
std::int32_t* GetSetCardyxPressureValueFromSelMsgId(std::int32_t* id) { return StoreId<273>(id); }
std::int32_t* GetConductanceFromSelMsgId(std::int32_t* id) { return StoreId<274>(id); }
std::int32_t* GetOpenSettingsMsgId(std::int32_t* id) { return StoreId<276>(id); }
std::int32_t* GetArrangeViewsMsgId(std::int32_t* id) { return StoreId<280>(id); }
std::int32_t* GetAddParallelConductanceMsgId(std::int32_t* id) { return StoreId<281>(id); }
std::int32_t* GetRemoveParallelConductanceMsgId(std::int32_t* id) { return StoreId<282>(id); }
std::int32_t* GetSetCardyxVolumeValueFromSelMsgId(std::int32_t* id) { return StoreId<283>(id); }
std::int32_t* GetOpenControlSoftwareMsgId(std::int32_t* id) { return StoreId<284>(id); }
std::int32_t* GetEditParallelConductanceMsgId(std::int32_t* id) { return StoreId<285>(id); }
std::int32_t* GetKnownVolumeFromSelMsgId(std::int32_t* id) { return StoreId<286>(id); }
std::int32_t* GetSetEsPointsTypeMsgId(std::int32_t* id) { return StoreId<287>(id); }
std::int32_t* GetSetCardyxPhaseValueFromSelMsgId(std::int32_t* id) { return StoreId<288>(id); }
std::int32_t* GetMagnitudeFromSelMsgId(std::int32_t* id) { return StoreId<289>(id); }

}  // namespace Cardyx
