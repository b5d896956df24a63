// The readers of the old settings (kind 0, versions 1 to 16) and state (kind 1, versions 1 to 9)
// layouts, from synthetic streams written field by field, through the settings objects' Load.
#include "document/legacy_settings.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "document/tests/settings_stream_fixture.h"
#include "foundation/special_numbers.h"
#include "foundation/xqor.h"

// The file's own namespace: its helpers and using-directives stay out of the other test files
// compiled with it in one unity batch.
namespace legacy_settings_test {

namespace {

using namespace Cardyx;
using namespace document_test;

constexpr DataPosition kUnset{0x7FFFFFFF, 0x7FFFFFFF};

// The old kind-0 layout; Build writes the fields the version has.
struct LegacySettings {
  struct Line {
    std::int32_t channel, applied;
    double slope, intercept;
  };
  std::int32_t version = 16;
  std::int32_t pressure = 0, volume = 1;
  double peak = 5.0, period = 0.2;
  std::int32_t exists = 1;
  std::int32_t startBlock = 0, startOffset = 10, endBlock = 1, endOffset = 100;
  std::int32_t markers = 1, online = 0, region = 0;
  std::int32_t espvrShown = 1, edpvrShown = 0, espvrType = 1, edpvrType = 2;
  std::array<std::int32_t, 23> columns = Filled<23>(1);
  std::array<std::int32_t, 4> columns23 = Filled<4>(1);
  std::int32_t selected = 2;
  std::array<std::int32_t, 4> columns27 = Filled<4>(1);
  std::array<std::int32_t, 2> columns31 = Filled<2>(1);
  std::int32_t tableFormat = 1;
  std::vector<std::u16string> volumes = {u"Known volume (uL)", u"150", u"", u"x"};
  std::int32_t endMark = 123456;
  std::int32_t detection = 1;
  std::int32_t salineApplied = 1;
  double vp = 12.5;
  std::int32_t option57 = 1, cuvetteApplied = 0;
  std::u16string qrs = u"ECG 2";
  std::int32_t periodUnit = 7;
  std::vector<Line> lines = {{3, 0, 9.0, 9.0}, {1, 1, 2.0, 3.0}};

  template <std::size_t N>
  static std::array<std::int32_t, N> Filled(std::int32_t v) {
    std::array<std::int32_t, N> a{};
    a.fill(v);
    return a;
  }
  Bytes Build() const {
    const std::int32_t v = version;
    StreamBuilder s;
    s.I({v, pressure, volume}).D(peak).D(period);
    s.I({exists, startBlock, startOffset, endBlock, endOffset, markers, online, region});
    if (v >= 2) s.I({espvrShown, edpvrShown, espvrType, edpvrType});
    for (std::int32_t c : columns) s.I(c);
    if (v >= 3) {
      for (std::int32_t c : columns23) s.I(c);
      s.I(selected);
    }
    if (v >= 7)
      for (std::int32_t c : columns27) s.I(c);
    if (v >= 20)
      for (std::int32_t c : columns31) s.I(c);
    if (v >= 4) {
      s.I({tableFormat, static_cast<std::int32_t>(volumes.size())});
      for (const auto& text : volumes) s.S(text);
      s.I(0).S(u"ignored").I({0, 0, 0});
      if (v >= 5) s.I(0);
      s.I(endMark);
    }
    if (v >= 6) s.I({detection, 0});
    if (v >= 8) s.I(salineApplied).D(vp);
    if (v >= 9) s.I({option57, cuvetteApplied});
    if (v >= 10) s.S(qrs);
    if (v >= 12) s.I(periodUnit);
    if (v >= 14) {
      s.I(static_cast<std::int32_t>(lines.size()));
      for (const Line& l : lines) s.I({l.channel, l.applied}).D(l.slope).D(l.intercept);
    }
    s.I(v);
    return s.Get();
  }
};

// The old kind-1 layout.
struct LegacyState {
  std::int32_t version = 9;
  std::vector<std::int32_t> flags = {1, 0, 2, 1};
  bool ownHeader = false;
  std::int32_t n = 0, m = 0;  // with ownHeader
  std::int32_t tableFormat = 1;
  std::int32_t columns = 3;
  std::vector<std::vector<std::u16string>> rows = {{u"1", u"150", u"0.5"}, {u"2", u"", u"x"}};
  double slope = 0.0, intercept = 2.0;
  std::int32_t start[2] = {1, 20}, end[2] = {1, 80};  // block, offset
  Bytes volumeRecord = Words({1, 0, 1}), pressureRecord = Words({1, 0, 1});
  std::int32_t endMark = 123456;

  Bytes Build() const {
    const std::int32_t v = version;
    StreamBuilder s;
    const auto count = static_cast<std::int32_t>(flags.size());
    s.I({v, 0, ownHeader ? n : count, ownHeader ? m : -count});
    for (std::int32_t f : flags) s.I(f);
    if (v == 1) return s.Get();
    s.I({tableFormat, static_cast<std::int32_t>(rows.size())});
    if (v >= 3) s.I(columns);
    for (const auto& row : rows)
      for (const auto& cell : row) s.S(cell);
    s.D(slope).D(intercept);
    if (v >= 4) s.D(0.0).D(0.0);
    if (v >= 5) s.I({0, 0, 0, 0});
    if (v >= 7) s.I({start[0], start[1], end[0], end[1]});
    if (v >= 8) s.Raw(volumeRecord);
    if (v >= 10) s.Raw(pressureRecord);
    s.I(endMark);
    return s.Get();
  }
};

class LegacySettingsTest : public SettingsStreamTest {
 protected:
  void SetUp() override {
    SettingsStreamTest::SetUp();
    doc_ = &NewDocument();
    for (int id = 1; id <= 19; ++id) doc_->GetModel(id);
  }
  CardyxDocument& Doc() { return *doc_; }
  ModelBaseNoTpl& SetupModel() { return *doc_->GetWorkflowSetupModel(); }
  ModelBaseNoTpl& M(int id) { return *doc_->GetModel(id); }
  HRESULT LoadSettings(const LegacySettings& s) { return Load(*doc_, 0, s.Build()); }
  HRESULT LoadState(const LegacyState& s) { return Load(*doc_, 1, s.Build()); }
  IntSet Columns() { return *M(kModelHemoTable).GetIntSetSetting(kSettingTableColumns); }

  CardyxDocument* doc_ = nullptr;
};

TEST_F(LegacySettingsTest, OnlineSelectionRegionsOfVersionsTwelveAndEleven) {
  LegacySettings s;
  s.version = 12;
  s.online = 1;
  s.region = 0;
  ASSERT_EQ(LoadSettings(s), S_OK);
  EXPECT_EQ(*SetupModel().GetIntSetting(kSettingAnalysisRegion), 0);
  EXPECT_EQ(*SetupModel().GetDataPositionSetting(kSettingRegionStart), (DataPosition{10, 0}));
  EXPECT_EQ(*SetupModel().GetDataPositionSetting(kSettingRegionEnd), kUnset);
  EXPECT_TRUE(*SetupModel().GetBoolSetting(kSettingOnlineMode));
  EXPECT_TRUE(*SetupModel().GetBoolSetting(kSettingAnalysisExists));
  EXPECT_FALSE(*SetupModel().GetBoolSetting(kSettingGuidedWorkflow));

  s.version = 11;
  ASSERT_EQ(LoadSettings(s), S_OK);
  EXPECT_EQ(*SetupModel().GetIntSetting(kSettingAnalysisRegion), 1);
  EXPECT_EQ(*SetupModel().GetDataPositionSetting(kSettingRegionStart), (DataPosition{0, 0}));
  EXPECT_EQ(*SetupModel().GetDataPositionSetting(kSettingRegionEnd), (DataPosition{0, 0}));
  EXPECT_FALSE(*SetupModel().GetBoolSetting(kSettingOnlineMode));
  EXPECT_FALSE(*SetupModel().GetBoolSetting(kSettingAnalysisExists));
}

TEST_F(LegacySettingsTest, DetectionSourceAndRelationTypes) {
  LegacySettings s;
  s.version = 6;
  s.detection = 1;
  ASSERT_EQ(LoadSettings(s), S_OK);
  EXPECT_EQ(*SetupModel().GetIntSetting(kSettingDetectionSource), 0);
  s.version = 10;
  ASSERT_EQ(LoadSettings(s), S_OK);
  EXPECT_EQ(*SetupModel().GetIntSetting(kSettingDetectionSource), 1);
  EXPECT_EQ(*SetupModel().GetStringSetting(kSettingQrsSource), Qor::String(u"ECG 2"));
  s.detection = 5;  // not a source: pressure
  ASSERT_EQ(LoadSettings(s), S_OK);
  EXPECT_EQ(*SetupModel().GetIntSetting(kSettingDetectionSource), 0);

  ModelBaseNoTpl& view = M(kModelLoopView);
  *view.GetIntSetting(kSettingEdpvrType) = kEdpvrExponential;
  *view.GetIntSetting(kSettingEspvrType) = kEspvrTangent;
  s.edpvrType = 1;  // an old type with no counterpart: left as it is
  s.espvrType = 7;
  ASSERT_EQ(LoadSettings(s), S_OK);
  EXPECT_EQ(*view.GetIntSetting(kSettingEdpvrType), kEdpvrExponential);
  EXPECT_EQ(*view.GetIntSetting(kSettingEspvrType), kEspvrTangent);
  *view.GetIntSetting(kSettingEdpvrType) = kEdpvrLinear;
  s.edpvrType = 2;
  s.espvrType = 1;
  ASSERT_EQ(LoadSettings(s), S_OK);
  EXPECT_EQ(*view.GetIntSetting(kSettingEdpvrType), kEdpvrExponential);
  EXPECT_EQ(*view.GetIntSetting(kSettingEspvrType), kEspvrQuadratic);
  EXPECT_TRUE(*view.GetBoolSetting(kSettingEspvrShown));
  EXPECT_FALSE(*view.GetBoolSetting(kSettingEdpvrShown));
}

TEST_F(LegacySettingsTest, ColumnFlagsOfVersionsFiveAndSeven) {
  // Numbers above 31 are no old column: they stay as they are.
  *M(kModelHemoTable).GetIntSetSetting(kSettingTableColumns) = {1, 2, 40};
  LegacySettings s;
  s.version = 5;
  s.columns.fill(0);
  s.columns23.fill(0);
  ASSERT_EQ(LoadSettings(s), S_OK);
  EXPECT_EQ(Columns(), (IntSet{0, 22, 23, 24, 25, 40}));
  s.version = 7;
  s.columns27.fill(0);
  ASSERT_EQ(LoadSettings(s), S_OK);
  EXPECT_EQ(Columns(), (IntSet{0, 40}));
  // Old bytes 21 and 22 belong to no column; 23 to 26 are PVA, PE, CE and Tau (26 to 29).
  s.columns[20] = 1;
  s.columns[21] = 1;
  s.columns[22] = 1;
  s.columns23 = {1, 0, 0, 1};
  ASSERT_EQ(LoadSettings(s), S_OK);
  EXPECT_EQ(Columns(), (IntSet{0, 21, 26, 29, 40}));
  // ESPVR and Piso are hidden below version 20.
  s.columns.fill(1);
  s.columns23.fill(1);
  s.columns27.fill(1);
  s.version = 16;
  ASSERT_EQ(LoadSettings(s), S_OK);
  IntSet all;
  for (int i = 0; i <= 29; ++i) all.insert(i);
  all.insert(40);
  EXPECT_EQ(Columns(), all);
  EXPECT_EQ(*SetupModel().GetIntSetting(kSettingSelectedLoop), 2);
}

TEST_F(LegacySettingsTest, ParamTypeFlags) {
  LegacyColumnFlags flags;
  for (std::size_t i = 0; i < flags.bytes.size(); ++i) flags.bytes[i] = (i % 2 == 0) ? 1 : 0;
  // Number → byte: 1→0, 21→20, 22→27, 25→30, 26→23, 29→26, 30→31, 31→32.
  EXPECT_TRUE(GetParamTypeFlag(flags, 1));
  EXPECT_FALSE(GetParamTypeFlag(flags, 2));
  EXPECT_TRUE(GetParamTypeFlag(flags, 21));
  EXPECT_FALSE(GetParamTypeFlag(flags, 22));
  EXPECT_TRUE(GetParamTypeFlag(flags, 25));
  EXPECT_FALSE(GetParamTypeFlag(flags, 26));
  EXPECT_TRUE(GetParamTypeFlag(flags, 29));
  EXPECT_FALSE(GetParamTypeFlag(flags, 30));
  EXPECT_TRUE(GetParamTypeFlag(flags, 31));
  LegacyColumnFlags none;
  EXPECT_TRUE(GetParamTypeFlag(none, 0));
  EXPECT_TRUE(GetParamTypeFlag(none, 32));
  EXPECT_TRUE(GetParamTypeFlag(none, -1));
}

TEST_F(LegacySettingsTest, KnownVolumesCuvetteLinesAndTheOtherFields) {
  LegacySettings s;
  ASSERT_EQ(LoadSettings(s), S_OK);
  ModelBaseNoTpl& cuvette = M(kModelCuvetteCalib);
  const DoubleVector& volumes = *cuvette.GetDoubleVectorSetting(kSettingCuvetteKnownVolumes);
  ASSERT_EQ(volumes.size(), 3u);
  EXPECT_DOUBLE_EQ(volumes[0], 0.00015);  // microlitres to litres
  EXPECT_TRUE(IsEmptyNumberBits(volumes[1]));
  EXPECT_TRUE(IsEmptyNumberBits(volumes[2]));
  // The volume channel's (1) line: microlitres to litres, and its flag.
  EXPECT_TRUE(*cuvette.GetBoolSetting(kSettingCuvetteApplied));
  EXPECT_DOUBLE_EQ(*cuvette.GetDoubleSetting(kSettingCuvetteSlope), 2e-6);
  EXPECT_DOUBLE_EQ(*cuvette.GetDoubleSetting(kSettingCuvetteIntercept), 3e-6);
  EXPECT_TRUE(*M(kModelSalineCalib).GetBoolSetting(kSettingSalineApplied));
  EXPECT_EQ(*M(kModelSalineCalib).GetDoubleSetting(kSettingParallelVolume), 12.5);
  EXPECT_TRUE(*M(kModelHemoTable).GetBoolSetting(kSettingTableOption57));
  EXPECT_EQ(*SetupModel().GetIntSetting(kSettingPeriodUnit), 7);
  EXPECT_EQ(*SetupModel().GetChannelSetting(kSettingVolumeChannel), 1);
  EXPECT_EQ(*SetupModel().GetDoubleSetting(kSettingMinPeakHeight), 5.0);
  // Committed, with the internal channels registered for the load only.
  for (int id :
       {kModelSetup, kModelLoopView, kModelHemoTable, kModelCuvetteCalib, kModelSalineCalib})
    EXPECT_FALSE(M(id).HasSnapshot()) << id;
  EXPECT_FALSE(Doc().InternalChannelsRegistered());

  // No strings, or only the header: no known volumes.
  s.volumes = {u"Known volume (uL)"};
  ASSERT_EQ(LoadSettings(s), S_OK);
  EXPECT_TRUE(cuvette.GetDoubleVectorSetting(kSettingCuvetteKnownVolumes)->empty());
  *cuvette.GetDoubleVectorSetting(kSettingCuvetteKnownVolumes) = {1.0};
  s.volumes.clear();
  ASSERT_EQ(LoadSettings(s), S_OK);
  EXPECT_TRUE(cuvette.GetDoubleVectorSetting(kSettingCuvetteKnownVolumes)->empty());
}

TEST_F(LegacySettingsTest, KnownVolumesOfAStateStreamAreTakenAsTheyAre) {
  LegacyState s;
  s.version = 3;
  ASSERT_EQ(LoadState(s), S_OK);
  ModelBaseNoTpl& cuvette = M(kModelCuvetteCalib);
  const DoubleVector& volumes = *cuvette.GetDoubleVectorSetting(kSettingCuvetteKnownVolumes);
  ASSERT_GE(volumes.size(), 2u);
  EXPECT_EQ(volumes[0], 150.0);
  EXPECT_TRUE(IsEmptyNumberBits(volumes[1]));
  const ValueMatrix& readings = *cuvette.GetMatrixSetting(kSettingCuvetteReadings);
  EXPECT_EQ(readings.Cell(0, 0), 0.5);
  EXPECT_TRUE(IsEmptyNumberBits(readings.Cell(0, 1)));
  // Version 2: three strings per row, the last one decides.
  s.version = 2;
  s.rows = {{u"7", u"8", u"9"}, {u"1", u"2", u""}};
  ASSERT_EQ(LoadState(s), S_OK);
  const ValueMatrix& two = *cuvette.GetMatrixSetting(kSettingCuvetteReadings);
  EXPECT_EQ(two.Cell(0, 0), 9.0);
  EXPECT_TRUE(IsEmptyNumberBits(two.Cell(0, 1)));
}

TEST_F(LegacySettingsTest, ExcludedLoopFlagsAndTheirHeader) {
  LegacyState s;
  s.version = 1;
  ASSERT_EQ(LoadState(s), S_OK);
  ModelBaseNoTpl& view = M(kModelLoopView);
  EXPECT_EQ(*view.GetIndexSetSetting(kSettingExcludedLoops), (IndexSet{0, 3}));
  EXPECT_FALSE(view.HasSnapshot());  // committed

  const Fingerprint before = FingerprintOf(Doc());
  s.ownHeader = true;
  for (auto [n, m] :
       {std::pair{3, -2}, std::pair{-1, 1}, std::pair{1000000, -1000000}, std::pair{4, 0}}) {
    s.n = n;
    s.m = m;
    EXPECT_EQ(LoadState(s), QOR_E_INCONSISTENTRECORD) << n << "," << m;
  }
  EXPECT_TRUE(FingerprintOf(Doc()) == before);
}

TEST_F(LegacySettingsTest, OldCuvetteLineOfAStateStream) {
  LegacyState s;
  s.version = 5;
  s.slope = 0.0;
  s.intercept = 2.0;
  ASSERT_EQ(LoadState(s), S_OK);
  ModelBaseNoTpl& cuvette = M(kModelCuvetteCalib);
  EXPECT_EQ(*cuvette.GetDoubleSetting(kSettingCuvetteSlope), 1.0);
  EXPECT_EQ(*cuvette.GetDoubleSetting(kSettingCuvetteIntercept), 2.0);
  EXPECT_FALSE(cuvette.HasSnapshot());
  // From version 6 on the pair is skipped.
  s.version = 6;
  s.slope = 4.0;
  ASSERT_EQ(LoadState(s), S_OK);
  EXPECT_EQ(*cuvette.GetDoubleSetting(kSettingCuvetteSlope), 1.0);
}

TEST_F(LegacySettingsTest, RefusedLayoutsChangeNothing) {
  UseChannels(Doc());
  *SetupModel().GetDoubleSetting(kSettingMinPeriod) = 0.33;
  *M(kModelLoopView).GetIndexSetSetting(kSettingExcludedLoops) = {5};
  const Fingerprint before = FingerprintOf(Doc());

  LegacySettings badMark;
  badMark.endMark = 123455;
  EXPECT_EQ(LoadSettings(badMark), E_FAIL);
  LegacySettings newerTable;
  newerTable.tableFormat = 2;
  EXPECT_EQ(LoadSettings(newerTable), QOR_E_NEWERVERSION);
  LegacySettings tooManyLines;
  tooManyLines.lines.resize(1);
  Bytes lines = tooManyLines.Build();
  // The line count (after the period unit) claims a million lines.
  const Bytes one = Words({1});
  const std::size_t at = lines.size() - 4 - 24 - 4;
  ASSERT_TRUE(std::equal(one.begin(), one.end(), lines.begin() + static_cast<std::ptrdiff_t>(at)));
  const Bytes million = Words({1000000});
  std::copy(million.begin(), million.end(), lines.begin() + static_cast<std::ptrdiff_t>(at));
  EXPECT_EQ(Load(Doc(), 0, lines), QOR_E_INCONSISTENTRECORD);
  LegacySettings two;
  two.version = 2;
  Bytes cut = two.Build();
  cut.resize(cut.size() - 2);  // a kind-0 version-2 stream cut short
  EXPECT_EQ(Load(Doc(), 0, cut), QOR_E_INCONSISTENTRECORD);
  EXPECT_TRUE(FingerprintOf(Doc()) == before);

  LegacyState stateMark;
  stateMark.endMark = 0;
  EXPECT_EQ(LoadState(stateMark), E_FAIL);
  LegacyState stateTable;
  stateTable.tableFormat = 3;
  EXPECT_EQ(LoadState(stateTable), QOR_E_NEWERVERSION);
  LegacyState stateRows;
  stateRows.ownHeader = true;
  stateRows.flags.clear();
  stateRows.rows.clear();
  Bytes rows = stateRows.Build();
  // rows := 2^30 with 3 columns: the bytes cannot hold them.
  const std::size_t rowsAt = 4 + 16 + 4;
  const Bytes big = Words({1 << 30});
  std::copy(big.begin(), big.end(), rows.begin() + static_cast<std::ptrdiff_t>(rowsAt));
  EXPECT_EQ(Load(Doc(), 1, rows), QOR_E_INCONSISTENTRECORD);
  LegacyState badRecord;
  badRecord.volumeRecord = Words({2, 0, 2});
  EXPECT_EQ(LoadState(badRecord), QOR_E_NEWERVERSION);
  LegacyState cutState;
  Bytes cutBytes = cutState.Build();
  cutBytes.resize(cutBytes.size() - 5);
  EXPECT_EQ(Load(Doc(), 1, cutBytes), QOR_E_INCONSISTENTRECORD);
  EXPECT_TRUE(FingerprintOf(Doc()) == before);

  // Bytes after a layout's last field, in every version of either kind (with and without an end
  // mark): a damaged stream, nothing changed. The same layouts whole load.
  for (std::int32_t v = 1; v <= 16; ++v) {
    SCOPED_TRACE("settings version " + std::to_string(v));
    LegacySettings settings;
    settings.version = v;
    for (const Bytes& tail : {Bytes{0}, Words({v}), Words({123456, 0})}) {
      Bytes bytes = settings.Build();
      bytes.insert(bytes.end(), tail.begin(), tail.end());
      EXPECT_EQ(Load(Doc(), 0, bytes), QOR_E_INCONSISTENTRECORD);
      EXPECT_TRUE(FingerprintOf(Doc()) == before);
    }
  }
  for (std::int32_t v = 1; v <= 9; ++v) {
    SCOPED_TRACE("state version " + std::to_string(v));
    LegacyState state;
    state.version = v;
    for (const Bytes& tail : {Bytes{0}, Words({123456})}) {
      Bytes bytes = state.Build();
      bytes.insert(bytes.end(), tail.begin(), tail.end());
      EXPECT_EQ(Load(Doc(), 1, bytes), QOR_E_INCONSISTENTRECORD);
      EXPECT_TRUE(FingerprintOf(Doc()) == before);
    }
  }
  for (std::int32_t v = 1; v <= 16; ++v) {
    LegacySettings settings;
    settings.version = v;
    EXPECT_EQ(LoadSettings(settings), S_OK) << "settings version " << v;
  }
  for (std::int32_t v = 1; v <= 9; ++v) {
    LegacyState state;
    state.version = v;
    EXPECT_EQ(LoadState(state), S_OK) << "state version " << v;
  }
}

TEST_F(LegacySettingsTest, APeakHeightBeforeVersionThirteenIsStoredInBaseUnits) {
  UseChannels(Doc());
  // The pressure channel shows 10 + 20 x V in block 0, where a fresh document's analysis lies.
  ComPtr<IHostUnitsConversion> conversion;
  UnitsInputDescription input;
  ASSERT_NE(GetConversionService(), nullptr);
  GetConversionService()->CreateTwoPointConversion(0, &input, u"V", u"0V", u"1V", u"10", u"30",
                                                   u"mmHg", 1, 0, 0,
                                                   conversion.ReleaseAndGetAddressOf());
  ASSERT_TRUE(data_->SetBlockConversion(kPressure, 0, conversion.Get()));
  LegacySettings s;
  s.version = 12;
  s.peak = 50.0;
  ASSERT_EQ(LoadSettings(s), S_OK);
  EXPECT_NEAR(*SetupModel().GetDoubleSetting(kSettingMinPeakHeight), (50.0 - 10.0) / 20.0, 1e-12);
  s.version = 13;
  ASSERT_EQ(LoadSettings(s), S_OK);
  EXPECT_EQ(*SetupModel().GetDoubleSetting(kSettingMinPeakHeight), 50.0);
}

TEST_F(LegacySettingsTest, APeakHeightBeforeVersionThirteenIsReadInThePressureChannelsOwnUnit) {
  // A pressure channel recorded in millivolts, 0 mV showing 0 mmHg and 1000 mV 100 mmHg: the old
  // stream's 20 mmHg is 200 mV, the unit the detector reads the channel in.
  HostDoc::DataDocument& doc = data_->Document();
  const int millivolts = doc.AddChannel(u"Pressure mV", u"mV");
  for (int block = 0; block < 2; ++block)
    doc.SetSamples(block, millivolts, std::vector<float>(100, 100.0f));
  ComPtr<IHostUnitsConversion> conversion;
  UnitsInputDescription input;
  input.prefixCode = 7;  // milli
  ASSERT_NE(GetConversionService(), nullptr);
  ASSERT_EQ(GetConversionService()->CreateTwoPointConversion(
                0, &input, u"V", u"0mV", u"1000mV", u"0", u"100", u"mmHg", 1, 0, 0,
                conversion.ReleaseAndGetAddressOf()),
            S_OK);
  ASSERT_TRUE(data_->SetBlockConversion(millivolts, 0, conversion.Get()));
  LegacySettings s;
  s.version = 12;
  s.pressure = millivolts;
  s.peak = 20.0;
  ASSERT_EQ(LoadSettings(s), S_OK);
  EXPECT_NEAR(*SetupModel().GetDoubleSetting(kSettingMinPeakHeight), 200.0, 1e-9);
}

TEST_F(LegacySettingsTest, VersionSixteenIsReadFromWhereTheStreamStarts) {
  TestSuite::FailingStream* stream = TestSuite::FailingStream::Create();
  const Bytes prefix = {9, 9, 9};  // someone else's bytes before the settings
  ULONG written = 0;
  stream->Write(prefix.data(), 3, &written);
  LegacySettings s;
  s.pressure = kVolume;
  s.volume = kPressure;
  const Bytes bytes = s.Build();
  stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
  LARGE_INTEGER at{};
  at.QuadPart = 3;
  stream->Seek(at, STREAM_SEEK_SET, nullptr);
  EXPECT_EQ(Doc().SettingsObject(0).Load(stream), S_OK);
  stream->Release();
  EXPECT_EQ(Doc().GetPressureChannel(), kVolume);
  EXPECT_TRUE(Doc().SettingsObject(0).Loaded());
}

// An old stream holding values the set-up model's check refuses (a channel the recording does not
// have, the same channel for pressure and volume) loads them as saved, the edit closed; a channel
// the recording lacks is no channel to the document.
TEST_F(LegacySettingsTest, ValuesTheCheckRefusesLoadAsSaved) {
  const struct {
    const char* name;
    std::int32_t pressure, volume, used;
  } cases[] = {{"no such pressure channel", 4, kVolume, kNoChannel},
               {"pressure channel 2147483647", 2147483647, kVolume, kNoChannel},
               {"one channel for both", kVolume, kVolume, kVolume}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LegacySettings s;
    s.pressure = c.pressure;
    s.volume = c.volume;
    s.peak = 7.5;
    EXPECT_EQ(LoadSettings(s), S_OK);
    ModelBaseNoTpl& setup = *Doc().GetWorkflowSetupModel();
    EXPECT_EQ(*setup.GetChannelSetting(kSettingPressureChannel), c.pressure);
    EXPECT_EQ(*setup.GetChannelSetting(kSettingVolumeChannel), c.volume);
    EXPECT_TRUE(setup.ValidateValues().failed);
    EXPECT_FALSE(setup.HasSnapshot());
    EXPECT_EQ(Doc().GetPressureChannel(), c.used);
  }
}

TEST_F(LegacySettingsTest, OldCuvetteCalibrationFollowsTheVolumeChannelsConversion) {
  UseChannels(Doc());
  // The volume channel shows 10 + 20 x V (two points: 0 V is 10, 1 V is 30).
  ComPtr<IHostUnitsConversion> conversion;
  UnitsInputDescription input;
  ASSERT_NE(GetConversionService(), nullptr);
  GetConversionService()->CreateTwoPointConversion(0, &input, u"V", u"0V", u"1V", u"10", u"30",
                                                   u"uL", 1, 0, 0,
                                                   conversion.ReleaseAndGetAddressOf());
  ASSERT_TRUE(conversion);
  for (LONG block : {LONG{0}, LONG{1}, static_cast<LONG>(kUnitsAnyBlock)})
    ASSERT_TRUE(data_->SetBlockConversion(kVolume, block, conversion.Get()));
  ModelBaseNoTpl& cuvette = M(kModelCuvetteCalib);
  *cuvette.GetDoubleSetting(kSettingCuvetteSlope) = 2.0;
  *cuvette.GetDoubleSetting(kSettingCuvetteIntercept) = 3.0;

  LegacyState s;
  s.version = 7;  // no calibrator record: the volume channel's conversion is captured
  s.rows = {{u"1", u"150", u"0.5"}};
  ASSERT_EQ(LoadState(s), S_OK);
  EXPECT_TRUE(Doc().GetVolumeCalibrator().HasChannelEntry(kVolume));
  EXPECT_NEAR(*cuvette.GetDoubleSetting(kSettingCuvetteSlope), 2.0 / 20.0, 1e-12);
  EXPECT_NEAR(*cuvette.GetDoubleSetting(kSettingCuvetteIntercept), 3.0 - 2.0 * 10.0 / 20.0, 1e-12);
  EXPECT_NEAR(cuvette.GetMatrixSetting(kSettingCuvetteReadings)->Cell(0, 0), 20.0 * 0.5 + 10.0,
              1e-9);
  EXPECT_FALSE(cuvette.HasSnapshot());
  // The pressure calibrator captured the pressure channel's conversion (no record below 10).
  EXPECT_TRUE(Doc().GetPressureCalibrator().HasChannelEntry(kPressure));
}

}  // namespace

}  // namespace legacy_settings_test
