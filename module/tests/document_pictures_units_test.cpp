// The pv-loops picture of a recording whose channels are calibrated: the loops, their corner
// points and the axes in the shown units, as for the same loops recorded in those units.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "host/cli/analyze_command.h"
#include "host/host_data_document.h"
#include "host/host_documents.h"
#include "host/tests/opened_document.h"
#include "hostclient/kiv_interfaces.h"
#include "hostclient/picture_interfaces.h"
#include "hostclient/units_conversion.h"
#include "platform/com/com_object.h"
#include "platform/win/user/desktop.h"
#include "platform/win/user/window_dc.h"
#include "platform/win/user/winuser.h"
#include "testsuite/imagecheck/golden.h"
#include "testsuite/recording_text.h"

namespace {

namespace fs = std::filesystem;

using cardyx_test::OpenedDocument;

HWND MakeFrame(int width, int height) {
  WNDCLASSEXW existing{};
  if (!GetClassInfoExW(nullptr, u"UnitsPictureFrame", &existing)) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &DefWindowProcW;
    wc.lpszClassName = u"UnitsPictureFrame";
    RegisterClassW(&wc);
  }
  return CreateWindowExW(0, u"UnitsPictureFrame", u"", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0,
                         0, width, height, nullptr, nullptr, nullptr, nullptr);
}

// The pv-loops picture of the job's recording, drawn by a document opened on it.
gdi::Surface PvLoops(Vireonix::AnalysisJob& job, const std::string& name) {
  OpenedDocument document(static_cast<ITrellDataDocument*>(&job.DataDocument()));
  EXPECT_NE(document.Pictures(), nullptr);
  const HWND frame = MakeFrame(400, 300);
  IUnknown* picture = nullptr;
  EXPECT_EQ(document.Pictures()->ShowPicture(u"pv-loops", frame, 400, 300, u"pressure=0;volume=1",
                                             &picture),
            S_OK);
  sw::PumpUntilIdle();
  gdi::Surface shown = sw::RenderWindow(frame);
  imagecheck::WritePicture(shown, name);
  if (picture != nullptr) picture->Release();
  DestroyWindow(frame);
  return shown;
}

// The bundled recording's pressure written as a transducer puts it out, u = 500 mV + 10 mV/mmHg
// x P, and its volume as a conductance unit does, u = V / 25 uL per volt; then calibrated back by
// two-point conversions (500 mV is 0 mmHg, 1500 mV is 100 mmHg; 0 V is 0 L, 2 V is 50 uL, shown
// in microlitres). The picture is that of the bundled recording itself, pixel for pixel.
TEST(DocumentPicturesUnits, CalibratedChannelsDrawTheLoopsOfTheirShownUnits) {
  const std::string examples = CARDYX_EXAMPLES_DIR;
  const fs::path dir =
      fs::temp_directory_path() / ("cardyx_pictures_units_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ifstream in(examples + "/mouse_lv_preload_reduction.txt", std::ios::binary);
  const std::string recordedText = TestSuite::ReRecord(
      in, "Time [s]\tPressure [mV]\tVolume [V]\tECG [mV]", [](const std::vector<std::string>& f) {
        return std::pair{500.0 + 10.0 * std::stod(f[1]), std::stod(f[2]) / 25.0};
      });
  std::ofstream(dir / "recorded.txt", std::ios::binary) << recordedText;

  std::ostringstream err;
  Vireonix::AnalyzeOptions plain;
  plain.recording = examples + "/mouse_lv_preload_reduction.txt";
  Vireonix::AnalysisJob plainJob(plain, CARDYX_MODULE_PATH, err, false);
  const gdi::Surface expected = PvLoops(plainJob, "document_picture_pv_loops_plain");

  Vireonix::AnalyzeOptions recorded;
  recorded.recording = dir / "recorded.txt";
  Vireonix::AnalysisJob job(recorded, CARDYX_MODULE_PATH, err, false);
  ASSERT_TRUE(job.DataDocument().ApplyUnitsChange(
      TestSuite::TwoPointChange(0, u"500mV->0;1500mV->100 mmHg")));
  ASSERT_TRUE(
      job.DataDocument().ApplyUnitsChange(TestSuite::TwoPointChange(1, u"0V->0;2V->50 L", u"u")));
  const gdi::Surface shown = PvLoops(job, "document_picture_pv_loops_calibrated");

  ASSERT_EQ(shown.width, expected.width);
  ASSERT_EQ(shown.height, expected.height);
  // Pixel for pixel the same: the recording's uL and the calibration's micro litres both show
  // as "\u00b5L" in the volume axis's title.
  int drawn = 0, differing = 0;
  for (int y = 0; y < shown.height; ++y) {
    for (int x = 0; x < shown.width; ++x) {
      drawn += expected.ColorAt(x, y) != RGB(255, 255, 255) ? 1 : 0;
      differing += shown.ColorAt(x, y) != expected.ColorAt(x, y) ? 1 : 0;
    }
  }
  EXPECT_GT(drawn, 20000);
  EXPECT_EQ(differing, 0);
  fs::remove_all(dir);
}

}  // namespace
