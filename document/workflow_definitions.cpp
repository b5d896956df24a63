#include "document/workflow_definitions.h"

#include <span>

#include "analysis/plot_series.h"
#include "document/document_ids.h"
#include "document/model_base.h"
#include "document/model_settings_reader.h"
#include "document/setting_ids.h"
#include "document/workflow_setup.h"
#include "hostclient/runtime_ids.h"

namespace Cardyx {

namespace {

using Row = WorkflowStepInfo;

// Title string ids of the step rows.
constexpr std::int32_t kTitleSetup = 430, kTitlePressure = 431, kTitleConductance = 432,
                       kTitleTwyn = 433, kTitleSampling = 434, kTitleCuvette = 435,
                       kTitleSaline = 436, kTitleAlpha = 437, kTitleAnalyze = 438,
                       kTitleVolume = 439, kTitleRho = 482;

constexpr Row kKind1[] = {
    {kTitleSetup, 1, 1, 0, u"pv_setup_cardyx_small"},
    {kTitlePressure, 2, 2, 0, u"pv_pressure_calibration_small"},
    {kTitleConductance, 3, 3, 0, u"pv_conductance_calibration_small"},
    {kTitleSampling, 4, 4, 0, u"pv_sampling_small"},
    {kTitleCuvette, 5, 5, 0, u"pv_cuvette_calibration_small"},
    {kTitleSaline, 6, 6, 0, u"pv_saline_calibration_small"},
    {kTitleAlpha, 8, 10, 0, u"pv_alpha_calibration_small"},
    {kTitleAnalyze, 7, 7, 0, u"pv_analyze_small"},
};
constexpr Row kKind2[] = {
    {kTitleSetup, 1, 1, 0, u"pv_setup_cardyx_large"},
    {kTitlePressure, 2, 2, 0, u"pv_pressure_calibration_large"},
    {kTitleVolume, 9, 11, 0, u"pv_volume_calibration_large"},
    {kTitleSampling, 4, 4, 0, u"pv_sampling_large"},
    {kTitleSaline, 6, 6, 0, u"pv_saline_calibration_large"},
    {kTitleAlpha, 8, 10, 0, u"pv_alpha_calibration_large"},
    {kTitleAnalyze, 7, 7, 0, u"pv_analyze_large"},
};
constexpr Row kKind3[] = {
    {kTitleSetup, 1, 1, 0, u"pv_setup_cardyx_echo"},
    {kTitlePressure, 2, 2, 0, u"pv_pressure_calibration_echo"},
    {kTitleVolume, 10, 14, 0, u"pv_volume_calibration_echo"},
    {kTitleSampling, 4, 4, 0, u"pv_sampling_echo"},
    {kTitleAnalyze, 7, 7, 0, u"pv_analyze_echo"},
};
// The admittance kind's sampling and analysis rows use the echo topics.
constexpr Row kKind4[] = {
    {kTitleSetup, 1, 1, 0, u"pv_setup_cardyx_twyn_admittance"},
    {kTitleTwyn, 11, 17, 0, u"pv_orvu_calibration_twyn"},
    {kTitleSampling, 4, 4, 0, u"pv_sampling_echo"},
    {kTitleAnalyze, 7, 7, 0, u"pv_analyze_echo"},
};
// Rows 2–6 use the small-mammal topics of kind 1.
constexpr Row kKind5[] = {
    {kTitleSetup, 1, 1, 0, u"pv_setup_cardyx_twyn_conductance_small"},
    {kTitleTwyn, 12, 18, 0, u"pv_orvu_conductance_calibration_twyn"},
    {kTitleSampling, 4, 4, 0, u"pv_sampling_small"},
    {kTitleCuvette, 5, 5, 0, u"pv_cuvette_calibration_small"},
    {kTitleSaline, 6, 6, 0, u"pv_saline_calibration_small"},
    {kTitleAlpha, 8, 10, 0, u"pv_alpha_calibration_small"},
    {kTitleAnalyze, 7, 7, 0, u"pv_analyze_small"},
};
// Rows 3–6 use the large-mammal topics of kind 2.
constexpr Row kKind6[] = {
    {kTitleSetup, 1, 1, 0, u"pv_setup_cardyx_twyn_conductance_large"},
    {kTitleTwyn, 12, 18, 0, u"pv_orvu_conductance_calibration_twyn"},
    {kTitleRho, 13, 19, 0, u"pv_rho_large"},
    {kTitleSampling, 4, 4, 0, u"pv_sampling_large"},
    {kTitleSaline, 6, 6, 0, u"pv_saline_calibration_large"},
    {kTitleAlpha, 8, 10, 0, u"pv_alpha_calibration_large"},
    {kTitleAnalyze, 7, 7, 0, u"pv_analyze_large"},
};
constexpr Row kDefaultRow[] = {{kTitleSetup, 1, 1, 0, kWorkflowHelpTopic}};

// The table of a kind; the default row's for any kind outside 1–6.
std::span<const Row> TableOf(std::int32_t kind) {
  switch (kind) {
    case 1:
      return kKind1;
    case 2:
      return kKind2;
    case 3:
      return kKind3;
    case 4:
      return kKind4;
    case 5:
      return kKind5;
    case 6:
      return kKind6;
    default:
      return kDefaultRow;
  }
}

std::int32_t IntSetting(ModelHost& host, int model, int setting, std::int32_t fallback) {
  std::shared_ptr<ModelBaseNoTpl> m = host.GetModel(model);
  const std::int32_t* value = m ? m->GetIntSetting(setting) : nullptr;
  return value != nullptr ? *value : fallback;
}

std::int32_t CurrentStep(ModelHost& host) {
  return IntSetting(host, kModelWorkflowView, kSettingWorkflowStep, kStepSetup);
}
std::int32_t AnalysisType(ModelHost& host) {
  return IntSetting(host, kModelAnalysisStep, kSettingAnalysisType, 0);
}

std::int32_t Id(std::int32_t* (*getter)(std::int32_t*)) {
  std::int32_t id = 0;
  return *getter(&id);
}
std::int32_t Id(DWORD id) { return static_cast<std::int32_t>(id); }

// The view types the tiles name (run-time ids of the document GUID, the Trell View's of the
// host's).
constexpr WORD kTableViewNumber = 2;
constexpr WORD kLoopViewNumber = 4;

}  // namespace

bool IsWorkflowOff(ModelHost& host) {
  std::shared_ptr<ModelBaseNoTpl> setup = host.GetModel(kModelSetup);
  const bool* on = setup ? setup->GetBoolSetting(kSettingGuidedWorkflow) : nullptr;
  return on == nullptr || !*on;
}

std::int32_t GetWorkflowStepCount(std::int32_t kind) {
  return static_cast<std::int32_t>(TableOf(kind).size());
}

const WorkflowStepInfo* GetWorkflowStep(std::int32_t kind, std::int32_t index) {
  const std::span<const Row> table = TableOf(kind);
  if (index < 0 || static_cast<std::size_t>(index) >= table.size()) return nullptr;
  return &table[static_cast<std::size_t>(index)];
}

const WorkflowStepInfo* FindWorkflowStepById(std::int32_t kind, std::int32_t stepId) {
  for (const Row& row : TableOf(kind))
    if (row.stepId == stepId) return &row;
  return nullptr;
}

const char16_t* GetCurrentStepHelpTopic(ModelHost& host) {
  const WorkflowStepInfo* row = FindWorkflowStepById(GetWorkflowKind(host), CurrentStep(host));
  return row != nullptr ? row->helpTopic : kWorkflowHelpTopic;
}

void GetAutoTileLayout(ModelHost& host, std::vector<ViewTile>& tiles) {
  tiles.clear();
  if (IsWorkflowOff(host)) return;
  const std::int32_t step = CurrentStep(host);
  const std::int32_t type = AnalysisType(host);
  const std::int32_t trell = Id(GetHostEventId2());
  const std::int32_t loop = Id(GetCardyxId(kLoopViewNumber));
  if (step == kStepCuvette) {
    tiles = {{Id(&GetCuvetteViewTypeId), 0, 0, 100, 50}, {trell, 0, 50, 100, 100}};
  } else if (step == kStepSaline) {
    tiles = {{Id(GetSalineCalViewTypeId()), 0, 0, 50, 60},
             {loop, 50, 0, 100, 60},
             {trell, 0, 60, 100, 100}};
  } else if (step == kStepAnalysis && type == 1) {
    tiles = {{Id(GetCardyxDocumentTypeId()), 0, 0, 33, 50},
             {Id(&GetPvaEdvViewTypeId), 33, 0, 66, 50},
             {Id(&GetPvaEspViewTypeId), 66, 0, 100, 50},
             {loop, 0, 50, 40, 100},
             {trell, 40, 50, 100, 100}};
  } else if ((step == kStepAnalysis && type == 0) || step == kStepAlpha) {
    tiles = {{Id(GetCardyxId(kTableViewNumber)), 0, 0, 100, 50},
             {loop, 0, 50, 40, 100},
             {trell, 40, 50, 100, 100}};
  }
}

RECT TileRectangle(const ViewTile& tile, std::int32_t clientWidth, std::int32_t clientHeight) {
  return RECT{clientWidth * tile.left / 100, clientHeight * tile.top / 100,
              clientWidth * tile.right / 100, clientHeight * tile.bottom / 100};
}

void GetExcludedParameters(ModelHost& host, std::vector<std::int32_t>& parameters) {
  parameters.clear();
  const ModelSettingsReader reader(host);
  for (int parameter : GetExcludedParameters(reader)) parameters.push_back(parameter);
}

bool IsCommandAllowedInStep(ModelHost& host, std::int32_t commandId) {
  if (IsWorkflowOff(host)) return true;
  const std::int32_t step = CurrentStep(host);
  if (commandId == Id(&GetTableViewCommandId))
    return step == kStepAnalysis || step == kStepAlpha;
  if (commandId == Id(&GetAnalyzeCommandId))
    return step == kStepAnalysis || step == kStepAlpha || step == kStepSaline;
  if (commandId == Id(&GetPrswPlotCommandId) || commandId == Id(&GetDpdtPlotCommandId) ||
      commandId == Id(&GetPvaEdvPlotCommandId) || commandId == Id(&GetPvaEspPlotCommandId))
    return step == kStepAnalysis;
  if (commandId == Id(&GetSalineCalibrationCommandId)) return step == kStepSaline;
  if (commandId == Id(&GetCuvetteCalibrationCommandId)) return step == kStepCuvette;
  if (commandId == Id(&GetPlotsMenuCommandId))
    return step == kStepSaline || step == kStepCuvette ||
           (step == kStepAnalysis && AnalysisType(host) != 0);
  return true;
}

void CatheterPresets(std::int32_t index, CatheterPreset& preset) {
  if (index < 0 || index >= kCatheterCount) return;
  if (index == kManualCatheter) {
    preset.segmentLengths.clear();
    preset.prefixCode = 6;
    preset.values.fill(EmptyNumber());
    return;
  }
  // Per catheter: segment lengths (mm), volume full scale A (litres) and conductance full scale
  // B (siemens); the rest is common to all catheters with presets.
  struct Catheter {
    std::vector<std::int32_t> segments;
    double volumeFullScale;
    double conductanceFullScale;
  };
  static const Catheter kCatheters[] = {
      {{}, 0.00015, 0.005},               // Mouse
      {{}, 0.001, 0.005},                 // Rat
      {{15, 20, 25, 30}, 0.2, 0.05},      // Lumivane 1
      {{20, 30, 40, 50}, 0.3, 0.05},      // Lumivane 2
      {{35, 45, 55, 65}, 0.3, 0.05},      // Lumivane 3
      {{50, 60, 70, 80}, 0.4, 0.05},      // Lumivane 4
      {{70, 80, 90, 100}, 0.5, 0.05},     // Lumivane 5
  };
  // The control unit's output range in volts, and the common calibrations.
  constexpr double kFullScaleVolts = 4.095;
  constexpr double kPressureLowVolts = 0.85, kPressureHighVolts = 1.8, kPressureHigh = 100;
  constexpr double kPhaseFullScale = 20;
  const Catheter& c = kCatheters[index];
  preset.segmentLengths = c.segments;
  preset.prefixCode = index < 2 ? 6 : 7;
  preset.values = {kPressureLowVolts, 0, kPressureHighVolts, kPressureHigh,
                   0, 0, kFullScaleVolts, c.volumeFullScale,
                   0, 0, kFullScaleVolts, kPhaseFullScale,
                   0, 0, kFullScaleVolts, c.conductanceFullScale};
}

}  // namespace Cardyx
