// document_ids.h — the run-time id getters of the document GUID: view types, menu commands,
// document events and the messages of the scriptable commands.
//
// Each getter stores the id ((registry index of the document GUID) x 65536 + n) in *id and
// returns id. The id is computed once per process in a thread-safe static, so a getter may be
// called from any thread and always yields the same id. The model events 34 to 37 have their
// getters in model_events.h.
#pragma once
#include <cstdint>

namespace Cardyx {
std::int32_t* GetDpdtMaxEdvViewTypeId(std::int32_t* id);      // 7: view type: dP/dt max versus EDV
std::int32_t* GetPvaEdvViewTypeId(std::int32_t* id);          // 9: view type: PVA versus EDV
std::int32_t* GetPvaEspViewTypeId(std::int32_t* id);          // 10: view type: PVA versus ESP
std::int32_t* GetCuvetteViewTypeId(std::int32_t* id);         // 11: view type: cuvette calibration
std::int32_t* GetSettingsCommandId(std::int32_t* id);         // 13: command: Settings
std::int32_t* GetTableViewCommandId(std::int32_t* id);        // 14: command: Hemodynamics Table
std::int32_t* GetLoopViewCommandId(std::int32_t* id);         // 15: command: Loop View
std::int32_t* GetShowLoopMarkersCommandId(std::int32_t* id);  // 17: command: Show Loop Markers
std::int32_t* GetReselectCommandId(std::int32_t* id);         // 18: command: Reselect
std::int32_t* GetOnlineModeCommandId(std::int32_t* id);       // 19: command: Online Mode
std::int32_t* GetClearAnalysisCommandId(std::int32_t* id);    // 20: command: Clear Analysis
std::int32_t* GetAnalyzeCommandId(std::int32_t* id);          // 21: command: Analyze
std::int32_t* GetPlotsMenuCommandId(std::int32_t* id);        // 22: command: Plots popup
std::int32_t* GetPrswPlotCommandId(std::int32_t* id);         // 23: command: PRSW plot
std::int32_t* GetDpdtPlotCommandId(std::int32_t* id);    // 24: command: dP/dt max versus EDV plot
std::int32_t* GetPvaEdvPlotCommandId(std::int32_t* id);  // 25: command: PVA versus EDV plot
std::int32_t* GetPvaEspPlotCommandId(std::int32_t* id);  // 26: command: PVA versus ESP plot
std::int32_t* GetSalineCalibrationCommandId(
    std::int32_t* id);  // 27: command: saline calibration view
std::int32_t* GetCuvetteCalibrationCommandId(
    std::int32_t* id);                                     // 28: command: cuvette calibration view
std::int32_t* GetWorkflowCommandId(std::int32_t* id);      // 31: command: Workflow
std::int32_t* GetWorkflowModeCommandId(std::int32_t* id);  // 32: command: Workflow Mode
std::int32_t* GetDataChangedHintId(std::int32_t* id);      // 33: document event: views refresh
std::int32_t* GetAnalysisUpdatedMsgId(std::int32_t* id);   // 38: document event: analysis updated
std::int32_t* GetAddSelToCuvetteMsgId(std::int32_t* id);   // 256: message of a scriptable command
std::int32_t* GetAnalyzeNowMsgId(std::int32_t* id);        // 257: message of a scriptable command
std::int32_t* GetClearAnalysisMsgId(std::int32_t* id);     // 258: message of a scriptable command
std::int32_t* GetReselectRegionMsgId(std::int32_t* id);    // 259: message of a scriptable command
std::int32_t* GetToggleOnlineModeMsgId(std::int32_t* id);  // 260: message of a scriptable command
std::int32_t* GetToggleEventMarkersMsgId(std::int32_t* id);  // 261: message of a scriptable command
std::int32_t* GetApplySalineMsgId(std::int32_t* id);         // 262: message of a scriptable command
std::int32_t* GetDisableSalineMsgId(std::int32_t* id);       // 263: message of a scriptable command
std::int32_t* GetShowEspvrMsgId(std::int32_t* id);           // 264: message of a scriptable command
std::int32_t* GetShowEdpvrMsgId(std::int32_t* id);           // 265: message of a scriptable command
std::int32_t* GetSetEspvrTypeMsgId(std::int32_t* id);        // 266: message of a scriptable command
std::int32_t* GetSetEdpvrTypeMsgId(std::int32_t* id);        // 267: message of a scriptable command
std::int32_t* GetSelectLoopMsgId(std::int32_t* id);          // 268: message of a scriptable command
std::int32_t* GetTableRowSelectedMsgId(std::int32_t* id);    // 269: message of a scriptable command
std::int32_t* GetApplyCuvetteMsgId(std::int32_t* id);        // 270: message of a scriptable command
std::int32_t* GetDisableCuvetteMsgId(std::int32_t* id);      // 271: message of a scriptable command
std::int32_t* GetCopyTableToDataPadMsgId(std::int32_t* id);  // 272: message of a scriptable command
std::int32_t* GetSetCardyxPressureValueFromSelMsgId(
    std::int32_t* id);                                       // 273: message of a scriptable command
std::int32_t* GetConductanceFromSelMsgId(std::int32_t* id);  // 274: message of a scriptable command
std::int32_t* GetOpenSettingsMsgId(std::int32_t* id);        // 276: message of a scriptable command
std::int32_t* GetArrangeViewsMsgId(std::int32_t* id);        // 280: message of a scriptable command
std::int32_t* GetAddParallelConductanceMsgId(
    std::int32_t* id);  // 281: message of a scriptable command
std::int32_t* GetRemoveParallelConductanceMsgId(
    std::int32_t* id);  // 282: message of a scriptable command
std::int32_t* GetSetCardyxVolumeValueFromSelMsgId(
    std::int32_t* id);  // 283: message of a scriptable command
std::int32_t* GetOpenControlSoftwareMsgId(
    std::int32_t* id);  // 284: message of a scriptable command
std::int32_t* GetEditParallelConductanceMsgId(
    std::int32_t* id);                                       // 285: message of a scriptable command
std::int32_t* GetKnownVolumeFromSelMsgId(std::int32_t* id);  // 286: message of a scriptable command
std::int32_t* GetSetEsPointsTypeMsgId(std::int32_t* id);     // 287: message of a scriptable command
std::int32_t* GetSetCardyxPhaseValueFromSelMsgId(
    std::int32_t* id);                                     // 288: message of a scriptable command
std::int32_t* GetMagnitudeFromSelMsgId(std::int32_t* id);  // 289: message of a scriptable command

}  // namespace Cardyx
