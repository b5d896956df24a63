// fuzz_model_records.cpp — the settings and state records of the document's setting models (the
// LoadSettings and LoadState of models 1 to 19, read from the document's settings streams).
//
// Input: one byte choosing the model (value mod 19, plus 1) and, in its top bit, the record
// (settings or state); one byte choosing the stream version (value mod 24); then the record.
// Checks beyond "no crash": a loader that refuses a record with counts (the cuvette and saline
// models) leaves the model's records as they were; a loaded record saved again and read back
// into a fresh model gives the same bytes.
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "document/calibration_models.h"
#include "document/cuvette_saline_models.h"
#include "document/step_models.h"
#include "document/twyn_models.h"
#include "document/view_models.h"
#include "document/workflow_setup.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/model_classes.h"
#include "testsuite/test_host.h"

namespace {

using Cardyx::ModelBaseNoTpl;

// A document of models over a stand-in host of its own, as the tests make one. The models are
// members after the host, so at exit they go (forgetting their observer service) while the host
// and its services still live; the host then goes and the service accessors forget it. Without a
// host of its own the first model loaded the framework library, whose start-up state is undone
// at exit before a function-local static made earlier: the models then forgot a freed service.
class FuzzModelHost final : public Cardyx::ModelHost {
 public:
  FuzzModelHost() {
    FuzzSupport::RegisterModelClasses();
  }
  std::shared_ptr<ModelBaseNoTpl> GetModel(int id) override {
    auto it = models_.find(id);
    if (it != models_.end()) return it->second;
    Cardyx::ModelClassObjBase* c = Cardyx::FindModelClassObject(id);
    if (c == nullptr) return nullptr;
    return models_[id] = c->CreateModel(*this);
  }
  void SetSettingsModified() override {}
  bool IsLoadingSettings() const override { return true; }
  std::int32_t GetChannelCount() override { return 8; }
  bool IsChannelAvailable(std::int32_t, std::int32_t) override { return false; }

 private:
  TestSuite::TestHost host_;
  std::map<int, std::shared_ptr<ModelBaseNoTpl>> models_;
};

FuzzModelHost& Host() {
  static FuzzModelHost host;
  return host;
}

std::string Record(const ModelBaseNoTpl& model, bool state) {
  std::stringbuf buffer;
  Qor::BinOStream out(&buffer);
  if (state)
    model.SaveState(out);
  else
    model.SaveSettings(out);
  return buffer.str();
}

bool Load(ModelBaseNoTpl& model, bool state, const std::string& bytes, std::int32_t version) {
  std::stringbuf buffer(bytes, std::ios::in | std::ios::binary);
  Qor::BinIStream in(&buffer, false, false);
  try {
    return state ? model.LoadState(in, version) : model.LoadSettings(in, version);
  } catch (const XQor&) {
    return false;  // a damaged string record
  }
}

void WriteSeeds(const FuzzSupport::SeedWriter& seeds) {
  for (int id = 1; id <= 19; ++id) {
    std::shared_ptr<ModelBaseNoTpl> model = Cardyx::CreateDetachedModel(id, Host());
    for (bool state : {false, true}) {
      const std::string head{static_cast<char>((id - 1) | (state ? 0x80 : 0)),
                             static_cast<char>(state ? 12 : 22)};
      seeds.Write(std::to_string(id) + (state ? "-state" : "-settings"),
                  head + Record(*model, state));
    }
  }
  // A saline state with two boluses, a selection and loop sets; a cuvette matrix.
  std::shared_ptr<ModelBaseNoTpl> saline = Cardyx::CreateDetachedModel(6, Host());
  Cardyx::BolusList boluses;
  Cardyx::ResizeBolusList(boluses, 2);
  boluses[0].indices = {1, 2};
  Cardyx::SetBolusListSetting(*saline, boluses);
  Cardyx::SetBolusSelectionSetting(*saline, {0, 1});
  seeds.Write("6-state-boluses", std::string{static_cast<char>(5 | 0x80), 12} + Record(*saline, true));
  std::shared_ptr<ModelBaseNoTpl> cuvette = Cardyx::CreateDetachedModel(5, Host());
  Cardyx::ValueMatrix readings;
  readings.SetCell(2, 3, 1.5);
  Cardyx::SetCuvetteConductanceMatrixSetting(*cuvette, readings);
  seeds.Write("5-state-matrix", std::string{static_cast<char>(4 | 0x80), 12} + Record(*cuvette, true));
}

}  // namespace

CARDYX_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const int id = data[0] % 0x80 % 19 + 1;
  const bool state = (data[0] & 0x80) != 0;
  const std::int32_t version = data[1] % 24;
  const std::string bytes(reinterpret_cast<const char*>(data) + 2, size - 2);

  std::shared_ptr<ModelBaseNoTpl> model = Cardyx::CreateDetachedModel(id, Host());
  FUZZ_CHECK(model != nullptr);
  const std::string settingsBefore = Record(*model, false);
  const std::string stateBefore = Record(*model, true);
  if (!Load(*model, state, bytes, version)) {
    if (id == 5 || (id == 6 && state)) {
      FUZZ_CHECK(Record(*model, false) == settingsBefore);
      FUZZ_CHECK(Record(*model, true) == stateBefore);
    }
    return 0;
  }
  // What loaded reads back the same at the current layout.
  const std::string saved = Record(*model, state);
  std::shared_ptr<ModelBaseNoTpl> fresh = Cardyx::CreateDetachedModel(id, Host());
  FUZZ_CHECK(Load(*fresh, state, saved, state ? 12 : 22));
  FUZZ_CHECK(Record(*fresh, state) == saved);
  return 0;
}
