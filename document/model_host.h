// model_host.h — what a setting model asks of the document it belongs to.
//
// A model holds its host without owning it; the host (the document, or a test's in-memory host)
// outlives its models. Every operation runs on the host's user-interface thread.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "document/setting_values.h"

namespace Cardyx {

class ModelBaseNoTpl;

class ModelHost {
 public:
  // The host's model of `modelId`, created through its class object on first request (the host
  // observes it); empty when no class object has that id.
  virtual std::shared_ptr<ModelBaseNoTpl> GetModel(int modelId) = 0;
  // Called by every commit that changed a setting (a no-op while the host loads its settings).
  virtual void SetSettingsModified() = 0;
  // True while the host loads its settings streams: models do not react to each other then.
  virtual bool IsLoadingSettings() const = 0;
  // The number of channels of the host data document.
  virtual std::int32_t GetChannelCount() = 0;
  // The document's channel test for (channel, kind): true when the channel depends on the
  // pressure-volume analysis (or the host cannot tell), which model 1 refuses as a source.
  virtual bool IsChannelAvailable(std::int32_t channel, std::int32_t kind) = 0;
  // Why `text` is no event source over the host's data (the host's formula engine parses it and
  // checks its channels and arguments), in words that follow "is no event source of the
  // recording: "; empty when it is one or the host cannot tell.
  virtual std::string EventSourceRefusal(std::u16string_view text) {
    (void)text;
    return {};
  }
  // The number of samples of each record of the host's data; false when the host cannot tell.
  virtual bool RecordLengths(std::vector<std::int64_t>* lengths) {
    (void)lengths;
    return false;
  }
  // The largest magnitude, in litres, of the volume channel's volumes before the saline
  // calibration's parallel volume is taken off; false when the host cannot tell (no volume
  // channel, no samples, a chain not in litres).
  virtual bool LargestVolumeBeforeSaline(double* litres) {
    (void)litres;
    return false;
  }
  // The largest magnitude the calibration of model `modelId` (the pressure calibration, 2) gives
  // its channel's recorded values, in the unit it shows them; false when the host cannot tell
  // (not applied, no channel, no samples).
  virtual bool LargestCalibratedValue(int modelId, double* value) {
    (void)modelId;
    (void)value;
    return false;
  }
  // Where setting `id` of model `modelId` is written in the run of writes the current write
  // belongs to (ICardyxDocumentScript::NoteRunWrite): 1 when a write of it is still to come, -1
  // when it was written before in the run only, 0 when not at all (or no run is going on). A
  // check that judges one setting against another judges them at the last write of the two.
  virtual int RunWrite(int modelId, int id) {
    (void)modelId;
    (void)id;
    return 0;
  }

 protected:
  ~ModelHost() = default;
};

// A channel setting's value as its users take it: a channel of the host's data, else NoChannel.
// A loaded document may hold any index (a value the set-up model refuses is kept as saved); an
// index the recording does not have names no channel, and nothing computes with it.
inline std::int32_t UsableChannel(ModelHost& host, std::int32_t channel) {
  return channel >= 0 && channel < host.GetChannelCount() ? channel : NoChannel;
}

}  // namespace Cardyx
