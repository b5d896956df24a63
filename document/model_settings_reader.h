// model_settings_reader.h — the results model's settings reader over the live setting models of
// a host.
//
// Each read asks the host for the model (GetModel, which creates it on first request) and reads
// the bound member directly: no copy of a model is kept, so a committed change is seen at the
// next read. GetInt reads integer and channel settings; a channel index the host's data does not
// have reads NoChannel. A missing model, an unbound id or a
// setting of another type answers the caller's default (an empty set for index sets).
#pragma once
#include "analysis/settings_source.h"
#include "document/model_host.h"

namespace Cardyx {

class ModelSettingsReader final : public SettingsReader {
 public:
  // `host` is not owned and must outlive the reader.
  explicit ModelSettingsReader(ModelHost& host) : host_(host) {}

  std::int32_t GetInt(int model, int setting, std::int32_t fallback = 0) const override;
  bool GetBool(int model, int setting, bool fallback = false) const override;
  std::set<std::int32_t> GetIndexSet(int model, int setting) const override;

 private:
  ModelHost& host_;
};

}  // namespace Cardyx
