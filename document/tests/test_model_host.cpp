// test_model_host.cpp — the in-memory document and the event recorder of the model tests.
#include "document/tests/test_model_host.h"

#include <sstream>

#include "document/calibration_models.h"
#include "document/cuvette_saline_models.h"
#include "document/step_models.h"
#include "document/twyn_models.h"
#include "document/view_models.h"
#include "document/workflow_setup.h"

namespace document_test {

using Cardyx::ModelBaseNoTpl;

EventTableEntry ModelEventRecorder::kivEventTable[] = {
    EventTableHeader(),
    OnObserverEvent<ModelEventRecorder, const Cardyx::ModelChangedPayload*>(
        &Cardyx::ModelChangedEventIdPointer, &ModelEventRecorder::OnChanged),
    OnObserverEvent<ModelEventRecorder, const Cardyx::ModelCheckFailedPayload*>(
        &Cardyx::ModelCheckFailedEventIdPointer, &ModelEventRecorder::OnCheckFailed),
    OnObserverEvent<ModelEventRecorder, ModelBaseNoTpl*>(&Cardyx::ModelAppliedEventIdPointer,
                                                         &ModelEventRecorder::OnApplied),
    OnObserverEvent<ModelEventRecorder, ModelBaseNoTpl*>(&Cardyx::ModelDisabledEventIdPointer,
                                                         &ModelEventRecorder::OnDisabled),
    EventTableEnd()};

HRESULT ModelEventRecorder::QueryInterface(REFIID iid, void** out) {
  if (out != nullptr && iid == IID_IUnknown) {
    *out = static_cast<IObserver*>(this);
    return S_OK;
  }
  return QueryHandlerInterface(iid, out);
}

void ModelEventRecorder::OnChanged(const Cardyx::ModelChangedPayload* p) {
  const std::int32_t* watched = watchedId >= 0 ? p->model->GetIntSetting(watchedId) : nullptr;
  RecordedEvent e{34, p->model->GetModelId(), p->changed, u"", u"", watched ? *watched : 0};
  if (p->refused != nullptr) {
    e.refused = true;
    e.caption = std::u16string(p->refused->caption.View());
    e.message = std::u16string(p->refused->message.View());
  }
  events.push_back(e);
}
void ModelEventRecorder::OnCheckFailed(const Cardyx::ModelCheckFailedPayload* p) {
  events.push_back({35,
                    p->model->GetModelId(),
                    {},
                    std::u16string(p->caption.View()),
                    std::u16string(p->message.View())});
}
void ModelEventRecorder::OnApplied(ModelBaseNoTpl* m) {
  events.push_back({36, m->GetModelId(), {}, u"", u""});
}
void ModelEventRecorder::OnDisabled(ModelBaseNoTpl* m) {
  events.push_back({37, m->GetModelId(), {}, u"", u""});
}

std::string IdsText(const Cardyx::SettingIdSet& ids) {
  std::string text = "{";
  for (int id = 0; id <= Cardyx::kLastSettingId; ++id)
    if (ids.Test(id)) (text += text.size() > 1 ? "," : "") += std::to_string(id);
  return text + "}";
}

namespace {
std::string Summarise(const std::vector<RecordedEvent>& events, bool withModels) {
  std::string text;
  for (const RecordedEvent& e : events) {
    if (!text.empty()) text += ' ';
    if (withModels) text += std::to_string(e.modelId) + ":";
    text += std::to_string(e.number);
    if (e.number == 34) text += (e.refused ? "!" : "") + IdsText(e.ids);
  }
  return text;
}
}  // namespace

std::string ModelEventRecorder::Summary() const { return Summarise(events, false); }
std::string ModelEventRecorder::SummaryWithModels() const { return Summarise(events, true); }

std::vector<Cardyx::ModelClassObjBase*> AllModelClasses() {
  using namespace Cardyx;
  return {&WorkflowSetupModelClass(),      &PressureCalibModelClass(),
          &ConductanceCalibModelClass(),   &SamplingStepModelClass(),
          &CuvetteCalibModelClass(),       &SalineCalibModelClass(),
          &AnalysisStepModelClass(),       &LoopViewModelClass(),
          &WorkflowViewModelClass(),       &AlphaCalibModelClass(),
          &VolumeCalibModelClass(),        &HemoTableModelClass(),
          &TauModelClass(),                &KnownVolumeCalibModelClass(),
          &PhaseCalibModelClass(),         &MagnitudeCalibModelClass(),
          &TwynAdmittanceCalibModelClass(), &TwynConductanceCalibModelClass(),
          &RhoCalibrationModelClass()};
}

TestModelHost::TestModelHost() {
  for (Cardyx::ModelClassObjBase* classObject : AllModelClasses())
    if (Cardyx::FindModelClassObject(classObject->ModelId()) == nullptr)
      Cardyx::PushModelClassObject(classObject);
}

TestModelHost::~TestModelHost() = default;

std::shared_ptr<ModelBaseNoTpl> TestModelHost::GetModel(int modelId) {
  auto it = models_.find(modelId);
  if (it != models_.end()) return it->second;
  Cardyx::ModelClassObjBase* classObject = Cardyx::FindModelClassObject(modelId);
  if (classObject == nullptr) return nullptr;
  std::shared_ptr<ModelBaseNoTpl> model = classObject->CreateModel(*this);
  models_[modelId] = model;
  recorder.Observe(*model);
  return model;
}

namespace {
std::vector<std::uint8_t> BufferBytes(const std::stringbuf& buffer) {
  const std::string s = buffer.str();
  return {s.begin() + 4, s.end()};  // without the stream header
}
std::stringbuf BufferOf(const std::vector<std::uint8_t>& bytes) {
  return std::stringbuf(std::string(bytes.begin(), bytes.end()));
}
}  // namespace

std::vector<std::uint8_t> SettingsRecord(const ModelBaseNoTpl& model) {
  std::stringbuf buffer;
  Qor::BinOStream out(&buffer);
  out.WriteHeader();
  model.SaveSettings(out);
  return BufferBytes(buffer);
}

std::vector<std::uint8_t> StateRecord(const ModelBaseNoTpl& model) {
  std::stringbuf buffer;
  Qor::BinOStream out(&buffer);
  out.WriteHeader();
  model.SaveState(out);
  return BufferBytes(buffer);
}

bool LoadSettingsRecord(ModelBaseNoTpl& model, const std::vector<std::uint8_t>& bytes,
                        std::int32_t version) {
  std::stringbuf buffer = BufferOf(bytes);
  Qor::BinIStream in(&buffer, false, false);
  return model.LoadSettings(in, version);
}

bool LoadStateRecord(ModelBaseNoTpl& model, const std::vector<std::uint8_t>& bytes,
                     std::int32_t version) {
  std::stringbuf buffer = BufferOf(bytes);
  Qor::BinIStream in(&buffer, false, false);
  return model.LoadState(in, version);
}

}  // namespace document_test
