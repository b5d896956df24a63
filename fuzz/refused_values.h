// refused_values.h — values each setting model's check refuses, for the seeds of the harnesses
// that load a document's settings: each is written into the document's model as a refused commit
// keeps a page's values (the commit fails, the values stay), so a save writes it.
#pragma once
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "document/cardyx_document.h"
#include "document/setting_ids.h"
#include "foundation/special_numbers.h"
#include "fuzz/fuzz_support.h"

namespace FuzzSupport {

// For each case: the document's model holds the refused values while `use` runs (with the case's
// name), then what it held before, without events.
inline void WithEachRefusedValue(Cardyx::CardyxDocument& doc,
                                 const std::function<void(const std::string&)>& use) {
  using namespace Cardyx;
  struct Refused {
    const char* name;
    int model;
    std::vector<std::pair<int, double>> numbers;
    int channelSetting;
    std::int32_t channel;
    int applied;
  };
  const double invalid = InvalidNumber();
  const double infinity = std::numeric_limits<double>::infinity();
  const Refused refused[] = {
      {"no-such-channel", kModelSetup, {}, kSettingPressureChannel, 2147483647, 0},
      {"negative-channel", kModelSetup, {}, kSettingVolumeChannel, -5, 0},
      {"one-channel-for-both", kModelSetup, {}, kSettingVolumeChannel, 0, 0},
      {"infinite-peak-height", kModelSetup, {{kSettingMinPeakHeight, infinity}}, 0, 0, 0},
      {"invalid-period", kModelSetup, {{kSettingMinPeriod, invalid}}, 0, 0, 0},
      {"equal-pressure-points",
       kModelPressureCalib,
       {{kSettingPressureBase1, 0.5},
        {kSettingPressureBase2, 0.5},
        {kSettingPressureConverted1, 0},
        {kSettingPressureConverted2, 100}},
       0,
       0,
       kSettingPressureApplied},
      {"cuvette-slope-beyond",
       kModelCuvetteCalib,
       {{kSettingCuvetteSlope, 1e12}},
       0,
       0,
       kSettingCuvetteApplied},
      {"invalid-parallel-volume",
       kModelSalineCalib,
       {{kSettingParallelVolume, invalid}},
       0,
       0,
       kSettingSalineApplied},
      {"alpha-zero", kModelAlphaCalib, {{kSettingAlpha, 0}}, 0, 0, kSettingAlphaApplied},
      {"known-volumes-crossed",
       kModelKnownVolumeCalib,
       {{kSettingBaseEsv, 2},
        {kSettingBaseEdv, 3},
        {kSettingKnownEsv, 60e-6},
        {kSettingKnownEdv, 20e-6}},
       0,
       0,
       kSettingKnownVolumeApplied},
      {"equal-volume-points",
       kModelVolumeCalib,
       {{kSettingVolumeBase1, 1}, {kSettingVolumeBase2, 1}},
       0,
       0,
       kSettingVolumeApplied},
      {"invalid-rho", kModelRhoCalib, {{kSettingRho, invalid}}, 0, 0, kSettingRhoApplied},
  };
  for (const Refused& r : refused) {
    ModelBaseNoTpl& model = *doc.GetModel(r.model);
    std::shared_ptr<ModelBaseNoTpl> kept = CopyModel(model);
    kept->CopyBoundSettingsFrom(model);
    model.SnapshotModel();
    for (const auto& [id, value] : r.numbers) *model.GetDoubleSetting(id) = value;
    if (r.channelSetting != 0) *model.GetChannelSetting(r.channelSetting) = r.channel;
    if (r.applied != 0) *model.GetBoolSetting(r.applied) = true;
    FUZZ_CHECK(!model.Commit() && model.ValidateValues().failed);
    use(r.name);
    model.CopyBoundSettingsFrom(*kept);
    model.SetCommitSuspended(true);
    model.Commit();
    model.SetCommitSuspended(false);
  }
}

}  // namespace FuzzSupport
