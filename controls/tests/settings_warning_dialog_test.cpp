// QorControls::DialogSettingsWarningDlg run modally under the scripted driver: caption, icon,
// marker bitmap, place on the work area, and its picture.
#include "controls/settings_warning_dialog.h"

#include <gtest/gtest.h>

#include "controls/tests/controls_test_support.h"
#include "platform/win/user/desktop.h"
#include "platform/win/user/modal_script.h"
#include "platform/win/user/ui_test.h"
#include "platform/win/user/window_dc.h"
#include "testsuite/imagecheck/golden.h"

namespace {

using QorControls::DialogSettingsWarningDlg;

class SettingsWarningTest : public controls_test::ControlsTest {};

TEST_F(SettingsWarningTest, ModalWarningWithIconAndMarker) {
  // The reason the caller gives, below the dialog's own sentences.
  DialogSettingsWarningDlg dialog(nullptr, u"Setting 1.30 takes a number from 1e-09 to 1000, not 0.");
  char16_t reason[128] = {};
  RECT r{}, work{};
  char16_t caption[32] = {};
  HICON icon = nullptr;
  RECT marker{};
  RECT markerTemplate{172, 18, 180, 26};  // dialog units of control 1002
  gdi::Surface picture;
  sw::test::OnModal([&](HWND d) {
    GetWindowRect(d, &r);
    GetWindowTextW(d, caption, 32);
    GetWindowTextW(GetDlgItem(d, DialogSettingsWarningDlg::kReasonId), reason, 128);
    icon = reinterpret_cast<HICON>(
        SendMessageW(GetDlgItem(d, DialogSettingsWarningDlg::kIconId), STM_GETICON, 0, 0));
    GetWindowRect(GetDlgItem(d, DialogSettingsWarningDlg::kMarkerId), &marker);
    MapWindowPoints(nullptr, d, reinterpret_cast<POINT*>(&marker), 2);
    MapDialogRect(d, &markerTemplate);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    GetMonitorInfoW(MonitorFromWindow(d, MONITOR_DEFAULTTONEAREST), &info);
    work = info.rcWork;
    picture = sw::RenderWindow(d);
    ui::Click(GetDlgItem(d, IDCANCEL));  // the template's OK button has id 2
  });
  EXPECT_EQ(dialog.Execute(), IDCANCEL);
  EXPECT_EQ(std::u16string(caption), u"Vireonix");
  EXPECT_EQ(std::u16string(reason), u"Setting 1.30 takes a number from 1e-09 to 1000, not 0.");
  EXPECT_EQ(icon, LoadIconW(nullptr, IDI_HAND));
  // The marker: 12 x 12 (the bundled bitmap 201, the size of the error icons the dialogs put
  // beside invalid numbers) at its template place.
  EXPECT_EQ(marker.left, markerTemplate.left);
  EXPECT_EQ(marker.top, markerTemplate.top);
  EXPECT_EQ(marker.right - marker.left, 12);
  EXPECT_EQ(marker.bottom - marker.top, 12);
  // Centred on the work area (1920 x 1040) and inside it.
  const int w = r.right - r.left, h = r.bottom - r.top;
  EXPECT_EQ(r.left, (work.right - work.left - w) / 2);
  EXPECT_EQ(r.top, (work.bottom - work.top - h) / 2);
  EXPECT_GE(r.left, work.left);
  EXPECT_LE(r.bottom, work.bottom);
  // The marker shows the dialogs' own error marker, the stock error icon: a red disc (the
  // icon's red, 0.78 0.11 0.11 of full scale) with a white cross, drawn without its key colour.
  const COLORREF face = GetSysColor(COLOR_3DFACE);
  EXPECT_EQ(picture.ColorAt(marker.left + 6, marker.top + 1), RGB(199, 28, 28));
  EXPECT_EQ(picture.ColorAt(marker.left + 1, marker.top + 6), RGB(199, 28, 28));
  EXPECT_EQ(picture.ColorAt(marker.left + 5, marker.top + 5), RGB(255, 255, 255));
  EXPECT_EQ(picture.ColorAt(marker.left + 3, marker.top + 8), RGB(255, 255, 255));
  EXPECT_EQ(picture.ColorAt(marker.left, marker.top), face);
  EXPECT_EQ(picture.ColorAt(marker.left + 11, marker.top + 11), face);
  EXPECT_EQ(sw::test::PendingScripts(), 0u);
  EXPECT_TRUE(imagecheck::MatchesGolden(picture, "invalid_settings"));
}

TEST_F(SettingsWarningTest, StaysOnASmallWorkArea) {
  HMONITOR primary = sw::Monitors().front();
  sw::MonitorSpec spec = *sw::GetMonitorSpec(primary);
  spec.work = RECT{0, 0, 300, 100};  // smaller than the dialog
  sw::SetMonitorSpec(primary, spec);
  DialogSettingsWarningDlg dialog(nullptr);
  RECT r{};
  sw::test::OnModal([&](HWND d) {
    GetWindowRect(d, &r);
    ui::Click(GetDlgItem(d, IDCANCEL));  // the template's OK button has id 2
  });
  EXPECT_EQ(dialog.Execute(), IDCANCEL);
  // Larger than the work area: it ends on the work area's top-left corner.
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
}

}  // namespace
