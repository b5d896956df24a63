// The document's event table, row by row: every entry's kind, its resolved id and, where the
// handler is reachable from here, the member it calls.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

#include "document/cardyx_document.h"
#include "hostclient/analysis_manager_interfaces.h"
#include "hostclient/kiv_guids.h"
#include "hostclient/run_interfaces.h"
#include "hostclient/runtime_ids.h"
#include "testsuite/test_host.h"

namespace {

using Cardyx::CardyxDocument;
using Doc = CardyxDocument;

struct Row {
  BYTE kind;
  DWORD id;
  std::optional<ErasedMember> member;  // empty for the members private to the document
};

template <class M>
std::optional<ErasedMember> Member(M member) {
  return event_table_detail::Erase(member);
}

DWORD Doc_(WORD n) { return GetCardyxId(n); }
template <WORD N>
DWORD Data() {
  return RunTimeIdOf<KivDataEventGUID, N>();
}

constexpr BYTE kEvent = kEventEntryObserver, kExecute = kEventEntryExecute,
               kUpdate = kEventEntryUpdate, kMessage = kEventEntryMessage,
               kPopupBuild = kEventEntryPopupBuild, kPopupItem = kEventEntryPopupTeardown;

// The 77 rows in order.
std::vector<Row> ExpectedRows() {
  return {
      {kEvent, 0x80000000u, std::nullopt},  // 1 OnDocumentOpened
      {kEvent, 0x80000002u, std::nullopt},  // 2 RestoreUncalibratedUnits
      {kEvent, 0x80000006u, std::nullopt},  // 3 OnHostStateEvent
      {kEvent, Data<4>(), std::nullopt},    // 4 the views refresh
      {kEvent, Data<16>(), Member(&Doc::ClearAnalysisOnHostChange)},
      {kEvent, Data<14>(), Member(&Doc::ClearAnalysisOnHostChange)},
      {kEvent, Data<20>(), Member(&Doc::OnAnalysisChannelDataChanged)},
      {kEvent, Data<22>(), Member(&Doc::OnAnalysisChannelDataChanged)},
      {kEvent, RunTimeIdOf<KivDataCalcEventGUID, 16>(), Member(&Doc::RefreshPvaCalculation)},
      {kEvent, Doc_(36), Member(&Doc::OnModelApplied)},
      {kEvent, Doc_(37), Member(&Doc::OnModelDisabled)},
      {kEvent, Doc_(34), Member(&Doc::OnModelChanged)},
      {kExecute, Doc_(31), Member(&Doc::ShowWorkflowPane)},  // 13
      {kUpdate, Doc_(31), Member(&Doc::OnUpdateWorkflowCommand)},
      {kExecute, Doc_(13), Member(&Doc::OpenSettingsDialog)},
      {kUpdate, Doc_(13), Member(&Doc::OnUpdateSettingsCommand)},
      {kExecute, Doc_(32), Member(&Doc::OnWorkflowModeCommand)},
      {kUpdate, Doc_(32), Member(&Doc::OnUpdateWorkflowModeCommand)},
      {kExecute, Doc_(15), Member(&Doc::OnLoopViewCommand)},
      {kExecute, Doc_(14), Member(&Doc::OnHemodynamicsTableCommand)},
      {kExecute, Doc_(23), Member(&Doc::OnPrswPlotCommand)},
      {kExecute, Doc_(24), Member(&Doc::OnDpdtPlotCommand)},
      {kExecute, Doc_(27), Member(&Doc::OnSalineCalibrationCommand)},
      {kExecute, Doc_(25), Member(&Doc::OnPvaEdvPlotCommand)},
      {kExecute, Doc_(26), Member(&Doc::OnPvaEspPlotCommand)},
      {kExecute, Doc_(28), Member(&Doc::OnCuvetteCalibrationCommand)},
      {kUpdate, Doc_(22), Member(&Doc::OnUpdatePlotsMenu)},  // 27
      {kExecute, Doc_(17), Member(&Doc::OnShowLoopMarkersCommand)},
      {kUpdate, Doc_(17), Member(&Doc::OnUpdateShowLoopMarkersCommand)},
      {kMessage, Doc_(261), Member(&Doc::OnToggleEventMarkers)},
      {kExecute, Doc_(19), Member(&Doc::OnOnlineModeCommand)},
      {kUpdate, Doc_(19), Member(&Doc::OnUpdateOnlineModeCommand)},
      {kMessage, Doc_(260), Member(&Doc::OnToggleOnlineMode)},
      {kExecute, Doc_(21), Member(&Doc::OnAnalyzeCommand)},
      {kUpdate, Doc_(21), Member(&Doc::OnUpdateAnalyzeCommand)},
      {kMessage, Doc_(257), Member(&Doc::OnAnalyzeNow)},
      {kExecute, Doc_(20), Member(&Doc::OnClearAnalysisCommand)},
      {kUpdate, Doc_(20), Member(&Doc::OnUpdateAnalysisRegionCommand)},
      {kMessage, Doc_(258), Member(&Doc::OnClearAnalysis)},
      {kExecute, Doc_(18), Member(&Doc::OnReselectCommand)},
      {kUpdate, Doc_(18), Member(&Doc::OnUpdateAnalysisRegionCommand)},
      {kMessage, Doc_(259), Member(&Doc::OnReselectAnalyzedRegion)},
      {kMessage, Doc_(262), Member(&Doc::OnApplySalineCalibration)},
      {kMessage, Doc_(263), Member(&Doc::OnDisableSalineCalibration)},
      {kMessage, Doc_(270), Member(&Doc::OnApplyCuvetteCalibration)},
      {kMessage, Doc_(271), Member(&Doc::OnDisableCuvetteCalibration)},
      {kMessage, Doc_(264), Member(&Doc::OnShowESPVRegression)},
      {kMessage, Doc_(265), Member(&Doc::OnShowEDPVRegression)},
      {kMessage, Doc_(266), Member(&Doc::OnSetESPVRegressionType)},
      {kMessage, Doc_(267), Member(&Doc::OnSetEDPVRegressionType)},
      {kMessage, Doc_(256), Member(&Doc::OnAddSelToCuvetteCalibration)},
      {kMessage, Doc_(268), Member(&Doc::OnSelectLoop)},
      {kMessage, Doc_(269), Member(&Doc::OnTableRowSelected)},
      {kMessage, Doc_(272), Member(&Doc::OnCopyTableToDataPad)},
      {kMessage, Doc_(273), Member(&Doc::OnSetPressureValueFromSel)},
      {kMessage, Doc_(274), Member(&Doc::OnSetConductanceValueFromSel)},
      {kMessage, Doc_(276), Member(&Doc::OnOpenSettings)},  // 57
      {kMessage, Doc_(280), Member(&Doc::OnArrangeViews)},  // 58
      {kMessage, Doc_(281), Member(&Doc::OnAddAnalyzedParallelConductance)},
      {kMessage, Doc_(282), Member(&Doc::OnRemoveParallelConductance)},
      {kMessage, Doc_(285), Member(&Doc::OnEditParallelConductance)},
      {kMessage, Doc_(283), Member(&Doc::OnSetVolumeValueFromSel)},
      {kMessage, Doc_(288), Member(&Doc::OnSetPhaseValueFromSel)},
      {kMessage, Doc_(289), Member(&Doc::OnSetMagnitudeValueFromSel)},
      {kMessage, Doc_(284), Member(&Doc::OnOpenControlSoftware)},  // 65
      {kMessage, Doc_(286), Member(&Doc::OnSetKnownVolumeValueFromSel)},
      {kMessage, Doc_(287), Member(&Doc::OnSetShowESPointsType)},
      {kEvent, Data<44>(), Member(&Doc::OnHostEventSelected)},
      {kEvent, RunTimeIdOf<KivRegionEventGUID, 12>(), Member(&Doc::SetDisplayLimit)},
      {kEvent, RunTimeIdOf<KivRegionEventGUID, 13>(), Member(&Doc::ResetAnalysisLimits)},
      {kEvent, Data<51>(), Member(&Doc::OnSourcesChanged)},
      {kEvent, Data<34>(), Member(&Doc::OnChannelChanged)},
      {kPopupBuild, Doc_(22), Member(&Doc::OnBuildPlotsMenu)},  // 73
      {kPopupItem, Doc_(22), Member(&Doc::OnPlotsMenuItem)},    // 74
      {kEvent, RunTimeIdOf<AnalysisManagerGUID, 7>(), Member(&Doc::OnAnalysisManagerReportRange)},
      {kEvent, RunTimeIdOf<AnalysisManagerGUID, 5>(), std::nullopt},
      {kEvent, RunTimeIdOf<AnalysisManagerGUID, 6>(), std::nullopt},
  };
}

// Collects the entries of the document's own table (the base classes' tables follow it).
class Collect final : public TableEntryAction {
 public:
  void Apply(const EventTableEntry& entry) override { entries.push_back(&entry); }
  std::vector<const EventTableEntry*> entries;
};

TEST(DocumentEventMap, EveryRowHasItsKindIdAndHandler) {
  TestSuite::TestHost host;
  Collect collect;
  ApplyToEventTable(nullptr, CardyxDocument::kivEventTable, collect);
  const std::vector<Row> rows = ExpectedRows();
  ASSERT_EQ(rows.size(), 77u);
  // The header, then the 77 rows; the terminator is not applied.
  ASSERT_EQ(collect.entries.size(), rows.size() + 1);
  EXPECT_EQ(collect.entries[0]->kind, kEventEntryHeader);
  EXPECT_EQ(CardyxDocument::kivEventTable[rows.size() + 1].kind, kEventEntryEnd);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const EventTableEntry& e = *collect.entries[i + 1];
    EXPECT_EQ(e.kind, rows[i].kind) << "row " << i + 1;
    EXPECT_EQ(static_cast<DWORD>(e.id), rows[i].id) << "row " << i + 1;
    if (e.kind == kEventEntryMessage) {
      EXPECT_EQ(e.rangeOrMask, 0xFFFF) << "row " << i + 1;
    }
    if (rows[i].member) {
      EXPECT_EQ(std::memcmp(e.member.bytes, rows[i].member->bytes, sizeof e.member.bytes), 0)
          << "row " << i + 1;
    }
  }
}

// Messages 275, 277, 278 and 279 have no entry.
TEST(DocumentEventMap, UnassignedMessagesFindNoEntry) {
  TestSuite::TestHost host;
  for (WORD n : {275, 277, 278, 279}) {
    const MsgEventTrigger trigger(GetCardyxId(n), 0);
    EXPECT_EQ(FindEventTableEntry(nullptr, CardyxDocument::kivEventTable, trigger), nullptr) << n;
  }
}

}  // namespace
