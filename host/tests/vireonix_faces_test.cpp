// One analysis whatever the door: `vireonix analyze`, `vireonix run` with a macro calling
// AnalyzeCardyxNow, `vireonix document` running the document's own Analyze menu command over the
// whole channel, and the Hemodynamics Table that `vireonix render --what table` draws give the
// same numbers, on the bundled recording and on a generated one of two records; the pictures are
// drawn over the settings the analysis ran with.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/cli/analyze_command.h"
#include "host/cli/picture_job.h"
#include "host/tests/vireonix_process.h"
#include "hostclient/picture_interfaces.h"
#include "platform/base/utf.h"
#include "platform/images/image_codecs.h"
#include "platform/win/user/desktop.h"
#include "platform/win/user/shell.h"
#include "platform/win/user/window_dc.h"
#include "platform/win/user/winuser.h"
#include "testsuite/pvgen/pv_generator.h"
#include "testsuite/recording_text.h"

// The file's own namespace: its helpers and using-directives stay out of the other test files
// compiled with it in one unity batch.
namespace vireonix_faces_test {

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A column's name in a header: the text before any " [" (a unit) or " (" (the table's unit).
std::string ColumnName(const std::string& header) {
  return header.substr(0, std::min(header.find(" ["), header.find(" (")));
}

// A tab-separated table by rows, with its header's column names.
struct Table {
  std::vector<std::string> names;
  std::vector<std::vector<std::string>> rows;
  int Column(const std::string& name) const {
    const auto at = std::find(names.begin(), names.end(), name);
    return at == names.end() ? -1 : static_cast<int>(at - names.begin());
  }
};

Table ReadTable(const std::string& text, std::size_t skipLines = 0) {
  Table t;
  std::istringstream in(text);
  std::string line;
  for (std::size_t i = 0; i < skipLines; ++i) std::getline(in, line);
  if (!std::getline(in, line)) return t;
  for (const std::string& h : TestSuite::SplitFields(line)) t.names.push_back(ColumnName(h));
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) break;
    std::vector<std::string> fields = TestSuite::SplitFields(line);
    fields.resize(t.names.size());
    t.rows.push_back(fields);
  }
  return t;
}

double Number(const std::string& s) {
  double v = NAN;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && end == s.data() + s.size() ? v : NAN;
}

// Half a unit of the last digit `text` prints ("43.08": 0.005, "2.438e+04": 5, "2508": 0.5).
double HalfLastDigit(const std::string& text) {
  const std::size_t e = text.find_first_of("eE");
  const std::string mantissa = text.substr(0, e);
  const int exponent = e == std::string::npos ? 0 : std::stoi(text.substr(e + 1));
  const std::size_t dot = mantissa.find('.');
  const int decimals = dot == std::string::npos ? 0 : static_cast<int>(mantissa.size() - dot - 1);
  return 0.5 * std::pow(10.0, exponent - decimals);
}

// `shown` (a table cell) is `value` to its last printed digit; an empty cell stands for a value
// that cannot be computed.
void ExpectShownAs(std::string shown, const std::string& value, const std::string& where) {
  shown.erase(0, shown.find_first_not_of(' '));
  shown.erase(shown.find_last_not_of(' ') + 1);
  if (value.empty()) {
    EXPECT_EQ(shown, "") << where;
    return;
  }
  ASSERT_FALSE(shown.empty()) << where << ": " << value;
  const double v = Number(value), s = Number(shown);
  ASSERT_TRUE(std::isfinite(s)) << where << ": " << shown;
  // loops.tsv holds nine significant digits: a value on a rounding boundary may sit an ulp over.
  EXPECT_LE(std::abs(s - v), HalfLastDigit(shown) * (1 + 1e-9) + 1e-12 * std::abs(v))
      << where << ": the table shows " << shown << ", loops.tsv holds " << value;
}

// The generated recording of two records: 4 s at 570 beats/min, then 4 s of a weaker ventricle at
// 480 beats/min (the second record's header lines left out).
std::string TwoRecordText() {
  Cardyx::PvGen::Parameters a;
  a.durationS = 4;
  a.seed = 7;
  Cardyx::PvGen::Parameters b = a;
  b.heartRateBpm = 480;
  b.emax = 5;
  b.seed = 8;
  std::string text = Cardyx::PvGen::FormatRecording(a, Cardyx::PvGen::Generate(a));
  const std::string second = Cardyx::PvGen::FormatRecording(b, Cardyx::PvGen::Generate(b));
  return text + "#record\n" + second.substr(second.find("\n0\t") + 1);
}

// The picture `name` that `vireonix render` makes, made here by the render job's steps: the
// analysis, then the analysed document's picture in a headless frame outside the guided workflow
// with the first loop selected.
class RenderedHere {
 public:
  RenderedHere(const Vireonix::AnalyzeOptions& options, const char16_t* name)
      : job_(options, CARDYX_MODULE_PATH, err_, false), frame_(1200, 600) {
    ComPtr<ICardyxSettingsText> settings;
    job_.Document().QueryInterface(IID_ICardyxSettingsText, settings.ReleaseAndGetVoidAddress());
    if (settings) {
      settings->SetSettingText(1, 34, u"false");
      settings->SetSettingText(1, 58, u"0");
    }
    ComPtr<IModulePictures> pictures;
    job_.Document().QueryInterface(IID_IModulePictures, pictures.ReleaseAndGetVoidAddress());
    if (pictures)
      shown_ = pictures->ShowPicture(name, frame_.Window(), 1200, 600, u"pressure=0;volume=1",
                                     picture_.ReleaseAndGetAddressOf());
    sw::PumpUntilIdle();
  }
  HRESULT Shown() const { return shown_; }
  HWND Frame() const { return frame_.Window(); }

 private:
  std::ostringstream err_;
  Vireonix::AnalysisJob job_;
  Vireonix::PictureFrame frame_;
  ComPtr<IUnknown> picture_;
  HRESULT shown_ = E_FAIL;
};

// The window's pixels are those of the PNG file.
void ExpectPixelsOf(HWND window, const fs::path& png, const char* what) {
  const std::string bytes = ReadAll(png);
  const auto file = img::DecodePng(std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  ASSERT_TRUE(file) << png;
  const gdi::Surface here = sw::RenderWindow(window);
  ASSERT_EQ(here.width, file->width) << what;
  ASSERT_EQ(here.height, file->height) << what;
  EXPECT_TRUE(here.pixels == file->pixels) << what << " differs from render's";
}

class Faces : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("vireonix_faces_" + std::string(GetParam()) + "_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    if (std::string(GetParam()) == "bundled") {
      recording_ = fs::path(CARDYX_EXAMPLES_DIR) / "mouse_lv_preload_reduction.txt";
    } else {
      recording_ = dir_ / "two_records.txt";
      std::ofstream(recording_, std::ios::binary) << TwoRecordText();
    }
  }
  void TearDown() override { fs::remove_all(dir_); }

  HostTests::VireonixResult Run(const std::string& arguments) {
    return HostTests::RunVireonix(arguments, dir_);
  }
  std::string Quoted(const fs::path& p) const { return "'" + p.string() + "'"; }

  fs::path dir_, recording_;
};

// analyze, run and document write the same loops.tsv and relations.txt byte for byte.
TEST_P(Faces, AnalyzeRunAndTheDocumentsAnalyzeWriteTheSameFiles) {
  const fs::path macro = dir_ / "analyze.macro";
  std::ofstream(macro, std::ios::binary) << "Doc.AnalyzeCardyxNow()\n";
  const auto analyzed = Run("analyze " + Quoted(recording_) + " --out " + Quoted(dir_ / "analyze"));
  ASSERT_EQ(analyzed.code, 0) << analyzed.err;
  const auto ran =
      Run("run " + Quoted(macro) + " " + Quoted(recording_) + " --out " + Quoted(dir_ / "run"));
  ASSERT_EQ(ran.code, 0) << ran.err;
  const auto document =
      Run("document " + Quoted(recording_) +
          " --set 1.27=1 --menu 'Cardyx|Analyze^ANALYZE' --out " + Quoted(dir_ / "document"));
  ASSERT_EQ(document.code, 0) << document.err;

  const std::string loops = ReadAll(dir_ / "analyze" / "loops.tsv");
  const std::string relations = ReadAll(dir_ / "analyze" / "relations.txt");
  const Table table = ReadTable(loops);
  ASSERT_GT(table.rows.size(), 20u);
  // The PVA columns and the PVA-ESP relation are there to compare.
  ASSERT_GE(table.Column("PVA"), 0);
  EXPECT_FALSE(table.rows.front()[static_cast<std::size_t>(table.Column("PVA"))].empty());
  EXPECT_EQ(relations.find("PVA-ESP linear: not computable"), std::string::npos) << relations;
  for (const char* face : {"run", "document"}) {
    EXPECT_TRUE(ReadAll(dir_ / face / "loops.tsv") == loops) << face;
    EXPECT_EQ(ReadAll(dir_ / face / "relations.txt"), relations) << face;
  }
  if (std::string(GetParam()) != "bundled") {
    // Both records' loops, numbered per record.
    EXPECT_EQ(table.rows.back()[static_cast<std::size_t>(table.Column("Record"))], "2");
    EXPECT_EQ(table.rows.back()[static_cast<std::size_t>(table.Column("Loop"))],
              std::to_string(std::count_if(table.rows.begin(), table.rows.end(), [&](auto& r) {
                return r[static_cast<std::size_t>(table.Column("Record"))] == "2";
              })));
  }
}

// The Hemodynamics Table of the analysed document, made as `vireonix render --what table` makes
// it (the pixels are the same), shows every loop.tsv value to its last printed digit, and its
// summary rows the average, smallest and largest value and the count of each column.
TEST_P(Faces, TheRenderedTableShowsTheNumbersOfLoopsTsv) {
  const auto analyzed = Run("analyze " + Quoted(recording_) + " --out " + Quoted(dir_ / "analyze"));
  ASSERT_EQ(analyzed.code, 0) << analyzed.err;
  const auto rendered =
      Run("render " + Quoted(recording_) + " --what table --out " + Quoted(dir_ / "render"));
  ASSERT_EQ(rendered.code, 0) << rendered.err;
  const Table loops = ReadTable(ReadAll(dir_ / "analyze" / "loops.tsv"));

  Vireonix::AnalyzeOptions options;
  options.recording = recording_;
  const RenderedHere table(options, u"table");
  ASSERT_EQ(table.Shown(), S_OK);
  ExpectPixelsOf(table.Frame(), dir_ / "render" / "table.png", "the table");

  // What the table shows, through its own text export (titles, every row, then the summary).
  HWND exportButton = nullptr;
  EnumChildWindows(
      table.Frame(),
      [](HWND child, LPARAM found) -> BOOL {
        char16_t text[32] = {};
        GetWindowTextW(child, text, 32);
        if (std::u16string(text) != u"Export...") return TRUE;
        *reinterpret_cast<HWND*>(found) = child;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&exportButton));
  ASSERT_NE(exportButton, nullptr);
  const fs::path exported = dir_ / "table.txt";
  sw::shell::AnswerSaveDialog(Utf8ToUtf16(exported.string()));
  SendMessageW(GetParent(exportButton), WM_COMMAND,
               MAKEWPARAM(GetDlgCtrlID(exportButton), BN_CLICKED),
               reinterpret_cast<LPARAM>(exportButton));
  sw::PumpUntilIdle();
  const std::string text = ReadAll(exported);
  ASSERT_FALSE(text.empty());
  // The rows, then the summary under a header of its own.
  const std::size_t headerEnd = text.find('\n') + 1;
  const std::size_t summaryAt = text.find(text.substr(0, headerEnd), headerEnd);
  ASSERT_NE(summaryAt, std::string::npos) << text.substr(0, 400);
  const Table shown = ReadTable(text.substr(0, summaryAt));
  ASSERT_EQ(shown.rows.size(), loops.rows.size());
  int compared = 0;
  for (std::size_t c = 1; c < shown.names.size(); ++c) {
    const int column = loops.Column(shown.names[c]);
    ASSERT_GE(column, 0) << shown.names[c];
    for (std::size_t r = 0; r < shown.rows.size(); ++r) {
      ExpectShownAs(shown.rows[r][c], loops.rows[r][static_cast<std::size_t>(column)],
                    shown.names[c] + " of loop " + std::to_string(r + 1));
      ++compared;
    }
  }
  for (const char* name : {"PVA", "PE", "CE", "SV", "Ves"})
    EXPECT_NE(std::find(shown.names.begin(), shown.names.end(), name), shown.names.end()) << name;
  EXPECT_EQ(compared, static_cast<int>((shown.names.size() - 1) * loops.rows.size()));

  // The summary: Avg, Min, Max and Count of each column's values.
  const Table summary = ReadTable(text.substr(summaryAt));
  ASSERT_EQ(summary.rows.size(), 4u);
  for (std::size_t c = 1; c < summary.names.size(); ++c) {
    const int column = loops.Column(summary.names[c]);
    ASSERT_GE(column, 0) << summary.names[c];
    std::vector<double> values;
    for (const auto& row : loops.rows)
      if (!row[static_cast<std::size_t>(column)].empty())
        values.push_back(Number(row[static_cast<std::size_t>(column)]));
    if (values.empty()) continue;
    double mean = 0;
    for (double v : values) mean += v / static_cast<double>(values.size());
    auto text = [](double v) {
      char b[64];
      std::snprintf(b, sizeof b, "%.17g", v);
      return std::string(b);
    };
    const std::string& name = summary.names[c];
    ExpectShownAs(summary.rows[0][c], text(mean), name + " Avg");
    ExpectShownAs(summary.rows[1][c], text(*std::min_element(values.begin(), values.end())),
                  name + " Min");
    ExpectShownAs(summary.rows[2][c], text(*std::max_element(values.begin(), values.end())),
                  name + " Max");
    EXPECT_EQ(summary.rows[3][c], std::to_string(values.size())) << name << " Count";
  }
}

INSTANTIATE_TEST_SUITE_P(Recordings, Faces, ::testing::Values("bundled", "two_records"));

// The settings dialog `vireonix render` draws shows the settings the analysis ran with: under
// --sv-mode 1 "Vmax - Vmin" is ticked, "Stable EDV - ESV" not, and the region is the whole channel.
TEST(FacesSettings, RenderDrawsTheSettingsDialogOverTheAnalysedSettings) {
  const fs::path dir =
      fs::temp_directory_path() / ("vireonix_faces_settings_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path recording = fs::path(CARDYX_EXAMPLES_DIR) / "mouse_lv_preload_reduction.txt";
  const auto rendered = HostTests::RunVireonix("render '" + recording.string() +
                                                   "' --sv-mode 1 --what settings --out '" +
                                                   (dir / "render").string() + "'",
                                               dir);
  ASSERT_EQ(rendered.code, 0) << rendered.err;

  Vireonix::AnalyzeOptions options;
  options.recording = recording;
  options.strokeVolumeMode = 1;
  const RenderedHere shown(options, u"settings");
  ASSERT_EQ(shown.Shown(), S_OK);
  // The dialog is the visible window the frame owns.
  std::pair<HWND, HWND> search{shown.Frame(), nullptr};
  EnumWindows(
      [](HWND window, LPARAM found) -> BOOL {
        auto* f = reinterpret_cast<std::pair<HWND, HWND>*>(found);
        if (GetWindow(window, GW_OWNER) != f->first || !IsWindowVisible(window)) return TRUE;
        f->second = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  const HWND dialog = search.second;
  ASSERT_NE(dialog, nullptr);
  // The radio buttons by their resource texts.
  const struct {
    int id;
    const char16_t* text;
    bool ticked;
  } buttons[] = {{1004, u"&Whole channel", true},
                 {1005, u"&Selection", false},
                 {1200, u"Sta&ble EDV - ESV", false},
                 {1201, u"Vma&x - Vmin", true}};
  for (const auto& b : buttons) {
    const HWND button = GetDlgItem(dialog, b.id);
    ASSERT_NE(button, nullptr) << b.id;
    char16_t text[64] = {};
    GetWindowTextW(button, text, 64);
    EXPECT_EQ(std::u16string(text), b.text);
    EXPECT_EQ(SendMessageW(button, BM_GETCHECK, 0, 0), b.ticked ? BST_CHECKED : BST_UNCHECKED)
        << Utf16ToUtf8(b.text);
  }
  // render drew that dialog.
  ExpectPixelsOf(dialog, dir / "render" / "settings.png", "the settings dialog");
  fs::remove_all(dir);
}

}  // namespace

}  // namespace vireonix_faces_test

namespace {

// The settings picture's preview of the raw-signal recording: its first tenth of a second is the
// 0.85 V plateau, the lowest pressure of the stretch. The trace there is a horizontal black line
// on the lane's last row (it lay on the lane's bottom edge before, and was not drawn).
TEST(FacesSettings, ThePreviewDrawsAStretchAtTheRangesMinimum) {
  const fs::path dir =
      fs::temp_directory_path() / ("vireonix_faces_minimum_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path recording = fs::path(CARDYX_EXAMPLES_DIR) / "mouse_lv_raw_signals.txt";
  const auto rendered = HostTests::RunVireonix(
      "render '" + recording.string() + "' --what settings --out '" + dir.string() + "'", dir);
  ASSERT_EQ(rendered.code, 0) << rendered.err;
  std::ifstream in(dir / "settings.png", std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                        std::istreambuf_iterator<char>()};
  const std::optional<gdi::Surface> picture = img::DecodePng(bytes);
  ASSERT_TRUE(picture.has_value());
  // The longest run of black pixels on one row of the preview group (the right half, above the
  // group's scroll buttons).
  int longest = 0;
  for (int y = 20; y < std::min(picture->height, 200); ++y) {
    int run = 0;
    for (int x = picture->width / 2; x < picture->width; ++x) {
      run = picture->ColorAt(x, y) == RGB(0, 0, 0) ? run + 1 : 0;
      longest = std::max(longest, run);
    }
  }
  EXPECT_GT(longest, 150);
  fs::remove_all(dir);
}

}  // namespace
