// settings_source.h — the settings the results model reads, by model id and setting id.
//
// The document keeps its settings in numbered setting models (model 1 set-up, 7 analysis step,
// 8 loop view, 9 workflow view, …); each setting has a number. SettingsReader is what the
// results model reads them through: typed reads by model and setting id, each answering the
// caller's default when the model or the setting is missing. The document hands the results
// model a reader over its live setting models (document/model_settings_reader.h), so a committed
// change is seen at the next read; SettingsSource is the small in-memory form for the analysis
// tests and the vireonix command.
#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <utility>

namespace Cardyx {

// Model ids.
inline constexpr int kModelSetup = 1;
inline constexpr int kModelAnalysisStep = 7;
inline constexpr int kModelLoopView = 8;
inline constexpr int kModelWorkflowView = 9;

// Setting ids (model in the comment).
inline constexpr int kSettingPressureChannel = 1;  // model 1, channel index (0-based)
inline constexpr int kSettingVolumeChannel = 2;    // model 1, channel index (0-based)
inline constexpr int kSettingAnalysisType = 20;    // model 7: 0 baseline, 1 occlusion
inline constexpr int kSettingEspvrType =
    23;  // model 8: 0 linear, 1 quadratic, 2 perpendicular, 3 tangent
inline constexpr int kSettingEdpvrType = 24;          // model 8: 0 linear, 1 exponential
inline constexpr int kSettingWorkflowStep = 25;       // model 9: current workflow step
inline constexpr int kSettingGuidedWorkflow = 34;     // model 1, bool
inline constexpr int kSettingOnlineMode = 35;         // model 1, bool
inline constexpr int kSettingExcludedLoops = 61;      // model 8, index set
inline constexpr int kSettingEndSystolicPoints = 74;  // model 8: 1 = the tangent-fit points

inline constexpr int kEspvrLinear = 0;
inline constexpr int kEspvrQuadratic = 1;
inline constexpr int kEspvrPerpendicular = 2;
inline constexpr int kEspvrTangent = 3;
inline constexpr int kEdpvrLinear = 0;
inline constexpr int kEdpvrExponential = 1;
inline constexpr int kAnalysisStep = 7;  // the workflow's analysis step

class SettingsReader {
 public:
  // An integer or channel setting; `fallback` when missing.
  virtual std::int32_t GetInt(int model, int setting, std::int32_t fallback = 0) const = 0;
  virtual bool GetBool(int model, int setting, bool fallback = false) const = 0;
  // The index set of a setting; empty when missing.
  virtual std::set<std::int32_t> GetIndexSet(int model, int setting) const = 0;

 protected:
  ~SettingsReader() = default;
};

// The in-memory reader: a value that was never set answers the caller's default.
class SettingsSource final : public SettingsReader {
 public:
  using Key = std::pair<int, int>;  // {model id, setting id}

  std::int32_t GetInt(int model, int setting, std::int32_t fallback = 0) const override;
  bool GetBool(int model, int setting, bool fallback = false) const override;
  std::set<std::int32_t> GetIndexSet(int model, int setting) const override;

  void SetInt(int model, int setting, std::int32_t value) { ints_[{model, setting}] = value; }
  void SetBool(int model, int setting, bool value) { bools_[{model, setting}] = value; }
  void SetIndexSet(int model, int setting, std::set<std::int32_t> value) {
    sets_[{model, setting}] = std::move(value);
  }

 private:
  std::map<Key, std::int32_t> ints_;
  std::map<Key, bool> bools_;
  std::map<Key, std::set<std::int32_t>> sets_;
};

}  // namespace Cardyx
