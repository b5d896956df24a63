// The calibration models (2, 3, 5, 6, 10, 11, 14 to 19): which model binds which setting, their
// reactions to other models' changes, the two-channel relays, their records byte for byte,
// hostile records, and the model object's identity.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "document/calibration_models.h"
#include "document/cuvette_saline_models.h"
#include "document/setting_ids.h"
#include "document/step_helpers.h"
#include "document/tests/test_model_host.h"
#include "testsuite/test_host.h"

namespace {

using Cardyx::EmptyNumber;
using Cardyx::ModelBaseNoTpl;
using Cardyx::SettingType;
using document_test::LoadSettingsRecord;
using document_test::LoadStateRecord;
using document_test::Set;
using document_test::SettingsRecord;
using document_test::StateRecord;
using document_test::TestModelHost;
using Bytes = std::vector<std::uint8_t>;
using T = SettingType;

// Google Test builds a new fixture for each test, so models, recorded events and the loading flag
// start afresh. Within one test they persist, and loops over several cases must put back the state
// that an earlier case changed.
class CalibrationModelsTest : public ::testing::Test {
 protected:
  // The reference is to the host's own model of that id. Some tests call this for its effect
  // alone, so that a model exists and observes its sources before the change under test is made.
  ModelBaseNoTpl& Model(int id) { return *host.GetModel(id); }
  // Edits model 1 (one setting) and commits it.
  void CommitSetup(std::function<void(ModelBaseNoTpl&)> edit) {
    // ASSERT_TRUE leaves this helper alone and not the calling test, which is why the helper
    // returns void and why callers still check the result they are after.
    edit(Model(Cardyx::kModelSetup));
    ASSERT_TRUE(Model(Cardyx::kModelSetup).Commit());
  }
  // The pointer is dereferenced without a check, so the id must be a boolean setting that the
  // given model binds.
  bool Flag(int modelId, int id) { return *Model(modelId).GetBoolSetting(id); }
  // The events of the given model, as "34{7} 37".
  std::string EventsOf(int modelId) const {
    // Events keep the order in which they were recorded, and only number 34 carries an id list. An
    // empty result therefore means that the model raised nothing since the last Clear, which
    // several tests use to prove that a model did not react.
    std::string text;
    for (const auto& e : host.recorder.events) {
      if (e.modelId != modelId) continue;
      if (!text.empty()) text += ' ';
      text += std::to_string(e.number);
      if (e.number == 34) text += document_test::IdsText(e.ids);
    }
    return text;
  }

  TestSuite::TestHost testHost;  // first in, last out: the models go before the host
  TestModelHost host;
};

// ---- the model table ---------------------------------------------------------------------------

TEST_F(CalibrationModelsTest, EverySettingIdIsBoundOnceWithItsType) {
  // Model → {setting id, type code}, as the document's settings are laid out.
  const std::map<int, std::vector<std::pair<int, int>>> table = {
      {1, {{0, 0}, {1, 1}, {2, 1}, {27, 0}, {28, 0}, {29, 5}, {30, 3}, {31, 3}, {32, 0},
           {34, 2}, {35, 2}, {36, 2}, {39, 2}, {58, 0}, {59, 9}, {60, 9}, {72, 0}, {73, 0},
           {75, 0}, {76, 1}, {82, 1}, {92, 0}}},
      {2, {{3, 3}, {4, 3}, {5, 3}, {6, 3}, {7, 2}}},
      {3, {{8, 3}, {9, 3}, {10, 3}, {11, 3}, {12, 2}, {13, 4}}},
      {4, {{14, 2}}},
      {5, {{15, 3}, {16, 3}, {17, 2}, {33, 4}, {37, 6}, {38, 11}}},
      {6, {{18, 3}, {19, 2}, {40, 7}, {41, 10}}},
      {7, {{20, 0}}},
      {8, {{21, 2}, {22, 2}, {23, 0}, {24, 0}, {61, 10}, {74, 0}}},
      {9, {{25, 0}, {26, 2}}},
      {10, {{42, 3}, {43, 2}, {44, 0}, {45, 3}, {46, 3}, {47, 3}, {48, 3}}},
      {11, {{49, 4}, {50, 3}, {51, 3}, {52, 3}, {53, 3}, {54, 2}}},
      {12, {{55, 8}, {56, 2}, {57, 2}}},
      {13, {{62, 0}}},
      {14, {{63, 0}, {64, 4}, {65, 3}, {66, 3}, {67, 3}, {68, 3}, {69, 3}, {70, 3}, {71, 2}}},
      {15, {{77, 3}, {78, 3}, {79, 3}, {80, 3}, {81, 2}}},
      {16, {{83, 3}, {84, 3}, {85, 3}, {86, 3}, {87, 4}, {88, 2}}},
      {17, {{94, 0}}},
      {18, {{94, 0}}},
      {19, {{89, 3}, {90, 3}, {91, 2}, {93, 0}}},
  };
  // Reading a missing key through operator[] gives 0, so a setting that no model binds shows up as
  // a mismatch in the last loop instead of being passed over.
  std::map<int, int> bindings;  // setting id → how many models bind it
  int classObjects = 0;
  for (Cardyx::ModelClassObjBase* node = Cardyx::ModelClassObjectList(); node != nullptr;
       node = node->NextClassObject()) {
    // Each node must have a row in the table and be the one found for its id. With both checks
    // passed, a count of 19 also proves that no row of the table went without a class object.
    ++classObjects;
    const int id = node->ModelId();
    ASSERT_TRUE(table.count(id)) << "model " << id;
    EXPECT_EQ(Cardyx::FindModelClassObject(id), node) << "model " << id << " listed twice";
    std::shared_ptr<ModelBaseNoTpl> model = node->CreateModel(host);
    EXPECT_EQ(model->GetModelId(), id);
    // The bound ids are compared as a whole set in text form. The loop over the table finds
    // missing bindings and wrong types, but an extra binding that the table does not list would
    // show only in this comparison.
    std::string expectedIds, boundIds = document_test::IdsText(model->GetBoundSettingIds());
    Cardyx::SettingIdSet expected;
    for (const auto& [setting, type] : table.at(id)) {
      expected.Set(setting);
      ++bindings[setting];
      const Cardyx::SettingValue* binding = model->Binding(setting);
      // A fatal check is needed here, because the next step dereferences the binding to read its
      // type.
      ASSERT_NE(binding, nullptr) << "model " << id << " setting " << setting;
      EXPECT_EQ(static_cast<int>(Cardyx::TypeOf(*binding)), type)
          << "model " << id << " setting " << setting;
    }
    EXPECT_EQ(boundIds, document_test::IdsText(expected)) << "model " << id;
  }
  EXPECT_EQ(classObjects, 19);
  // Setting 94 is the exception to one binding per setting: models 17 and 18, the two relays, both
  // bind it. The loop covers the whole id range from 0, so gaps in the numbering are found too.
  for (int id = 0; id <= Cardyx::kLastSettingId; ++id)
    EXPECT_EQ(bindings[id], id == 94 ? 2 : 1) << "setting " << id;
}

// ---- reactions ---------------------------------------------------------------------------------

TEST_F(CalibrationModelsTest, ChangingThePressureChannelSwitchesThePressureCalibrationOff) {
  // The values are filled in before the flag is set, because Commit refuses an applied flag whose
  // values are missing.
  ModelBaseNoTpl& pressure = Model(Cardyx::kModelPressureCalib);
  document_test::FillCalibrationValues(pressure);
  Set<T::kBool>(pressure, 7, true);
  ASSERT_TRUE(pressure.Commit());
  host.recorder.Clear();
  CommitSetup([](ModelBaseNoTpl& s) { Set<T::kChannel>(s, Cardyx::kSettingPressureChannel, 0); });
  EXPECT_FALSE(Flag(2, 7));
  // The order shows that reactions are nested. The set-up raises 34, the pressure model switches
  // its flag off and commits in full (its own 34 and 37), and then the set-up raises its closing
  // 37.
  EXPECT_EQ(host.recorder.SummaryWithModels(), "1:34{1} 2:34{7} 2:37 1:37");
  // Another set-up change leaves the calibration alone.
  Set<T::kBool>(pressure, 7, true);
  // The flag has to be set and committed again, since the first change switched it off. Otherwise
  // the next check could not tell a calibration left alone from one already off.
  ASSERT_TRUE(pressure.Commit());
  CommitSetup([](ModelBaseNoTpl& s) { Set<T::kChannel>(s, Cardyx::kSettingVolumeChannel, 1); });
  EXPECT_TRUE(Flag(2, 7));
}

TEST_F(CalibrationModelsTest, ChangingTheVolumeChannelSwitchesEveryVolumeCalibrationOff) {
  // Set every applied flag, committing so that no later commit switches an earlier one off.
  const std::pair<int, int> applied[] = {{2, 7},   {3, 12},  {11, 54}, {5, 17}, {6, 19},
                                         {10, 43}, {14, 71}, {19, 91}, {15, 81}, {16, 88}};
  // The order of the rows matters. Alpha (10) reacts to commits of 3, 5, 6 and 11, and saline (6)
  // to those of 5 and 11, so the sources come first. Committing a source after its dependant would
  // clear a flag set earlier.
  for (const auto& [model, flag] : applied) {
    document_test::FillCalibrationValues(Model(model));
    Set<T::kBool>(Model(model), flag, true);
    ASSERT_TRUE(Model(model).Commit()) << model;
  }
  // All flags are checked again after the last commit, so that a flag lost on the way is reported
  // here and not mistaken for an effect of the channel change.
  for (const auto& [model, flag] : applied) ASSERT_TRUE(Flag(model, flag)) << model;
  host.recorder.Clear();
  const int modifiedBefore = host.modifiedCalls;
  CommitSetup([](ModelBaseNoTpl& s) { Set<T::kChannel>(s, Cardyx::kSettingVolumeChannel, 2); });
  for (const auto& [model, flag] : applied) {
    // Pressure, phase and magnitude do not depend on the volume channel, so their flags must
    // survive.
    const bool stays = model == 2 || model == 15 || model == 16;
    EXPECT_EQ(Flag(model, flag), stays) << "model " << model;
  }
  // The saline calibration goes off through the cuvette and volume models' commits.
  EXPECT_EQ(EventsOf(6), "34{19} 37");
  EXPECT_EQ(EventsOf(5), "34{17} 37");
  EXPECT_EQ(EventsOf(2), "");
  // One modified mark per commit: the set-up and the seven models switched off.
  EXPECT_EQ(host.modifiedCalls - modifiedBefore, 8);
}

TEST_F(CalibrationModelsTest, WorkflowModeMakesCuvetteAndSalineTellAllTheirIds) {
  Model(Cardyx::kModelSalineCalib);
  // Workflow mode goes from off to on in the small-mammal workflow, which has the alpha
  // calibration: the workflow in effect leaves it a part.
  CommitSetup([](ModelBaseNoTpl& s) {
    Set<T::kBool>(s, Cardyx::kSettingGuidedWorkflow, false);
    Set<T::kInt>(s, Cardyx::kSettingWorkflowKind, 1);
  });
  ModelBaseNoTpl& alpha = Model(Cardyx::kModelAlphaCalib);
  document_test::FillCalibrationValues(alpha);
  Set<T::kBool>(alpha, 43, true);
  ASSERT_TRUE(alpha.Commit());
  host.recorder.Clear();
  const int modifiedBefore = host.modifiedCalls;
  CommitSetup([](ModelBaseNoTpl& s) { Set<T::kBool>(s, Cardyx::kSettingGuidedWorkflow, true); });
  // The lists hold all the ids that each model binds, although none of the values changed. There
  // is no 37 after the 34, because no commit stands behind the announcement.
  EXPECT_EQ(EventsOf(5), "34{15,16,17,33,37,38}");
  EXPECT_EQ(EventsOf(6), "34{18,19,40,41}");
  // No commit anywhere but the set-up's: the relays change nothing, not even the alpha
  // calibration that observes both relaying models.
  EXPECT_EQ(host.modifiedCalls - modifiedBefore, 1);
  EXPECT_TRUE(Flag(10, 43));
  EXPECT_EQ(EventsOf(10), "");
}

TEST_F(CalibrationModelsTest, SetUpChangesSwitchSalineAndRhoOff) {
  struct Case {
    const char* name;
    int model, flag;
    std::function<void(ModelBaseNoTpl&)> edit;
    // True when the edit must switch the flag off, false when the calibration must stay on.
    bool off;
  };
  // The rows share one host, so set-up edits pile up and each row has to pick a value that differs
  // from the one left before it. Setting 0 goes 2, 5, 3, 4, setting 76 goes 5, 4, 3 and setting 82
  // goes 6, 7. Take care when reordering or adding rows.
  const Case cases[] = {
      {"workflow kind", 6, 19, [](ModelBaseNoTpl& s) { Set<T::kInt>(s, 0, 2); }, true},
      {"catheter", 19, 91, [](ModelBaseNoTpl& s) { Set<T::kInt>(s, 92, 3); }, true},
      {"phase channel", 19, 91, [](ModelBaseNoTpl& s) { Set<T::kChannel>(s, 76, 5); }, true},
      {"pressure channel", 19, 91, [](ModelBaseNoTpl& s) { Set<T::kChannel>(s, 1, 0); }, true},
      {"magnitude channel leaves rho", 19, 91,
       [](ModelBaseNoTpl& s) { Set<T::kChannel>(s, 82, 6); }, false},
      {"magnitude channel", 16, 88, [](ModelBaseNoTpl& s) { Set<T::kChannel>(s, 82, 7); }, true},
      {"phase channel leaves magnitude", 16, 88,
       [](ModelBaseNoTpl& s) { Set<T::kChannel>(s, 76, 4); }, false},
      {"phase channel", 15, 81, [](ModelBaseNoTpl& s) { Set<T::kChannel>(s, 76, 3); }, true},
      // A workflow that has the cuvette calibration leaves it on; one without switches it off.
      {"workflow kind leaves cuvette", 5, 17, [](ModelBaseNoTpl& s) { Set<T::kInt>(s, 0, 5); },
       false},
      {"workflow kind without cuvette", 5, 17, [](ModelBaseNoTpl& s) { Set<T::kInt>(s, 0, 3); },
       true},
      {"workflow kind without alpha", 10, 43, [](ModelBaseNoTpl& s) { Set<T::kInt>(s, 0, 4); },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelBaseNoTpl& model = Model(c.model);
    document_test::FillCalibrationValues(model);
    Set<T::kBool>(model, c.flag, true);
    // The result is not asserted. After a row that leaves its calibration on, such as the first
    // cuvette row, the next one sets a flag that is on already and may have nothing new to commit.
    // What counts is the flag, checked next.
    model.Commit();
    ASSERT_TRUE(Flag(c.model, c.flag));
    host.recorder.Clear();
    CommitSetup(c.edit);
    EXPECT_EQ(Flag(c.model, c.flag), !c.off);
    // The exact text also proves that the model commits once and changes no setting besides its
    // flag. A calibration that stays on must raise no event at all.
    EXPECT_EQ(EventsOf(c.model), c.off ? "34{" + std::to_string(c.flag) + "} 37" : "");
  }
}

TEST_F(CalibrationModelsTest, CommittedChangesOfItsSourcesSwitchAlphaOff) {
  // Each pair is a source model and one of its number settings. An ordinary value is edited rather
  // than the applied flag, so the test shows that a plain committed change is enough.
  const std::pair<int, int> sources[] = {{3, 8}, {5, 15}, {6, 18}, {11, 50}};
  ModelBaseNoTpl& alpha = Model(Cardyx::kModelAlphaCalib);
  double value = 1.0;
  for (const auto& [model, setting] : sources) {
    SCOPED_TRACE(model);
    document_test::FillCalibrationValues(alpha);
    Set<T::kBool>(alpha, 43, true);
    ASSERT_TRUE(alpha.Commit());
    // The value grows with each round, so the sources get 2, 3, 4 and 5.
    Set<T::kDouble>(Model(model), setting, value += 1.0);
    ASSERT_TRUE(Model(model).Commit());
    EXPECT_FALSE(Flag(10, 43));
  }
  // A locked flag would stay; nothing is locked, so an unrelated set-up change leaves alpha on.
  Set<T::kBool>(alpha, 43, true);
  ASSERT_TRUE(alpha.Commit());
  CommitSetup([](ModelBaseNoTpl& s) { Set<T::kChannel>(s, Cardyx::kSettingPressureChannel, 4); });
  EXPECT_TRUE(Flag(10, 43));
}

TEST_F(CalibrationModelsTest, WhileLoadingNoModelReacts) {
  ModelBaseNoTpl& volume = Model(Cardyx::kModelVolumeCalib);
  document_test::FillCalibrationValues(volume);
  Set<T::kBool>(volume, 54, true);
  ASSERT_TRUE(volume.Commit());
  // The flag goes up after the calibration is committed, so only the channel change happens under
  // loading. The same kind of change without it switches setting 54 off in the volume channel test
  // above.
  host.loading = true;
  CommitSetup([](ModelBaseNoTpl& s) { Set<T::kChannel>(s, Cardyx::kSettingVolumeChannel, 3); });
  EXPECT_TRUE(Flag(11, 54));
}

// ---- two-channel relays ------------------------------------------------------------------------

TEST_F(CalibrationModelsTest, TwoChannelModelsRelayTheMemberSettingChangedLast) {
  // Both relays are created before the recorder is cleared, so they already observe their sources
  // when the pressure value changes.
  Model(Cardyx::kModelTwynAdmittance);
  Model(Cardyx::kModelTwynConductance);
  // The recorder keeps the value of this setting with each event, in watched. It has to be sampled
  // at that moment, because the relays hold the relayed id only while they report it.
  host.recorder.watchedId = Cardyx::kSettingLastChanged;
  host.recorder.Clear();
  ModelBaseNoTpl& pressure = Model(Cardyx::kModelPressureCalib);
  Set<T::kDouble>(pressure, 3, 1.5);
  ASSERT_TRUE(pressure.Commit());
  // The relays run inside the pressure model's 34, model 17 before model 18, and each completes
  // its own 34 and 37 before the pressure model raises its 37.
  EXPECT_EQ(host.recorder.SummaryWithModels(), "2:34{3} 17:34{94} 17:37 18:34{94} 18:37 2:37");
  for (const auto& e : host.recorder.events) {
    if (e.number == 34 && e.modelId != 2) {
      EXPECT_EQ(e.watched, 3);
    }
  }
  // At rest, setting 94 holds its own id. Being back at 94 after the commit means that a later
  // relay of setting 3 is again a change and can be reported.
  EXPECT_EQ(*Model(17).GetIntSetting(94), 94);
  EXPECT_EQ(*Model(18).GetIntSetting(94), 94);

  // A report holding 4 and 3 relays 3 first.
  host.recorder.Clear();
  // Setting 4 is edited before 3 on purpose: the relay follows the ascending order of the ids in
  // the report, not the order of the edits.
  Set<T::kDouble>(pressure, 4, 10.0);
  Set<T::kDouble>(pressure, 3, 2.5);
  ASSERT_TRUE(pressure.Commit());
  std::vector<std::int32_t> relayed;
  for (const auto& e : host.recorder.events)
    if (e.number == 34 && e.modelId == 17) relayed.push_back(e.watched);
  // One commit with two changed ids gives two relayed events, since setting 94 can carry one id at
  // a time.
  EXPECT_EQ(relayed, (std::vector<std::int32_t>{3, 4}));
  EXPECT_EQ(*Model(17).GetIntSetting(94), 94);

  // A magnitude setting is relayed by the admittance model only.
  host.recorder.Clear();
  Set<T::kDouble>(Model(Cardyx::kModelMagnitudeCalib), 84, 0.5);
  ASSERT_TRUE(Model(Cardyx::kModelMagnitudeCalib).Commit());
  EXPECT_EQ(EventsOf(17), "34{94} 37");
  EXPECT_EQ(EventsOf(18), "");
}

// ---- records -----------------------------------------------------------------------------------

Bytes Le(double v) {
  // The bytes are copied as they lie in memory, which is little-endian on Windows. The literal's
  // type picks the overload and with it the width: Le(0) gives four bytes and Le(0.0) gives eight,
  // so a missing decimal point changes the expected record.
  Bytes b(8);
  std::memcpy(b.data(), &v, 8);
  return b;
}
Bytes Le(std::int32_t v) {
  Bytes b(4);
  std::memcpy(b.data(), &v, 4);
  return b;
}
// A part may also be a braced byte list, such as {0x00} for a flag, and the parts are joined in
// order with no padding between them.
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}
// A stream string record of a short ASCII text.
Bytes StringRecord(const char* text) {
  // The length counts the closing zero and is written twice, the second time negated. For "S" it
  // is 2, so the record is the marker, 2 and -2, followed by four bytes of text: 16 bytes in all.
  const std::int32_t n = static_cast<std::int32_t>(std::strlen(text)) + 1;
  Bytes b = Cat({Le(static_cast<std::int32_t>(0x80000001u)), Le(n), Le(-n)});
  // The loop has no condition of its own. It stops after writing a character that is zero, so that
  // the terminator ends up in the record as well.
  for (const char* p = text;; ++p) {
    b.push_back(static_cast<std::uint8_t>(*p));
    b.push_back(0);
    if (*p == 0) break;
  }
  return b;
}
// These are the eight bytes that a record holds for EmptyNumber. They are spelled out so that the
// tests compare the stored bit pattern and not a number.
const Bytes kEmpty = {0x00, 0x00, 0x00, 0x00, 0x00, 0x70, 0xF8, 0x7F};

TEST_F(CalibrationModelsTest, DefaultRecordsByteForByte) {
  EXPECT_EQ(SettingsRecord(Model(2)), Cat({kEmpty, kEmpty, kEmpty, kEmpty, {0x00}}));
  EXPECT_EQ(SettingsRecord(Model(15)), Cat({kEmpty, kEmpty, kEmpty, kEmpty, {0x00}}));
  // The four-byte integer, setting 93 with a default of -1, comes before the applied flag although
  // its id is higher than 91. The size is 8 + 8 + 4 + 1 = 21 bytes, so records do not simply
  // follow the id order.
  EXPECT_EQ(SettingsRecord(Model(19)),
            Cat({kEmpty, kEmpty, {0xFF, 0xFF, 0xFF, 0xFF}, {0x00}}));
  EXPECT_EQ(SettingsRecord(Model(19)).size(), 21u);
  EXPECT_EQ(SettingsRecord(Model(3)),
            Cat({kEmpty, kEmpty, kEmpty, kEmpty, {0x00}, Le(7), StringRecord("S")}));
  // The volume model writes its flag first, whereas the conductance model above writes it after
  // the four numbers. The position belongs to each model's layout and cannot be shared between
  // them.
  EXPECT_EQ(SettingsRecord(Model(11)),
            Cat({{0x00}, kEmpty, kEmpty, kEmpty, kEmpty, Le(7), StringRecord("L")}));
  EXPECT_EQ(SettingsRecord(Model(10)),
            Cat({kEmpty, {0x00}, Le(2), kEmpty, kEmpty, kEmpty, kEmpty}));
  EXPECT_EQ(SettingsRecord(Model(6)), Cat({kEmpty, {0x00, 0x00}}));
  // The last four bytes are the count of known volumes, zero for an empty list. The matrix has no
  // place here; it goes into the state record.
  EXPECT_EQ(SettingsRecord(Model(5)),
            Cat({kEmpty, kEmpty, {0x00}, Le(6), StringRecord("L"), Le(0)}));
  EXPECT_EQ(SettingsRecord(Model(14)),
            Cat({Le(0), {0x00}, kEmpty, kEmpty, kEmpty, kEmpty, Le(7), StringRecord("L")}));
  // The relays store nothing, as setting 94 means something only while an event is raised. They
  // must still accept an empty record.
  for (int id : {17, 18}) {
    EXPECT_TRUE(SettingsRecord(Model(id)).empty());
    EXPECT_TRUE(StateRecord(Model(id)).empty());
    EXPECT_TRUE(LoadSettingsRecord(Model(id), {}, 22));
  }
  // Models 5 and 6 are left out because they do write state: the conductance matrix, and the bolus
  // list with its selection.
  for (int id : {2, 3, 10, 11, 14, 15, 16, 19}) EXPECT_TRUE(StateRecord(Model(id)).empty());
}

TEST_F(CalibrationModelsTest, PressureAndAlphaRecordsRoundTrip) {
  // Setting 4 is a true zero, which must come back as 0.0 and not as an empty value. The flag byte
  // is 2 to show how a non-zero byte other than 1 is read.
  const Bytes pressure = Cat({Le(0.85), Le(0.0), Le(1.8), Le(100.0), {0x02}});
  ModelBaseNoTpl& p = Model(2);
  ASSERT_TRUE(LoadSettingsRecord(p, pressure, 22));
  EXPECT_EQ(*p.GetDoubleSetting(3), 0.85);
  EXPECT_EQ(*p.GetDoubleSetting(4), 0.0);
  EXPECT_EQ(*p.GetDoubleSetting(5), 1.8);
  EXPECT_EQ(*p.GetDoubleSetting(6), 100.0);
  EXPECT_TRUE(*p.GetBoolSetting(7));  // non-zero reads true, written back as 1
  EXPECT_EQ(SettingsRecord(p), Cat({Le(0.85), Le(0.0), Le(1.8), Le(100.0), {0x01}}));
  // Dropping the last byte takes away the flag alone. A record that ends early is refused even
  // though all four numbers are there.
  EXPECT_FALSE(LoadSettingsRecord(p, Bytes(pressure.begin(), pressure.end() - 1), 22));

  const Bytes alpha = Cat({Le(1.25), {0x01}, Le(1), Le(4.0), Le(5.0), Le(6.0), Le(7.5)});
  ASSERT_TRUE(LoadSettingsRecord(Model(10), alpha, 3));
  EXPECT_EQ(*Model(10).GetIntSetting(44), 1);
  EXPECT_EQ(*Model(10).GetDoubleSetting(48), 7.5);
  EXPECT_EQ(SettingsRecord(Model(10)), alpha);
}

TEST_F(CalibrationModelsTest, MagnitudeUnitTravelsAsPrefixCodeAndText) {
  ModelBaseNoTpl& magnitude = Model(Cardyx::kModelMagnitudeCalib);
  Set<T::kUnit>(magnitude, 87, Cardyx::UnitSetting(u"S", u'\u00B5'));
  const Bytes record = SettingsRecord(magnitude);
  // The micro sign is stored as code 6 and the text holds the bare unit "S". The milli prefix of
  // the default units is code 7 in the same place.
  EXPECT_EQ(record, Cat({kEmpty, kEmpty, kEmpty, kEmpty, {0x00}, Le(6), StringRecord("S")}));
  // A second object of the same model starts from its defaults, so the prefix and text read below
  // can only have come from the record. Loading into the edited model would prove nothing.
  std::shared_ptr<ModelBaseNoTpl> fresh = Cardyx::CreateDetachedModel(16, host);
  ASSERT_TRUE(LoadSettingsRecord(*fresh, record, 22));
  EXPECT_EQ(fresh->GetUnitSetting(87)->Prefix(), u'\u00B5');
  EXPECT_EQ(fresh->GetUnitSetting(87)->Unit(), u"S");
}

TEST_F(CalibrationModelsTest, KnownVolumeRecordCarriesTheValuesOfItsMode) {
  ModelBaseNoTpl& known = Model(Cardyx::kModelKnownVolumeCalib);
  // These two values are set beforehand as markers. If loading a mode-1 record touched settings 66
  // or 69, the 77 or 88 would be gone.
  Set<T::kDouble>(known, 66, 77.0);
  Set<T::kDouble>(known, 69, 88.0);
  // After the mode and the flag come settings 65, 67, 68 and 70, then the unit. The mode decides
  // which numbers follow, so it has to be read before them.
  const Bytes mode1 =
      Cat({Le(1), {0x01}, Le(10.0), Le(4.0), Le(12.0), Le(5.0), Le(7), StringRecord("L")});
  ASSERT_TRUE(LoadSettingsRecord(known, mode1, 22));
  EXPECT_EQ(*known.GetIntSetting(63), 1);
  EXPECT_TRUE(*known.GetBoolSetting(71));
  EXPECT_EQ(*known.GetDoubleSetting(65), 10.0);
  EXPECT_EQ(*known.GetDoubleSetting(67), 4.0);
  EXPECT_EQ(*known.GetDoubleSetting(68), 12.0);
  EXPECT_EQ(*known.GetDoubleSetting(70), 5.0);
  EXPECT_EQ(*known.GetDoubleSetting(66), 77.0);  // not in a mode-1 record
  EXPECT_EQ(*known.GetDoubleSetting(69), 88.0);
  EXPECT_EQ(SettingsRecord(known), mode1);
  // Another mode: no doubles at all.
  const Bytes mode9 = Cat({Le(9), {0x00}, Le(7), StringRecord("L")});
  ASSERT_TRUE(LoadSettingsRecord(known, mode9, 22));
  EXPECT_EQ(SettingsRecord(known), mode9);
  // Loading a mode without numbers leaves the earlier ones in place: the 10.0 from the mode-1
  // record is still there.
  EXPECT_EQ(*known.GetDoubleSetting(65), 10.0);
}

TEST_F(CalibrationModelsTest, CuvetteRecordsRoundTrip) {
  ModelBaseNoTpl& cuvette = Model(Cardyx::kModelCuvetteCalib);
  Cardyx::ValueMatrix readings;
  // The farthest cell is set first, so the matrix grows to two rows and three columns at once.
  // Cells that are not set later stay empty.
  readings.SetCell(1, 2, 6.0);
  readings.SetCell(0, 0, 1.0);
  readings.SetCell(1, 0, 4.0);
  ASSERT_EQ(readings.rows, 2);
  ASSERT_EQ(readings.columns, 3);
  Cardyx::SetCuvetteConductanceMatrixSetting(cuvette, readings);
  Cardyx::SetCuvetteKnownVolumesSetting(cuvette, {1e-5, 2e-5});
  const Bytes state = StateRecord(cuvette);
  // Rows and columns come first, then the cells row by row: 1, empty, empty, then 4, empty, 6. Six
  // cells of eight bytes after two four-byte counts make the 56 bytes checked next.
  EXPECT_EQ(state, Cat({Le(2), Le(3), Le(1.0), kEmpty, kEmpty, Le(4.0), kEmpty, Le(6.0)}));
  EXPECT_EQ(state.size(), 8u + 48u);
  std::shared_ptr<ModelBaseNoTpl> fresh = Cardyx::CreateDetachedModel(5, host);
  ASSERT_TRUE(LoadStateRecord(*fresh, state, 12));
  // Three of the cells are empty, so the comparison has to treat two empty cells as equal.
  EXPECT_TRUE(Cardyx::SettingEqual(*fresh->GetMatrixSetting(38), readings));
  const Bytes settings = SettingsRecord(cuvette);
  EXPECT_EQ(settings, Cat({kEmpty, kEmpty, {0x00}, Le(6), StringRecord("L"), Le(2), Le(1e-5),
                           Le(2e-5)}));
  ASSERT_TRUE(LoadSettingsRecord(*fresh, settings, 22));
  EXPECT_EQ(*fresh->GetDoubleVectorSetting(37), (Cardyx::DoubleVector{1e-5, 2e-5}));
  // A matrix shorter than its shape writes EmptyNumber for the missing cells.
  Cardyx::ValueMatrix ragged;
  ragged.rows = 1;
  ragged.columns = 2;
  ragged.values = {3.0};
  Cardyx::SetCuvetteConductanceMatrixSetting(cuvette, ragged);
  EXPECT_EQ(StateRecord(cuvette), Cat({Le(1), Le(2), Le(3.0), kEmpty}));
}

// Saline state records of versions 10, 11 and 12 loaded into fresh models. Each entry is laid out
// by hand: Vp, then the start's block and sample offset, then the end's block and sample offset.
TEST_F(CalibrationModelsTest, SalineStateRecordsOfEachVersion) {
  // The leading 2 is the number of entries. Each entry takes 24 bytes, one double and four
  // integers.
  const Bytes entries = Cat({Le(2), Le(1.5), Le(1), Le(2), Le(3), Le(4), Le(2.5), Le(5), Le(6),
                             Le(7), Le(8)});
  const Bytes selection = Cat({Le(1), Le(1)});
  // The loop sets have no count of entries of their own: there is one set per entry, in list
  // order. Here the first has two members, 3 and 4, and the second has none. This part is what
  // version 12 adds to version 11.
  const Bytes loops = Cat({Le(2), Le(3), Le(4), Le(0)});
  const Bytes v12 = Cat({entries, selection, loops});
  const Bytes v11 = Cat({entries, selection});
  // The version 10 layout has one double and two integers per entry. Its entries are read but not
  // taken over, so the load succeeds with an empty list, while a record one byte short is still
  // refused.
  const Bytes v10 = Cat({Le(1), Le(1.5), Le(7), Le(9)});

  std::shared_ptr<ModelBaseNoTpl> m12 = Cardyx::CreateDetachedModel(6, host);
  ASSERT_TRUE(LoadStateRecord(*m12, v12, 12));
  const Cardyx::BolusList& list = *m12->GetBolusListSetting(40);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].value, 1.5);
  // Entries hold a start {offset a, block b} and an end {offset c, block d}.
  EXPECT_EQ(list[0].b, 1);
  EXPECT_EQ(list[0].a, 2);
  EXPECT_EQ(list[0].d, 3);
  EXPECT_EQ(list[0].c, 4);
  EXPECT_EQ(list[1].value, 2.5);
  EXPECT_EQ(list[1].b, 5);
  EXPECT_EQ(list[1].a, 6);
  EXPECT_EQ(list[1].d, 7);
  EXPECT_EQ(list[1].c, 8);
  EXPECT_EQ(list[0].indices, (std::set<std::int32_t>{3, 4}));
  EXPECT_TRUE(list[1].indices.empty());
  EXPECT_EQ(*m12->GetIndexSetSetting(41), (Cardyx::IndexSet{1}));
  EXPECT_EQ(StateRecord(*m12), v12);

  std::shared_ptr<ModelBaseNoTpl> m11 = Cardyx::CreateDetachedModel(6, host);
  ASSERT_TRUE(LoadStateRecord(*m11, v11, 11));
  ASSERT_EQ(m11->GetBolusListSetting(40)->size(), 2u);
  EXPECT_EQ((*m11->GetBolusListSetting(40))[1].value, 2.5);
  EXPECT_TRUE((*m11->GetBolusListSetting(40))[0].indices.empty());
  EXPECT_EQ(*m11->GetIndexSetSetting(41), (Cardyx::IndexSet{1}));
  // Version 11 keeps the loop sets of entries already in the list.
  ASSERT_TRUE(LoadStateRecord(*m12, v11, 11));
  EXPECT_EQ((*m12->GetBolusListSetting(40))[0].indices, (std::set<std::int32_t>{3, 4}));

  std::shared_ptr<ModelBaseNoTpl> m10 = Cardyx::CreateDetachedModel(6, host);
  ASSERT_TRUE(LoadStateRecord(*m10, v10, 10));
  EXPECT_TRUE(m10->GetBolusListSetting(40)->empty());
  EXPECT_FALSE(LoadStateRecord(*m10, Bytes(v10.begin(), v10.end() - 1), 10));

  // Growing the list gives fresh entries without a position.
  Cardyx::BolusList grown;
  Cardyx::ResizeBolusList(grown, 1);
  EXPECT_EQ(grown[0].value, 0.0);
  EXPECT_EQ(grown[0].a, 0x7FFFFFFF);
  EXPECT_EQ(grown[0].d, 0x7FFFFFFF);
  Cardyx::DoubleVector volumes{1.0};
  // The value already there is kept and the new places are filled with 0.0, not with EmptyNumber.
  Cardyx::ResizeDoubleVector(volumes, 3);
  EXPECT_EQ(volumes, (Cardyx::DoubleVector{1.0, 0.0, 0.0}));
}

TEST_F(CalibrationModelsTest, HostileCountsAreRefusedWithTheModelUnchanged) {
  ModelBaseNoTpl& cuvette = Model(Cardyx::kModelCuvetteCalib);
  Cardyx::ValueMatrix readings;
  // Both models get contents of their own first. A load that cleared or partly filled a model
  // before it refused the record would otherwise look the same as one that left it alone.
  readings.SetCell(0, 0, 1.0);
  Cardyx::SetCuvetteConductanceMatrixSetting(cuvette, readings);
  Cardyx::SetCuvetteKnownVolumesSetting(cuvette, {1.0});
  ModelBaseNoTpl& saline = Model(Cardyx::kModelSalineCalib);
  Cardyx::BolusList boluses;
  Cardyx::ResizeBolusList(boluses, 1);
  Cardyx::SetBolusListSetting(saline, boluses);
  const Bytes cuvetteState = StateRecord(cuvette);
  const Bytes cuvetteSettings = SettingsRecord(cuvette);
  const Bytes salineState = StateRecord(saline);

  const Bytes entry = Cat({Le(1.5), Le(1), Le(2), Le(3), Le(4)});
  struct Case {
    const char* name;
    ModelBaseNoTpl* model;
    // True loads the bytes as a state record, false as a settings record.
    bool state;
    Bytes bytes;
  };
  // The first row asks for 2^60 cells, a product that wraps to 0 in 32 bits and so would pass a
  // check made after multiplying. The rows for known volumes start with good numbers and a set
  // flag, so a loader that stored values while reading would leave 1.0 and 2.0 behind. Selection
  // 100 needs 400 bytes where four remain.
  const Case cases[] = {
      {"cuvette 2^30 x 2^30 cells", &cuvette, true,
       Cat({Le(0x40000000), Le(0x40000000), Le(1.0)})},
      {"cuvette negative rows", &cuvette, true, Cat({Le(-1), Le(2), Le(1.0), Le(2.0)})},
      {"cuvette negative columns", &cuvette, true, Cat({Le(2), Le(-3)})},
      {"cuvette more cells than bytes", &cuvette, true, Cat({Le(2), Le(2), Le(1.0)})},
      {"cuvette known volumes 2^31 - 1", &cuvette, false,
       Cat({Le(1.0), Le(2.0), {0x01}, Le(6), StringRecord("L"), Le(0x7FFFFFFF), Le(1.0)})},
      {"cuvette known volumes negative", &cuvette, false,
       Cat({Le(1.0), Le(2.0), {0x01}, Le(6), StringRecord("L"), Le(-1)})},
      {"saline 2^31 - 1 boluses", &saline, true, Cat({Le(0x7FFFFFFF), entry})},
      {"saline negative boluses", &saline, true, Cat({Le(-5), entry})},
      {"saline negative selection", &saline, true, Cat({Le(1), entry, Le(-1)})},
      {"saline selection beyond the bytes", &saline, true, Cat({Le(1), entry, Le(100), Le(0)})},
      {"saline negative loop count", &saline, true, Cat({Le(1), entry, Le(0), Le(-2)})},
      {"saline old layout 2^31 - 1 entries", &saline, true, Cat({Le(0x7FFFFFFF), Le(1.0)})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The layout version is chosen by the words "old layout" in the row's name, so renaming that
    // row changes what it tests.
    const bool version10 = std::string(c.name).find("old layout") != std::string::npos;
    const bool loaded = c.state ? LoadStateRecord(*c.model, c.bytes, version10 ? 10 : 12)
                                : LoadSettingsRecord(*c.model, c.bytes, 22);
    EXPECT_FALSE(loaded);
    // All three records are compared after each row, whichever model was loaded, so a change
    // cannot slip through to a later row or to the other model.
    EXPECT_EQ(StateRecord(cuvette), cuvetteState);
    EXPECT_EQ(SettingsRecord(cuvette), cuvetteSettings);
    EXPECT_EQ(StateRecord(saline), salineState);
  }
}

// ---- identity ----------------------------------------------------------------------------------

LONG gCountInDestructor = 0;

// The probe observes the set-up model, which gives it an attachment to lose, and notes its
// reference count while it is being destroyed. The count goes to a global because the object is
// gone by the time the test reads it.
class ProbeModel final : public Cardyx::ModelBase<19> {
 public:
  explicit ProbeModel(Cardyx::ModelHost& host) : ModelBase(host) {
    ObserveModel(Host().GetModel(Cardyx::kModelSetup));
  }
  ~ProbeModel() override { gCountInDestructor = RefCount(); }
};

TEST_F(CalibrationModelsTest, TheLastReleaseDestroysTheModelAndItLeavesTheObserverService) {
  // The set-up model is created before the count is taken. If the probe's constructor created it,
  // the attachments that stay with it would spoil the comparison at the end.
  Model(Cardyx::kModelSetup);
  const size_t attachmentsBefore = testHost->AttachmentCount();
  std::shared_ptr<ModelBaseNoTpl> model = Cardyx::MakeSharedModel(new ProbeModel(host));
  EXPECT_GT(testHost->AttachmentCount(), attachmentsBefore);
  EXPECT_EQ(model->RefCount(), 1);
  void* face = nullptr;
  // As COM requires, QueryInterface adds a reference for the caller. The shared pointer and the
  // observer face now hold one each, hence 2.
  ASSERT_EQ(model->QueryInterface(IID_IObserver, &face), S_OK);
  EXPECT_EQ(model->RefCount(), 2);
  model.reset();  // the observer face still holds the model
  // Still zero, so the destructor has not run: dropping the shared pointer gives up one reference
  // and does not delete the model outright.
  EXPECT_EQ(gCountInDestructor, 0);
  static_cast<IObserver*>(face)->Release();
  EXPECT_EQ(gCountInDestructor, ModelBaseNoTpl::kDestroyingCount);
  // Read as a LONG this is -1073741823. So far from zero, a paired AddRef and Release during
  // destruction cannot bring the count down to zero and start a second deletion.
  EXPECT_EQ(static_cast<std::uint32_t>(gCountInDestructor), 0xC0000001u);
  EXPECT_EQ(testHost->AttachmentCount(), attachmentsBefore);

  // A calibration model made by its class object leaves the service the same way.
  std::shared_ptr<ModelBaseNoTpl> alpha = Cardyx::AlphaCalibModelClass().CreateModel(host);
  EXPECT_GT(testHost->AttachmentCount(), attachmentsBefore);
  alpha.reset();
  // Alpha's construction created models 3, 5, 6 and 11 in the host, which stay.
  size_t hostModelsAttachments = testHost->AttachmentCount();
  std::shared_ptr<ModelBaseNoTpl> again = Cardyx::AlphaCalibModelClass().CreateModel(host);
  again.reset();
  EXPECT_EQ(testHost->AttachmentCount(), hostModelsAttachments);
}

TEST_F(CalibrationModelsTest, ConductanceUnitChoicesAndTypedSetters) {
  std::vector<Cardyx::UnitSetting> choices{Cardyx::UnitSetting(u"V", 0)};
  Cardyx::GetConductanceUnitChoices(choices);  // clears the list first
  ASSERT_EQ(choices.size(), 2u);
  EXPECT_EQ(choices[0], Cardyx::UnitSetting(u"S", u'm'));
  EXPECT_EQ(choices[1], Cardyx::UnitSetting(u"RVU", 0));
  // The default conductance unit is the first choice, mS, which matches the code 7 and the text
  // "S" in the default record.
  EXPECT_EQ(*Model(3).GetUnitSetting(13), choices[0]);

  struct Setter {
    int model, id;
    bool (*set)(ModelBaseNoTpl&, double);
  };
  for (const Setter& s : {Setter{2, 3, &Cardyx::SetPressureBase1Setting},
                          Setter{2, 5, &Cardyx::SetPressureBase2Setting},
                          Setter{3, 8, &Cardyx::SetConductanceBase1Setting},
                          Setter{3, 10, &Cardyx::SetConductanceBase2Setting},
                          Setter{15, 77, &Cardyx::SetPhaseBase1Setting},
                          Setter{15, 79, &Cardyx::SetPhaseBase2Setting}}) {
    SCOPED_TRACE(s.id);
    const double value = s.id * 0.5;  // the two base values of a model differ
    EXPECT_TRUE(s.set(Model(s.model), value));
    EXPECT_EQ(*Model(s.model).GetDoubleSetting(s.id), value);
    // Committing first clears the snapshot, so that one found below could only come from the next
    // call.
    EXPECT_TRUE(Model(s.model).Commit());
    // The setter still returns true although it edits nothing. For setting 3, 1.5 + 1e-15 is a
    // different double from 1.5, which tests the tolerance. At 38.5, for setting 77, the sum
    // rounds back to 38.5, so that row tests an equal value.
    EXPECT_TRUE(s.set(Model(s.model), value + 1e-15));  // nearly equal: no edit
    EXPECT_FALSE(Model(s.model).HasSnapshot());
  }
  struct Flagger {
    int model, id;
    bool (*set)(ModelBaseNoTpl&, bool);
  };
  for (const Flagger& f : {Flagger{2, 7, &Cardyx::SetPressureAppliedSetting},
                           Flagger{3, 12, &Cardyx::SetConductanceAppliedSetting},
                           Flagger{15, 81, &Cardyx::SetPhaseAppliedSetting}}) {
    // The setters accept the flag although not all values are filled in. The refusal comes at
    // Commit, which is not called here.
    EXPECT_TRUE(f.set(Model(f.model), true));
    EXPECT_TRUE(*Model(f.model).GetBoolSetting(f.id));
  }
  EXPECT_FALSE(Cardyx::GetRhoCalibrationApplied(Model(19)));
  document_test::FillCalibrationValues(Model(19));
  Set<T::kBool>(Model(19), 91, true);
  EXPECT_TRUE(Cardyx::GetRhoCalibrationApplied(Model(19)));
  EXPECT_FALSE(Cardyx::GetRhoCalibrationApplied(Model(2)));  // not bound there
}

}  // namespace

namespace {

// ---- an applied flag without the values it needs -------------------------------------------------

// Every calibration model with an applied flag, the value its apply check asks for first and the
// words it says when a value is missing.
struct AppliedFlagCase {
  int model, flag, value;
  const char16_t* missing;
};
// Row 14 names setting 69, which a mode-1 record leaves out. The model is in its default mode 0
// here, so a change of that default would call for another setting in this row.
const AppliedFlagCase kAppliedFlags[] = {
    {2, 7, 6, u"Fill in all the pressure calibration boxes before applying."},
    {3, 12, 11, u"Fill in all the conductance calibration boxes before applying."},
    {5, 17, 16, u"Fill in all the cuvette calibration boxes before applying."},
    {6, 19, 18, u"Enter a value for parallel conductance before applying."},
    {10, 43, 42, u"Fill in all the alpha calibration boxes before applying."},
    {11, 54, 53, u"Fill in all the volume calibration boxes before applying."},
    {14, 71, 69, u"Fill in all the volume calibration boxes before applying."},
    {15, 81, 80, u"Fill in all the phase calibration boxes before applying."},
    {16, 88, 86, u"Fill in all the magnitude calibration boxes before applying."},
    {19, 91, 90, u"Fill in all the Rho calibration boxes before applying."},
};

// No commit leaves a calibration marked applied without its values, whichever way it got there:
// the flag set before the values (the commit changes nothing at all), or a value cleared while
// applied (the flag goes off in the same commit, events 34 and 37). A model restored so (a
// document's record) says why. The earlier step of a workflow alone switches nothing off.
TEST_F(CalibrationModelsTest, NoCommitLeavesACalibrationAppliedWithoutItsValues) {
  for (const AppliedFlagCase& c : kAppliedFlags) {
    SCOPED_TRACE("model " + std::to_string(c.model));
    // Each row gets a host and models of its own, so all values start empty and nothing left by an
    // earlier row can react. The host is declared first so that the models are destroyed before
    // it.
    TestSuite::TestHost ownHost;
    TestModelHost models;
    ModelBaseNoTpl& m = *models.GetModel(c.model);
    EXPECT_EQ(m.AppliedSettingId(), c.flag);
    models.recorder.Clear();
    Set<T::kBool>(m, c.flag, true);
    // The refused commit also takes the edit back: the flag reads false again and no event is
    // raised.
    EXPECT_FALSE(m.Commit());
    EXPECT_FALSE(*m.GetBoolSetting(c.flag));
    EXPECT_EQ(models.recorder.Summary(), "");

    document_test::FillCalibrationValues(m);
    // The flag must be set again, since the refused commit dropped it.
    Set<T::kBool>(m, c.flag, true);
    ASSERT_TRUE(m.Commit());
    ASSERT_TRUE(*m.GetBoolSetting(c.flag));
    EXPECT_FALSE(m.AppliedWithoutValues().failed);
    models.recorder.Clear();
    Set<T::kDouble>(m, c.value, EmptyNumber());
    // Here the commit succeeds. Clearing a value is a valid edit and is kept, and the flag gives
    // way to it.
    ASSERT_TRUE(m.Commit());
    EXPECT_FALSE(*m.GetBoolSetting(c.flag));
    // Ids are listed in ascending order, whichever was edited first; model 14 gives {69,71}. Both
    // sit in one 34, so observers do not see the cleared value and the flag change as separate
    // reports.
    std::string ids = "{" + std::to_string(std::min(c.value, c.flag)) + "," +
                      std::to_string(std::max(c.value, c.flag)) + "}";
    EXPECT_EQ(models.recorder.Summary(), "34" + ids + " 37");

    // Restored applied without the value: said, and the next commit switches it off.
    *m.GetBoolSetting(c.flag) = true;
    const Cardyx::ModelStatus held = m.AppliedWithoutValues();
    EXPECT_TRUE(held.failed);
    EXPECT_EQ(std::u16string(held.message.View()), c.missing);
    EXPECT_EQ(std::u16string(held.caption.View()), u"Can't Apply Calibration");
  }
}

TEST_F(CalibrationModelsTest, AnIncompleteEarlierStepAloneSwitchesNoCalibrationOff) {
  // Workflow mode on with no workflow chosen: the set-up step reports itself incomplete, and the
  // pressure calibration's apply check says so, but its values are all there.
  ModelBaseNoTpl& pressure = Model(Cardyx::kModelPressureCalib);
  document_test::FillCalibrationValues(pressure);
  Set<T::kBool>(pressure, 7, true);
  // This commit succeeds because it depends on the values alone. The full apply status below fails
  // at the same time on account of the set-up step, so the two checks must be kept apart.
  ASSERT_TRUE(pressure.Commit());
  EXPECT_TRUE(pressure.GetApplyStatus().failed);
  EXPECT_TRUE(Flag(2, 7));
  EXPECT_FALSE(pressure.GetApplyValuesStatus().failed);
}

}  // namespace
