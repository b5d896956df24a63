// The analysis settings dialog on copies of models 1 and 13 under the scripted modal driver: the
// two number edits (validation while typing, kill-focus writes, units and prefixes, the edit
// locale), the region, the QRS list, OK's checks, Cancel and Help.
#include "views/cardyx_setup_dialog.h"

#include <gtest/gtest.h>

#include <map>

#include "document/model_base.h"
#include "document/setting_ids.h"
#include "document/setting_text.h"
#include "foundation/locale_info.h"
#include "host/host_data_document.h"
#include "platform/win/user/modal_script.h"
#include "platform/win/user/ui_test.h"
#include "views/settings_preview.h"
#include "views/tests/setup_dialog_fixture.h"

// The file's own namespace: its helpers and using-directives stay out of the other test files
// compiled with it in one unity batch.
namespace cardyx_setup_dialog_test {

namespace {

using Cardyx::CardyxSetupDialog;
using Dlg = CardyxSetupDialog;
using ViewTesting::SetupDialogTest;

// What the error marker of an edit shows.
struct Marker {
  bool shown = false;
  std::u16string title, message;
};

Marker PeakMarker(Dlg& dialog) {
  auto* icon = dialog.PeakUnit()->ErrorIcon();
  return {icon->GetHandle() != nullptr && IsWindowVisible(icon->GetHandle()) != FALSE, icon->title,
          icon->message};
}
Marker PeriodMarker(Dlg& dialog) {
  auto* icon = dialog.PeriodError();
  return {icon->GetHandle() != nullptr && IsWindowVisible(icon->GetHandle()) != FALSE, icon->title,
          icon->message};
}

// The minimum peak height while typing, pressure in mmHg (no prefix): range 1e-9 to 1000.
TEST_F(SetupDialogTest, MinimumPeakHeightIsCheckedWhileTypingAndWrittenOnKillFocus) {
  struct Case {
    std::u16string text;
    bool shown;
    std::u16string title, message;
  };
  const std::vector<Case> cases = {
      {u"0.000000001", false, u"", u""},
      {u"0.0000000009", true, u"Out of Range",
       u"The minimum peak height must be between 1e-9 and 1000 mmHg."},
      {u"1000.5", true, u"Out of Range",
       u"The minimum peak height must be between 1e-9 and 1000 mmHg."},
      // Text after a number makes the whole text none, as a setting's text elsewhere.
      {u"12abc", true, u"Not A Number", u"The text entered is not a number."},
      {u"25 mmHg", true, u"Not A Number", u"The text entered is not a number."},
      {u"1e2x", true, u"Not A Number", u"The text entered is not a number."},
      {u"1,5", true, u"Not A Number", u"The text entered is not a number."},
      {u"", true, u"Not A Number", u"The text entered is not a number."},
      {u"abc", true, u"Not A Number", u"The text entered is not a number."},
  };
  const double before = Setting(30);
  std::vector<Marker> seen;
  double whileTyping = 0.0;
  std::u16string afterKill;
  RunDialog([&](HWND d, Dlg& dialog) {
    for (const Case& c : cases) {
      Retype(d, Dlg::kPeakHeightId, c.text);
      seen.push_back(PeakMarker(dialog));
    }
    Retype(d, Dlg::kPeakHeightId, u"25.50");
    whileTyping = Setting(30);
    SetFocus(GetDlgItem(d, Dlg::kPeriodId));  // kill focus: a valid number is written
    afterKill = Text(d, Dlg::kPeakHeightId);
    ui::Click(GetDlgItem(d, IDCANCEL));
  });
  ASSERT_EQ(seen.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(std::string(cases[i].text.begin(), cases[i].text.end()));
    EXPECT_EQ(seen[i].shown, cases[i].shown);
    EXPECT_EQ(seen[i].title, cases[i].title);
    EXPECT_EQ(seen[i].message, cases[i].message);
  }
  EXPECT_EQ(whileTyping, before);
  EXPECT_EQ(Setting(30), 25.5);
  EXPECT_EQ(afterKill, u"25.5");
}

// The minimum period: 0 to 10000 s, the message always in ms and s; switching the unit rewrites
// the number and leaves the stored seconds.
TEST_F(SetupDialogTest, MinimumPeriodUnitsAndRange) {
  SetInt(32, 8);
  std::vector<Marker> seen;
  std::u16string afterSwitch;
  double storedAfterSwitch = 0.0;
  RunDialog([&](HWND d, Dlg& dialog) {
    Retype(d, Dlg::kPeriodId, u"10000");
    seen.push_back(PeriodMarker(dialog));
    Retype(d, Dlg::kPeriodId, u"10000.1");
    seen.push_back(PeriodMarker(dialog));
    Retype(d, Dlg::kPeriodId, u"2");
    SetFocus(GetDlgItem(d, Dlg::kPeakHeightId));
    ui::Select(GetDlgItem(d, Dlg::kPeriodUnitId), 0);  // "ms"
    afterSwitch = Text(d, Dlg::kPeriodId);
    storedAfterSwitch = Setting(31);
    Retype(d, Dlg::kPeriodId, u"10000000");
    seen.push_back(PeriodMarker(dialog));
    Retype(d, Dlg::kPeriodId, u"10000001");
    seen.push_back(PeriodMarker(dialog));
    ui::Click(GetDlgItem(d, IDCANCEL));
  });
  const std::u16string range = u"The minimum period must be between 0 ms and 10000 s.";
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_FALSE(seen[0].shown);
  EXPECT_TRUE(seen[1].shown);
  EXPECT_EQ(seen[1].title, u"Out of Range");
  EXPECT_EQ(seen[1].message, range);
  EXPECT_FALSE(seen[2].shown);
  EXPECT_TRUE(seen[3].shown);
  EXPECT_EQ(seen[3].message, range);
  EXPECT_EQ(afterSwitch, u"2000");
  EXPECT_EQ(storedAfterSwitch, 2.0);
  EXPECT_EQ(Int(32), 7);
}

// A pressure channel in mV (prefix m): the range shown is 1e-6 to 1e6 and the stored base value
// stays when the pressure channel changes.
TEST_F(SetupDialogTest, PressureUnitPrefixScalesThePeakHeight) {
  data_->SetUnitsConversion(2, kUnitsAnyBlock, 1.0, 0.0, Kiv::HostUnit{u"V", 7});
  Marker marker;
  std::u16string shownInMilli, shownInBase, unitText;
  RunDialog([&](HWND d, Dlg& dialog) {
    Retype(d, Dlg::kPeakHeightId, u"0.5");
    SetFocus(GetDlgItem(d, Dlg::kPeriodId));
    ui::Select(GetDlgItem(d, Dlg::kPressureId), 2);  // ECG [mV]
    shownInMilli = Text(d, Dlg::kPeakHeightId);
    unitText = Text(d, Dlg::kPeakUnitId);
    Retype(d, Dlg::kPeakHeightId, u"0.0000009");
    marker = PeakMarker(dialog);
    Retype(d, Dlg::kPeakHeightId, u"500");
    ui::Select(GetDlgItem(d, Dlg::kPressureId), 0);  // back to mmHg
    shownInBase = Text(d, Dlg::kPeakHeightId);
    ui::Click(GetDlgItem(d, IDCANCEL));
  });
  EXPECT_EQ(unitText, u"mV");
  EXPECT_EQ(shownInMilli, u"500");  // 0.5 base units in milli
  EXPECT_TRUE(marker.shown);
  EXPECT_EQ(marker.message, u"The minimum peak height must be between 1e-6 and 1e6 mV.");
  EXPECT_EQ(shownInBase, u"0.5");
}

// The same channel recorded in mV without a conversion: the analysis reads its stored
// millivolts, so the peak height is shown and stored as those numbers, in mV.
TEST_F(SetupDialogTest, AnUnconvertedMillivoltChannelKeepsThePeakHeightInMillivolts) {
  std::u16string shown, unitText;
  RunDialog([&](HWND d, Dlg&) {
    ui::Select(GetDlgItem(d, Dlg::kPressureId), 2);  // ECG [mV]
    Retype(d, Dlg::kPeakHeightId, u"0.5");
    SetFocus(GetDlgItem(d, Dlg::kPeriodId));
    shown = Text(d, Dlg::kPeakHeightId);
    unitText = Text(d, Dlg::kPeakUnitId);
    ui::Click(GetDlgItem(d, IDOK));
  });
  EXPECT_EQ(unitText, u"mV");
  EXPECT_EQ(shown, u"0.5");
  EXPECT_EQ(Setting(30), 0.5);
}

// The edit locale: a comma-decimal user's "0,5" is 0.5 and shows again as "0,5".
TEST_F(SetupDialogTest, CommaDecimalLocaleReadsAndWritesTheSameNumbers) {
  CommaLocale comma;
  std::u16string reloaded;
  RunDialog([&](HWND d, Dlg&) {
    Retype(d, Dlg::kPeakHeightId, u"0,5");
    SetFocus(GetDlgItem(d, Dlg::kPeriodId));
    ui::Click(GetDlgItem(d, IDCANCEL));
  });
  EXPECT_EQ(Setting(30), 0.5);
  RunDialog([&](HWND d, Dlg&) {
    reloaded = Text(d, Dlg::kPeakHeightId);
    ui::Click(GetDlgItem(d, IDCANCEL));
  });
  EXPECT_EQ(reloaded, u"0,5");
}

// "&Selection" stores the host selection and switches online mode off; "&Whole channel" stores
// the whole-channel limits.
TEST_F(SetupDialogTest, RegionRadiosStoreTheRegion) {
  data_->SetSelection(HostPosition{3, 0}, HostPosition{8, 0});
  SetInt(27, 1);
  *setup_->GetBoolSetting(Cardyx::kSettingOnlineMode) = true;
  Cardyx::DataPosition selStart{}, selEnd{}, wholeStart{}, wholeEnd{};
  std::int32_t regionSel = -1;
  bool onlineSel = true;
  RunDialog([&](HWND d, Dlg&) {
    ui::Click(GetDlgItem(d, Dlg::kSelectionId));
    regionSel = Int(27);
    onlineSel = *setup_->GetBoolSetting(Cardyx::kSettingOnlineMode);
    selStart = *setup_->GetDataPositionSetting(59);
    selEnd = *setup_->GetDataPositionSetting(60);
    ui::Click(GetDlgItem(d, Dlg::kWholeChannelId));
    wholeStart = *setup_->GetDataPositionSetting(59);
    wholeEnd = *setup_->GetDataPositionSetting(60);
    ui::Click(GetDlgItem(d, IDCANCEL));
  });
  EXPECT_EQ(regionSel, 0);
  EXPECT_FALSE(onlineSel);
  EXPECT_EQ(selStart, (Cardyx::DataPosition{3, 0}));
  EXPECT_EQ(selEnd, (Cardyx::DataPosition{8, 0}));
  EXPECT_EQ(Int(27), 1);
  EXPECT_EQ(wholeStart, (Cardyx::DataPosition{0, 0}));
  EXPECT_EQ(wholeEnd, (Cardyx::DataPosition{0x7FFFFFFF, 0x7FFFFFFF}));
}

// The QRS list: the host's channels whose calculation yields events, by UTF-16 code units, without
// "Cardyx" in any case; the chosen text saves its channel's name; without any such
// channel the ECG option is disabled and detection falls back to the pressure signal; a chosen
// text that is gone at save does the same and empties setting 29.
TEST_F(SetupDialogTest, QrsListOffersTheHostsEventChannels) {
  struct Channel {
    std::u16string title, formula;
  };
  const Channel channels[] = {{u"R waves", u"CMPeakDet(ch3, 0.5, 0.1)"},
                              {u"Cardyx", u"CMPeakDet(ch1, 0.5, 0.1)"},
                              {u"CARDYX", u"CMPeakDet(ch1, 0.5, 0.1)"},
                              {u"Peaks", u"CMPeakDet(ch1, 0.5, 0.1)"},
                              {u"Doubled", u"ch1 * 2"},
                              {u"Peaks 2", u"CMPeakDet(ch2, 0.5, 0.1)"},
                              {u"a lower", u"CMPeakDet(ch2, 0.5, 0.1)"}};
  std::vector<std::u16string> names;
  for (const Channel& c : channels) {
    LONG id = 0;
    BSTR key = nullptr;
    ASSERT_EQ(data_->RegisterType(c.title.c_str(), &id, &key), S_OK);
    SysFreeString(key);
    ASSERT_EQ(data_->InstallFormula(id, kAddressKindCalcType, c.formula.c_str()), S_OK);
    std::u16string name = u"vch";
    for (char ch : std::to_string(id)) name.push_back(static_cast<char16_t>(ch));
    names.push_back(name);
  }
  std::vector<std::u16string> listed;
  bool ecgEnabled = false;
  std::u16string savedFirst, afterGone;
  std::int32_t sourceAfterGone = -1;
  RunDialog([&](HWND d, Dlg&) {
    HWND list = GetDlgItem(d, Dlg::kQrsListId);
    for (int i = 0; i < static_cast<int>(SendMessageW(list, CB_GETCOUNT, 0, 0)); ++i) {
      char16_t text[64] = {};
      SendMessageW(list, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
      listed.push_back(text);
    }
    ecgEnabled = IsWindowEnabled(GetDlgItem(d, Dlg::kFromEcgId)) != FALSE;
    ui::Click(GetDlgItem(d, Dlg::kFromEcgId));
    ui::Select(list, 0);  // "Peaks"
    savedFirst = std::u16string(setup_->GetStringSetting(29)->View());
    SendMessageW(list, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(u"Gone"));
    SendMessageW(list, CB_SETCURSEL, 0, 0);
    ui::Click(GetDlgItem(d, Dlg::kFromEcgId));
    sourceAfterGone = Int(28);
    afterGone = std::u16string(setup_->GetStringSetting(29)->View());
    ui::Click(GetDlgItem(d, IDCANCEL));
  });
  EXPECT_EQ(listed, (std::vector<std::u16string>{u"Peaks", u"Peaks 2", u"R waves", u"a lower"}));
  EXPECT_TRUE(ecgEnabled);
  EXPECT_EQ(savedFirst, names[3]);
  EXPECT_EQ(sourceAfterGone, 0);
  EXPECT_EQ(afterGone, u"");

  // A recording without such channels: no ECG option, and detection from the pressure signal.
  OpenDocument(SmallRecording());
  SetSetupChannels(0, 1);
  MakeCopies();
  SetInt(28, 1);
  bool ecgEnabledWithout = true;
  RunDialog([&](HWND d, Dlg&) {
    ecgEnabledWithout = IsWindowEnabled(GetDlgItem(d, Dlg::kFromEcgId)) != FALSE;
    ui::Click(GetDlgItem(d, IDCANCEL));
  });
  EXPECT_FALSE(ecgEnabledWithout);
  EXPECT_EQ(Int(28), 0);
}

// Event channels registered on the host under these titles; their names ("vchN") in order.
std::vector<std::u16string> AddEventChannels(Kiv::HostDataDocument& data,
                                             const std::vector<std::u16string>& titles) {
  std::vector<std::u16string> names;
  for (const std::u16string& title : titles) {
    LONG id = 0;
    BSTR key = nullptr;
    EXPECT_EQ(data.RegisterType(title.c_str(), &id, &key), S_OK);
    SysFreeString(key);
    EXPECT_EQ(data.InstallFormula(id, kAddressKindCalcType, u"CMPeakDet(ch1, 0.5, 0.1)"), S_OK);
    std::u16string name = u"vch";
    for (char ch : std::to_string(id)) name.push_back(static_cast<char16_t>(ch));
    names.push_back(name);
  }
  return names;
}

// The stored QRS source is found by its whole text in the list's own case, item 0 included:
// sources sharing a prefix keep their own channel, and OK with nothing edited leaves every
// setting as it was. A stored source the host no longer offers falls back to the pressure signal,
// shown so, and OK stores that fall-back; with detection from pressure nothing is touched.
TEST_F(SetupDialogTest, StoredQrsSourceIsFoundByItsWholeText) {
  // Listed by UTF-16 code units: "ECG" (0), "ECG filtered" (1), "R waves" (2), "ecg" (3).
  const std::vector<std::u16string> names =
      AddEventChannels(*data_, {u"ECG filtered", u"ecg", u"ECG", u"R waves"});
  struct Case {
    const char* what;
    std::int32_t detection;  // setting 28
    std::u16string source;   // setting 29
    int shownItem;           // the list's selection
    bool ecgChecked;
    std::int32_t detectionAfterOk;
    std::u16string sourceAfterOk;
  };
  const std::u16string gone = u"vch999";
  const std::vector<Case> cases = {
      {"item 0 whose text begins others", 1, names[2], 0, true, 1, names[2]},
      {"the longer of two sharing a prefix", 1, names[0], 1, true, 1, names[0]},
      {"same letters in another case", 1, names[1], 3, true, 1, names[1]},
      {"a text no other begins", 1, names[3], 2, true, 1, names[3]},
      {"gone while detecting from ECG", 1, gone, 0, false, 0, u""},
      {"gone while detecting from pressure", 0, gone, 0, false, 0, gone},
      {"listed while detecting from pressure", 0, names[0], 1, false, 0, names[0]},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeCopies();
    SetInt(28, c.detection);
    *setup_->GetStringSetting(29) = Qor::String(c.source);
    const std::vector<BYTE> setupBefore = Record(*setup_);
    const std::vector<BYTE> tauBefore = Record(*tau_);
    std::map<int, std::string> textsBefore;
    for (int id = 0; id < 120; ++id)
      if (const auto* b = setup_->Binding(id)) textsBefore[id] = Cardyx::FormatSettingValue(*b);
    int shown = -2;
    bool ecgChecked = false, pressureChecked = false, listEnabled = true;
    const INT_PTR result = RunDialog([&](HWND d, Dlg&) {
      shown = static_cast<int>(SendMessageW(GetDlgItem(d, Dlg::kQrsListId), CB_GETCURSEL, 0, 0));
      ecgChecked = SendMessageW(GetDlgItem(d, Dlg::kFromEcgId), BM_GETCHECK, 0, 0) == BST_CHECKED;
      pressureChecked =
          SendMessageW(GetDlgItem(d, Dlg::kFromPressureId), BM_GETCHECK, 0, 0) == BST_CHECKED;
      listEnabled = IsWindowEnabled(GetDlgItem(d, Dlg::kQrsListId)) != FALSE;
      if (c.detection == 1 && c.source == gone) WritePicture(d, "setup_dialog_qrs_source_gone");
      PressOk(d);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(shown, c.shownItem);
    EXPECT_EQ(ecgChecked, c.ecgChecked);
    EXPECT_EQ(pressureChecked, !c.ecgChecked);
    EXPECT_EQ(listEnabled, c.ecgChecked);
    EXPECT_EQ(Int(28), c.detectionAfterOk);
    EXPECT_EQ(std::u16string(setup_->GetStringSetting(29)->View()), c.sourceAfterOk);
    // Every other setting as it was (by id, so that a failure names the setting).
    for (int id = 0; id < 120; ++id) {
      const auto* b = setup_->Binding(id);
      if (b != nullptr && id != 28 && id != 29) {
        EXPECT_EQ(Cardyx::FormatSettingValue(*b), textsBefore[id]) << "setting " << id;
      }
    }
    if (c.detectionAfterOk == c.detection && c.sourceAfterOk == c.source) {
      EXPECT_EQ(Record(*setup_), setupBefore);
      EXPECT_EQ(Record(*tau_), tauBefore);
    }
  }
}

// A change of the volume channel reloads the dialog: the ECG source the user chose stays chosen.
TEST_F(SetupDialogTest, VolumeChannelChangeKeepsTheChosenQrsSource) {
  const std::vector<std::u16string> names =
      AddEventChannels(*data_, {u"ECG filtered", u"ECG"});  // listed "ECG", "ECG filtered"
  SetInt(28, 1);
  *setup_->GetStringSetting(29) = Qor::String(names[1]);
  int shownAfter = -2;
  RunDialog([&](HWND d, Dlg&) {
    ui::Select(GetDlgItem(d, Dlg::kQrsListId), 1);  // "ECG filtered"
    ui::Select(GetDlgItem(d, Dlg::kVolumeId), 2);
    shownAfter = static_cast<int>(SendMessageW(GetDlgItem(d, Dlg::kQrsListId), CB_GETCURSEL, 0, 0));
    PressOk(d);
  });
  EXPECT_EQ(shownAfter, 1);
  EXPECT_EQ(std::u16string(setup_->GetStringSetting(29)->View()), names[0]);
  EXPECT_EQ(Int(28), 1);
  EXPECT_EQ(Int(2), 2);
}

// OK's checks: an invalid number opens the warning dialog, equal channels text 175, a source that
// depends on the analysis text 177; a host that cannot answer the dependency does not refuse.
TEST_F(SetupDialogTest, OkIsRefusedForInvalidNumbersAndSourceChannels) {
  doc_->SetAnalysedChannel(0);
  data_->SetChannelSources(2, 2, {0});  // channel 2 is calculated from the analysed channel
  int warnings = 0;
  bool openAfterRefusals = false;
  INT_PTR result = RunDialog([&](HWND d, Dlg&) {
    Retype(d, Dlg::kPeakHeightId, u"x");
    sw::test::OnModal([&](HWND warning) {  // the invalid-settings warning
      ++warnings;
      SendMessageW(warning, WM_COMMAND, IDCANCEL, 0);
    });
    PressOk(d);
    Retype(d, Dlg::kPeakHeightId, u"10");
    ui::Select(GetDlgItem(d, Dlg::kVolumeId), 0);
    sw::test::AnswerMessageBox(IDOK);
    PressOk(d);
    ui::Select(GetDlgItem(d, Dlg::kVolumeId), 2);
    sw::test::AnswerMessageBox(IDOK);
    PressOk(d);
    openAfterRefusals = IsWindowVisible(d) != FALSE;
    data_->FailChannelSets(true);
    PressOk(d);
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_TRUE(openAfterRefusals);
  EXPECT_EQ(warnings, 1);
  const auto& boxes = sw::test::MessageBoxLog();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text,
            u"The pressure and volume source channels are the same. You must select different "
            u"source channels before continuing.");
  EXPECT_EQ(boxes[0].caption, u"Cardyx");
  EXPECT_EQ(boxes[1].text,
            u"These settings will create a circular dependancy. Choose Pressure and Volume "
            u"channels that don't depend on the PV analysis.");
  EXPECT_EQ(boxes[1].caption, u"Cardyx");
  EXPECT_NE(boxes[1].flags & MB_ICONERROR, 0u);
  EXPECT_EQ(Int(2), 2);
}

// Cancel after many edits leaves the document's models as they were, record for record; Help
// opens the dialog's topic; a Tau list without a selection leaves setting 62 alone.
TEST_F(SetupDialogTest, CancelLeavesTheDocumentsModelsAndHelpOpensTheTopic) {
  const std::vector<BYTE> setupBefore = Record(*doc_->GetModel(1));
  const std::vector<BYTE> tauBefore = Record(*doc_->GetModel(Cardyx::kModelTau));
  SetTau(7);  // no item matches: the list has no selection
  INT_PTR result = RunDialog([&](HWND d, Dlg&) {
    ui::Click(GetDlgItem(d, Dlg::kSelectionId));
    ui::Click(GetDlgItem(d, Dlg::kVmaxVminId));
    ui::Click(GetDlgItem(d, Dlg::kSineFitId));
    ui::Click(GetDlgItem(d, Dlg::kEfEdvId));
    Retype(d, Dlg::kPeakHeightId, u"33");
    SetFocus(GetDlgItem(d, Dlg::kPeriodId));
    ui::Select(GetDlgItem(d, Dlg::kPressureId), 2);
    ui::Click(GetDlgItem(d, Dlg::kHelpId));
    ui::Click(GetDlgItem(d, IDCANCEL));
  });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(Record(*doc_->GetModel(1)), setupBefore);
  EXPECT_EQ(Record(*doc_->GetModel(Cardyx::kModelTau)), tauBefore);
  EXPECT_EQ(Int(72), 1);
  EXPECT_EQ(Int(73), 1);
  EXPECT_EQ(Int(75), 1);
  EXPECT_EQ(TauSetting(), 7);
  ASSERT_FALSE(host_->HelpTopics().empty());
  EXPECT_NE(host_->HelpTopics().back().find(u"PV_settings"), std::u16string::npos);
}

}  // namespace

}  // namespace cardyx_setup_dialog_test
