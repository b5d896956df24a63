// The Hemodynamics table options dialog under the scripted driver: its 31 rows with their texts
// and balloons, the parameters the workflow hides, the summary box, locked settings, Help and its
// pictures.
#include "views/table_options_dialog.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "controls/balloon_check_box.h"
#include "document/cardyx_document.h"
#include "document/setting_ids.h"
#include "platform/win/user/desktop.h"
#include "platform/win/user/modal_script.h"
#include "platform/win/user/ui_test.h"
#include "platform/win/user/window_dc.h"
#include "views/tests/view_fixture.h"

// The file's own namespace: its helpers and using-directives stay out of the other test files
// compiled with it in one unity batch.
namespace table_options_dialog_test {

namespace {

using namespace Cardyx;
using Dialog = TableViewOptionsDialog;

// The check boxes' texts in the dialog's order.
const char16_t* const kBoxTexts[kTableOptionRowCount] = {
    u"Stroke Work (SW)",
    u"Cardiac Output (CO)",
    u"Stroke Volume (SV)",
    u"Maximum Volume (Vmax)",
    u"Minimum Volume (Vmin)",
    u"End-systolic Volume (Ves)",
    u"End-diastolic Volume (Ved)",
    u"Maximum Pressure (Pmax)",
    u"Minimum Pressure (Pmin)",
    u"Mean Pressure (Pmean)",
    u"Developed Pressure (Pdev)",
    u"End-systolic Pressure (Pes)",
    u"End-diastolic Pressure (Ped)",
    u"Heart Rate (HR)",
    u"Ejection Fraction (EF)",
    u"Arterial Elastance (Ea)",
    u"Maximum Power (PowMax)",
    u"Max value of dP/dt (dP/dt max)",
    u"Min value of dP/dt (dP/dt min)",
    u"Max value of dV/dt (dV/dt max)",
    u"Min value of dV/dt (dV/dt min)",
    u"Pressure Volume Area (PVA)",
    u"Potential Energy (PE)",
    u"Cardiac Efficiency (CE)",
    u"Tau",
    u"Pressure at max of dV/dt (P@dV/dt max)",
    u"Pressure at max of dP/dt (P@dP/dt max)",
    u"Volume at max of dP/dt (V@dP/dt max)",
    u"Volume at min of dP/dt (V@dP/dt min)",
    u"End-systolic PV Relationship (ESPVR)",
    u"Max Pressure of an Isovolumic Beat (Piso)",
};

// A model 12 whose settings the test locks.
class LockableTable final : public ModelBase<kModelHemoTable> {
 public:
  explicit LockableTable(ModelHost& host) : ModelBase(host) {
    BindSetting(kSettingTableColumns, MakeSettingValue<SettingType::kIntSet>(columns_));
    BindSetting(kSettingTableSummary, MakeSettingValue<SettingType::kBool>(summary_));
    BindSetting(kSettingTableOption57, MakeSettingValue<SettingType::kBool>(option57_));
  }
  bool IsSettingLocked(int id) const override { return locked.contains(id); }
  std::set<int> locked;

 private:
  IntSet columns_{0, 1, 2, 3};
  bool summary_ = true;
  bool option57_ = false;
};

class TableOptionsTest : public ViewTesting::ViewTest {
 protected:
  std::shared_ptr<ModelBaseNoTpl> Copy() { return CopyModel(*doc_->GetModel(kModelHemoTable)); }
  static bool Checked(HWND d, int id) { return IsDlgButtonChecked(d, id) == BST_CHECKED; }
  static const IntSet& Columns(const std::shared_ptr<ModelBaseNoTpl>& model) {
    return *model->GetIntSetSetting(kSettingTableColumns);
  }
  void BaselineWorkflow() {
    doc_->GetModel(kModelSetup)->GetBoolSetting(kSettingGuidedWorkflow)[0] = true;
    doc_->GetModel(kModelAnalysisStep)->GetIntSetting(kSettingAnalysisType)[0] = 0;
  }
  static std::u16string Text(HWND window) {
    char16_t text[128] = {};
    GetWindowTextW(window, text, 128);
    return text;
  }
};

TEST_F(TableOptionsTest, RowsTextsAndBalloonsInTheDialogsOrder) {
  auto copy = Copy();
  Dialog dialog(Parent(), *doc_, copy);
  std::vector<std::u16string> texts;
  std::u16string caption, separators[2];
  sw::test::OnModal(Dialog::kTemplateId, [&](HWND d) {
    caption = Text(d);
    for (const TableOptionRow& row : kTableOptionRows) texts.push_back(Text(GetDlgItem(d, row.control)));
    separators[0] = Text(GetDlgItem(d, Dialog::kColumnsCaption));
    separators[1] = Text(GetDlgItem(d, Dialog::kSummaryCaption));
    ui::Click(GetDlgItem(d, IDCANCEL));
  });
  EXPECT_EQ(dialog.Execute(), IDCANCEL);
  EXPECT_EQ(caption, u"Cardyx Hemodynamics Options");
  EXPECT_EQ(separators[0], u"Displayed calculations");
  EXPECT_EQ(separators[1], u"Summary");
  ASSERT_EQ(texts.size(), 31u);
  for (int i = 0; i < kTableOptionRowCount; ++i) EXPECT_EQ(texts[i], kBoxTexts[i]) << i;
  // Parameters in the dialog's order: 1 to 21, 26 to 29, 22 to 25, 30, 31.
  std::vector<std::int32_t> parameters;
  for (const TableOptionRow& row : kTableOptionRows) parameters.push_back(row.parameter);
  const std::vector<std::int32_t> order{1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                        12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 26,
                                        27, 28, 29, 22, 23, 24, 25, 30, 31};
  EXPECT_EQ(parameters, order);
  // Balloons: the long name where the row has no title text, the content wrapped at 58.
  struct Balloon {
    int row;
    const char16_t* title;
    const char16_t* content;
  } balloons[] = {
      {0, u"Stroke Work", u"Area enclosed by the pressure-volume loop.\r\n"},
      {21, u"Pressure Volume Area", nullptr},
      {23, u"Cardiac Efficiency", u"Stroke work divided by the pressure volume area.\r\n"},
      {24, u"Tau", nullptr},
      {29, u"End-systolic PV relationship (ESPVR)",
       u"The single-beat maximal pressure that can be developed by \r\n"},
  };
  for (const Balloon& b : balloons) {
    SCOPED_TRACE(b.row);
    const QorControls::TBalloonCheckBox* box = dialog.Box(b.row);
    EXPECT_EQ(box->title, b.title);
    if (b.content != nullptr) {
      const std::u16string content(b.content);
      EXPECT_EQ(box->content.substr(0, content.size()), content);
    }
  }
  for (int i = 0; i < kTableOptionRowCount; ++i) {
    const QorControls::TBalloonCheckBox* box = dialog.Box(i);
    EXPECT_TRUE(box->balloonEnabled);
    EXPECT_EQ(box->icon, IDI_INFORMATION);
    EXPECT_EQ(box->hoverDelayMs, 750);
    EXPECT_EQ(box->extraOptions, 0x4C00u);
    // Every line of the content is at most 58 characters and ends with CR LF.
    std::size_t start = 0;
    while (start < box->content.size()) {
      const std::size_t end = box->content.find(u"\r\n", start);
      ASSERT_NE(end, std::u16string::npos) << i;
      EXPECT_LE(end - start, 58u) << i;
      start = end + 2;
    }
  }
  // Cancel leaves the copy as it was.
  EXPECT_EQ(Columns(copy), Columns(doc_->GetModel(kModelHemoTable)));
}

TEST_F(TableOptionsTest, HiddenParametersKeepTheirMembershipThroughEveryButton) {
  BaselineWorkflow();
  auto copy = Copy();
  IntSet start;
  for (std::int32_t p = 0; p <= 31; ++p)
    if (p != 27) start.insert(p);
  SetTableColumnsSetting(*copy, start);
  struct Seen {
    bool checked, enabled;
  };
  std::vector<Seen> hidden, afterCheckAll;
  Dialog dialog(Parent(), *doc_, copy);
  sw::test::OnModal(Dialog::kTemplateId, [&](HWND d) {
    for (int id : {1036, 1037, 1038})
      hidden.push_back({Checked(d, id), IsWindowEnabled(GetDlgItem(d, id)) != FALSE});
    ui::Click(GetDlgItem(d, Dialog::kCheckAllButton));
    for (int id : {1036, 1037, 1038}) afterCheckAll.push_back({Checked(d, id), true});
    ui::Click(GetDlgItem(d, Dialog::kUncheckAllButton));
    ui::Click(GetDlgItem(d, IDOK));
  });
  EXPECT_EQ(dialog.Execute(), IDOK);
  for (const Seen& s : hidden) {
    EXPECT_FALSE(s.checked);
    EXPECT_FALSE(s.enabled);
  }
  for (const Seen& s : afterCheckAll) EXPECT_FALSE(s.checked);
  // Everything shown unchecked; the loop number and the hidden PVA and CE stay, PE stays out.
  EXPECT_EQ(Columns(copy), (IntSet{0, 26, 28}));
}

TEST_F(TableOptionsTest, CheckAllAndTheSummaryBox) {
  doc_->GetModel(kModelSetup)->GetBoolSetting(kSettingGuidedWorkflow)[0] = false;
  auto copy = Copy();
  SetTableColumnsSetting(*copy, IntSet{1, 2});
  bool summaryShown = false, tauBefore = true, tauAfter = false;
  Dialog dialog(Parent(), *doc_, copy);
  sw::test::OnModal(Dialog::kTemplateId, [&](HWND d) {
    summaryShown = Checked(d, Dialog::kSummaryBox);
    tauBefore = Checked(d, 1039);
    ui::Click(GetDlgItem(d, Dialog::kCheckAllButton));
    tauAfter = Checked(d, 1039);
    ui::Click(GetDlgItem(d, Dialog::kSummaryBox));
    ui::Click(GetDlgItem(d, IDOK));
  });
  EXPECT_EQ(dialog.Execute(), IDOK);
  EXPECT_TRUE(summaryShown);  // the default
  EXPECT_FALSE(tauBefore);
  EXPECT_TRUE(tauAfter);
  IntSet all;
  for (std::int32_t p = 1; p <= 31; ++p) all.insert(p);
  EXPECT_EQ(Columns(copy), all);  // parameter 0 was not a member and stays out
  EXPECT_FALSE(GetTableSummaryShown(*copy));
}

TEST_F(TableOptionsTest, LockedSettingsAreLeftAlone) {
  auto* raw = new LockableTable(*doc_);
  std::shared_ptr<ModelBaseNoTpl> model = MakeSharedModel(raw);
  raw->locked = {kSettingTableColumns, kSettingTableSummary};
  Dialog dialog(Parent(), *doc_, model);
  sw::test::OnModal(Dialog::kTemplateId, [&](HWND d) {
    ui::Click(GetDlgItem(d, Dialog::kUncheckAllButton));
    ui::Click(GetDlgItem(d, Dialog::kSummaryBox));
    ui::Click(GetDlgItem(d, IDOK));
  });
  EXPECT_EQ(dialog.Execute(), IDOK);
  EXPECT_EQ(Columns(model), (IntSet{0, 1, 2, 3}));
  EXPECT_TRUE(GetTableSummaryShown(*model));
  raw->locked.clear();
  Dialog again(Parent(), *doc_, model);
  sw::test::OnModal(Dialog::kTemplateId, [&](HWND d) {
    ui::Click(GetDlgItem(d, Dialog::kUncheckAllButton));
    ui::Click(GetDlgItem(d, IDOK));
  });
  EXPECT_EQ(again.Execute(), IDOK);
  EXPECT_EQ(Columns(model), (IntSet{0}));
}

TEST_F(TableOptionsTest, HelpAndPicturesAtTwoDpis) {
  for (UINT dpi : {96u, 144u}) {
    SCOPED_TRACE(dpi);
    HMONITOR primary = sw::Monitors()[0];
    sw::MonitorSpec spec = *sw::GetMonitorSpec(primary);
    spec.dpi_x = spec.dpi_y = dpi;
    sw::SetMonitorSpec(primary, spec);
    Dialog dialog(Parent(), *doc_, Copy());
    gdi::Surface picture;
    sw::test::OnModal(Dialog::kTemplateId, [&](HWND d) {
      ui::Click(GetDlgItem(d, Dialog::kHelpButton));
      picture = sw::RenderWindow(d);
      WritePicture(d, "hemodynamics_options_" + std::to_string(dpi));
      ui::Click(GetDlgItem(d, IDCANCEL));
    });
    EXPECT_EQ(dialog.Execute(), IDCANCEL);
    ASSERT_GT(picture.width, 0);
    EXPECT_EQ(picture.ColorAt(picture.width / 2, picture.height - 4), GetSysColor(COLOR_3DFACE));
  }
  EXPECT_EQ(host_->HelpTopics(), (std::vector<std::u16string>{u"CardyxHelp::pv_hemodynamics_options",
                                                              u"CardyxHelp::pv_hemodynamics_options"}));
}

}  // namespace

}  // namespace table_options_dialog_test
