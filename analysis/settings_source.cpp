// settings_source.cpp — keyed lookups with the caller's default.
#include "analysis/settings_source.h"

namespace Cardyx {

std::int32_t SettingsSource::GetInt(int model, int setting, std::int32_t fallback) const {
  // find adds no entry for a missing key, as operator[] would; a stored 0 still beats the
  // fallback.
  const auto it = ints_.find({model, setting});
  return it == ints_.end() ? fallback : it->second;
}

// Sees only what SetBool stored: the same key set through SetInt yields the fallback.
bool SettingsSource::GetBool(int model, int setting, bool fallback) const {
  const auto it = bools_.find({model, setting});
  return it == bools_.end() ? fallback : it->second;
}

std::set<std::int32_t> SettingsSource::GetIndexSet(int model, int setting) const {
  const auto it = sets_.find({model, setting});
  // The caller gets its own copy, unaffected by a later SetIndexSet.
  return it == sets_.end() ? std::set<std::int32_t>{} : it->second;
}

}  // namespace Cardyx
