// test_model_host.h — a small in-memory document for the setting models: the model table with
// GetModel, a count of SetSettingsModified calls, the loading flag, a channel count and the set of
// channels the channel test marks; and a recorder that observes every model the host creates, as
// the document does, and writes down the model events 34 to 37 it receives.
#pragma once
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "document/model_base.h"

namespace document_test {

struct RecordedEvent {
  int number;  // 34 to 37
  int modelId;
  Cardyx::SettingIdSet ids;  // event 34
  std::u16string caption;    // event 35
  std::u16string message;    // event 35
  std::int32_t watched = 0;  // event 34: the watched int setting of the model (see below)
  bool refused = false;      // event 34 of a refused commit (caption and message its reason)
};

class ModelEventRecorder final : public KivEventHandlerT<1> {
  KIV_DECLARE_EVENT_TABLE(ModelEventRecorder, KivEventHandlerT<1>)

 public:
  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }

  void Observe(Cardyx::ModelBaseNoTpl& model) { Register(static_cast<ISubject*>(&model)); }

  // "34{1,2} 37": event numbers in order, event 34 with its ids ("34!{1,2}" for a refused
  // commit).
  std::string Summary() const;
  // The same with the model id before each event: "1:34{2} 4:34{14} 4:37 1:37".
  std::string SummaryWithModels() const;
  void Clear() { events.clear(); }

  std::vector<RecordedEvent> events;
  // The int setting whose value event 34 records (when the model binds it).
  int watchedId = -1;

 private:
  void OnChanged(const Cardyx::ModelChangedPayload* payload);
  void OnCheckFailed(const Cardyx::ModelCheckFailedPayload* payload);
  void OnApplied(Cardyx::ModelBaseNoTpl* model);
  void OnDisabled(Cardyx::ModelBaseNoTpl* model);
};

// "{1,2}" for a set of ids.
std::string IdsText(const Cardyx::SettingIdSet& ids);

// The class objects of every model of this library, by model id (1 to 19).
std::vector<Cardyx::ModelClassObjBase*> AllModelClasses();

class TestModelHost final : public Cardyx::ModelHost {
 public:
  // Puts the class objects of this library's models on the model class-object list when the
  // module's registration has not done so.
  TestModelHost();
  ~TestModelHost();

  std::shared_ptr<Cardyx::ModelBaseNoTpl> GetModel(int modelId) override;
  void SetSettingsModified() override { ++modifiedCalls; }
  bool IsLoadingSettings() const override { return loading; }
  std::int32_t GetChannelCount() override { return channelCount; }
  bool IsChannelAvailable(std::int32_t channel, std::int32_t) override {
    return dependentChannels.count(channel) != 0;
  }

  ModelEventRecorder recorder;
  int modifiedCalls = 0;
  bool loading = false;
  std::int32_t channelCount = 8;
  std::set<std::int32_t> dependentChannels;

 private:
  std::map<int, std::shared_ptr<Cardyx::ModelBaseNoTpl>> models_;
};

// Sets a setting through the setter rule and fails the test when the model does not bind it.
template <Cardyx::SettingType T>
void Set(Cardyx::ModelBaseNoTpl& model, int id, const Cardyx::SettingMemberType<T>& value) {
  if (!Cardyx::SetSettingValue<T>(model, id, value)) throw std::logic_error("setting not bound");
}

// Fills the values a calibration model's apply check asks for (its two points, line, factor or
// parallel volume) with values its check accepts, as an edit (no commit), so that its applied
// flag, once set, stays set; nothing for another model.
inline void FillCalibrationValues(Cardyx::ModelBaseNoTpl& model) {
  using T = Cardyx::SettingType;
  const auto points = [&model](std::initializer_list<int> ids) {
    double value = 1.0;
    for (int id : ids) Set<T::kDouble>(model, id, value += 1.0);
  };
  switch (model.GetModelId()) {
    case 2: points({3, 4, 5, 6}); break;
    case 3: points({8, 9, 10, 11}); break;
    case 5: points({15, 16}); break;
    case 6: Set<T::kDouble>(model, 18, 1e-6); break;
    case 10: Set<T::kDouble>(model, 42, 1.25); break;
    case 11: points({50, 51, 52, 53}); break;
    case 14: points({65, 66, 68, 69}); break;  // mode 0: ESV below EDV, base and known
    case 15: points({77, 78, 79, 80}); break;
    case 16: points({83, 84, 85, 86}); break;
    case 19: points({89, 90}); break;
    default: break;
  }
}

// The bytes a model's settings or state record holds (without the stream header).
std::vector<std::uint8_t> SettingsRecord(const Cardyx::ModelBaseNoTpl& model);
std::vector<std::uint8_t> StateRecord(const Cardyx::ModelBaseNoTpl& model);
// Loads a record given as bytes (no stream header) at `version`.
bool LoadSettingsRecord(Cardyx::ModelBaseNoTpl& model, const std::vector<std::uint8_t>& bytes,
                        std::int32_t version);
bool LoadStateRecord(Cardyx::ModelBaseNoTpl& model, const std::vector<std::uint8_t>& bytes,
                     std::int32_t version);

}  // namespace document_test
