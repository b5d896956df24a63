// model_settings_reader.cpp — typed reads from the host's live models.
#include "document/model_settings_reader.h"

#include "document/model_base.h"

namespace Cardyx {

std::int32_t ModelSettingsReader::GetInt(int model, int setting, std::int32_t fallback) const {
  // Holding the shared pointer in a local keeps the model alive while the raw pointers into its
  // members are read.
  std::shared_ptr<ModelBaseNoTpl> m = host_.GetModel(model);
  if (!m) return fallback;
  if (const std::int32_t* value = m->GetIntSetting(setting)) return *value;
  // A bound channel never yields the fallback: an index the host lacks comes back as NoChannel.
  if (const std::int32_t* channel = m->GetChannelSetting(setting))
    return UsableChannel(host_, *channel);
  return fallback;
}

bool ModelSettingsReader::GetBool(int model, int setting, bool fallback) const {
  std::shared_ptr<ModelBaseNoTpl> m = host_.GetModel(model);
  const bool* value = m ? m->GetBoolSetting(setting) : nullptr;
  // The pointer, not the value, decides: a stored false is returned even when the fallback is
  // true.
  return value != nullptr ? *value : fallback;
}

std::set<std::int32_t> ModelSettingsReader::GetIndexSet(int model, int setting) const {
  std::shared_ptr<ModelBaseNoTpl> m = host_.GetModel(model);
  const IndexSet* value = m ? m->GetIndexSetSetting(setting) : nullptr;
  // The caller gets its own copy, and cannot tell a missing setting from a stored empty set.
  return value != nullptr ? std::set<std::int32_t>(*value) : std::set<std::int32_t>{};
}

}  // namespace Cardyx
