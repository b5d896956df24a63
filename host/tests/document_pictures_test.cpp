// The module's document answers IModulePictures: the pv-loops picture is a child window of the
// caller's window until it is released; what it refuses and when it has nothing to show.
#include "module/document_pictures.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/cli/analyze_command.h"
#include "host/cli/picture_job.h"
#include "host/datadoc/data_document.h"
#include "host/host_data_document.h"
#include "host/host_documents.h"
#include "host/tests/opened_document.h"
#include "hostclient/kiv_interfaces.h"
#include "hostclient/picture_interfaces.h"
#include "module/trace_pictures.h"
#include "platform/com/com_object.h"
#include "platform/win/user/desktop.h"
#include "platform/win/user/window_dc.h"
#include "platform/win/user/winuser.h"
#include "testsuite/imagecheck/golden.h"
#include "testsuite/pvgen/pv_generator.h"

namespace {

using cardyx_test::OpenedDocument;

HWND MakeFrame(int width = 400, int height = 300) {
  WNDCLASSEXW existing{};
  if (!GetClassInfoExW(nullptr, u"PictureTestFrame", &existing)) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &DefWindowProcW;
    wc.lpszClassName = u"PictureTestFrame";
    RegisterClassW(&wc);
  }
  return CreateWindowExW(0, u"PictureTestFrame", u"", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0,
                         0, width, height, nullptr, nullptr, nullptr, nullptr);
}

TEST(DocumentPictures, PvLoopsIsAChildOfTheCallersWindowUntilReleased) {
  Vireonix::AnalyzeOptions options;
  options.recording = std::string(CARDYX_EXAMPLES_DIR) + "/mouse_lv_preload_reduction.txt";
  std::ostringstream err;
  Vireonix::AnalysisJob job(options, CARDYX_MODULE_PATH, err, false);
  OpenedDocument document(static_cast<ITrellDataDocument*>(&job.DataDocument()));
  IModulePictures* pictures = document.Pictures();
  ASSERT_NE(pictures, nullptr);
  const HWND frame = MakeFrame();
  ASSERT_NE(frame, nullptr);
  const auto channels = u"pressure=0;volume=1";

  IUnknown* picture = reinterpret_cast<IUnknown*>(1);
  const struct {
    const char16_t* name;
    HWND parent;
    LONG width, height;
    const char16_t* options;
    HRESULT expected;
  } refused[] = {
      {nullptr, frame, 300, 200, channels, E_POINTER},
      {u"nonsense", frame, 300, 200, channels, E_INVALIDARG},
      {u"pv-loops", frame, 0, 200, channels, E_INVALIDARG},
      {u"pv-loops", frame, 300, 0, channels, E_INVALIDARG},
      {u"pv-loops", nullptr, 300, 200, channels, E_INVALIDARG},
      {u"pv-loops", frame, 300, 200, u"colour=1", E_INVALIDARG},
      {u"pv-loops", frame, 300, 200, u"pressure=x;volume=1", E_INVALIDARG},
      {u"pv-loops", frame, 300, 200, u"pressure", E_INVALIDARG},
      {u"pv-loops", frame, 300, 200, u"pressure=0;volume=3", E_INVALIDARG},  // 3 channels
      // The document's own set-up names no channel yet.
      {u"pv-loops", frame, 300, 200, nullptr, E_INVALIDARG},
      // Too small to hold the axes and the legend.
      {u"pv-loops", frame, 200, 300, channels, E_INVALIDARG},
      {u"pv-loops", frame, 400, 120, channels, E_INVALIDARG},
  };
  for (const auto& c : refused) {
    picture = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(pictures->ShowPicture(c.name, c.parent, c.width, c.height, c.options, &picture),
              c.expected);
    EXPECT_EQ(picture, nullptr);
  }
  EXPECT_EQ(GetWindow(frame, GW_CHILD), nullptr);
  EXPECT_EQ(pictures->ShowPicture(u"pv-loops", frame, 300, 200, channels, nullptr), E_POINTER);

  ASSERT_EQ(
      pictures->ShowPicture(u"pv-loops", frame, 400, 300, u";pressure=0;;volume=1;", &picture),
      S_OK);
  ASSERT_NE(picture, nullptr);
  sw::PumpUntilIdle();
  // The graph above the legend, together the picture's size.
  const HWND graph = GetWindow(frame, GW_CHILD);
  ASSERT_NE(graph, nullptr);
  const HWND legend = GetWindow(graph, GW_HWNDNEXT);
  ASSERT_NE(legend, nullptr);
  RECT g{}, l{};
  GetWindowRect(graph, &g);
  GetWindowRect(legend, &l);
  if (g.top > l.top) std::swap(g, l);
  EXPECT_EQ(g.right - g.left, 400);
  EXPECT_EQ(l.right - l.left, 400);
  EXPECT_EQ(g.top, 0);
  EXPECT_EQ(l.top, g.bottom);
  EXPECT_EQ(l.bottom, 300);
  picture->Release();
  EXPECT_FALSE(IsWindow(graph));
  EXPECT_FALSE(IsWindow(legend));
  DestroyWindow(frame);
}

TEST(DocumentPictures, ARecordingWithoutLoopsHasNothingToShow) {
  // Load the module and its document class through a job of its own.
  Vireonix::AnalyzeOptions options;
  options.recording = std::string(CARDYX_EXAMPLES_DIR) + "/mouse_lv_preload_reduction.txt";
  std::ostringstream err;
  Vireonix::AnalysisJob job(options, CARDYX_MODULE_PATH, err, false);
  // A flat recording that no analysis ran on.
  auto flat = std::make_unique<HostDoc::DataDocument>(0.001);
  flat->AddChannel(u"Pressure", u"mmHg");
  flat->AddChannel(u"Volume", u"uL");
  const int record = flat->AddRecord();
  flat->SetSamples(record, 0, std::vector<float>(1000, 10.0f));
  flat->SetSamples(record, 1, std::vector<float>(1000, 20.0f));
  ComPtr<Kiv::HostDataDocument> data(new Kiv::HostDataDocument(std::move(flat)), false);
  OpenedDocument document(static_cast<ITrellDataDocument*>(data.Get()));
  ASSERT_NE(document.Pictures(), nullptr);
  const HWND frame = MakeFrame();
  IUnknown* picture = reinterpret_cast<IUnknown*>(1);
  EXPECT_EQ(document.Pictures()->ShowPicture(u"pv-loops", frame, 400, 300, u"pressure=0;volume=1",
                                             &picture),
            S_FALSE);
  EXPECT_EQ(picture, nullptr);
  EXPECT_EQ(GetWindow(frame, GW_CHILD), nullptr);
  DestroyWindow(frame);
}

// The trace picture: the preview window over the analysed recording's first record, whole at 20
// samples per pixel (20 000 samples in fewer than 1 130 data columns, more than 10 per column),
// the pressure trace in its lane above the volume trace, the controls in the row below.
TEST(DocumentPictures, TraceShowsTheFirstRecordWholeWithItsControls) {
  Vireonix::AnalyzeOptions options;
  options.recording = std::string(CARDYX_EXAMPLES_DIR) + "/mouse_lv_preload_reduction.txt";
  std::ostringstream err;
  Vireonix::AnalysisJob job(options, CARDYX_MODULE_PATH, err, false);
  OpenedDocument document(static_cast<ITrellDataDocument*>(&job.DataDocument()));
  ASSERT_NE(document.Pictures(), nullptr);
  const HWND frame = MakeFrame(1200, 600);
  IUnknown* picture = nullptr;
  ASSERT_EQ(document.Pictures()->ShowPicture(u"trace", frame, 1200, 600, u"pressure=0;volume=1",
                                             &picture),
            S_OK);
  sw::PumpUntilIdle();
  const gdi::Surface shown = sw::RenderWindow(frame);
  imagecheck::WritePicture(shown, "document_picture_trace");
  // The data window is the widest child; the lanes' scale controls stand in the column left of
  // it, and the rest (scroll bar, zoom and preview controls) lie in the row below it.
  std::vector<RECT> children, scales;
  for (HWND c = GetWindow(frame, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
    if (!IsWindowVisible(c)) continue;
    RECT r{};
    GetWindowRect(c, &r);
    char16_t name[32] = {};
    GetClassNameW(c, name, 32);
    (std::u16string(name) == u"KivScaleControl" ? scales : children).push_back(r);
  }
  ASSERT_GE(children.size(), 4u);
  const RECT data = *std::max_element(children.begin(), children.end(), [](RECT a, RECT b) {
    return (a.bottom - a.top) < (b.bottom - b.top);
  });
  EXPECT_EQ(data.top, 8);
  EXPECT_EQ(data.right, 1200 - 8);
  int belowLeftOfData = 0;
  for (const RECT& r : children) {
    if (r.top == data.top) continue;
    EXPECT_GT(r.top, data.bottom);
    EXPECT_LE(r.bottom, 600);
    if (r.right <= data.left) ++belowLeftOfData;  // the preview control, in the left column
  }
  EXPECT_EQ(belowLeftOfData, 1);
  ASSERT_EQ(scales.size(), 2u);  // one per lane
  for (const RECT& r : scales) {
    EXPECT_EQ(r.right, data.left);
    EXPECT_GT(r.right - r.left, 30);
    EXPECT_GE(r.top, data.top);
    EXPECT_LE(r.bottom, data.bottom);
  }
  // Both traces: red above blue, each in its own half of the data window.
  const int middle = (data.top + data.bottom) / 2;
  auto count = [&](COLORREF c, int top, int bottom) {
    int n = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = data.left; x < data.right; ++x) n += shown.ColorAt(x, y) == c ? 1 : 0;
    return n;
  };
  EXPECT_GT(count(Cardyx::kTracePicturePressure, data.top, middle), 1000);
  EXPECT_EQ(count(Cardyx::kTracePicturePressure, middle, data.bottom), 0);
  EXPECT_GT(count(Cardyx::kTracePictureVolume, middle, data.bottom), 1000);
  // The whole record: 20 000 samples at 20 per column fill 1 000 columns of the data area, the
  // rest of it on the left is blank, so the traces start 1 000 columns from the right end.
  int firstColumn = data.right;
  for (int x = data.left; x < data.right && firstColumn == data.right; ++x)
    for (int y = data.top; y < middle; ++y)
      if (shown.ColorAt(x, y) == Cardyx::kTracePicturePressure) {
        firstColumn = x;
        break;
      }
  EXPECT_NEAR(data.right - 1 - firstColumn, 1000, 2);
  picture->Release();
  DestroyWindow(frame);
}

}  // namespace

// ---- pv-loops: readable at every size ----------------------------------------------------------

namespace pvloops {

namespace fs = std::filesystem;

// A recording of about 200 loops, all different: the venous pressure falls through the whole
// recording, so every beat's end-diastolic volume is a little smaller than the one before.
fs::path GeneratedRecording(const fs::path& dir) {
  Cardyx::PvGen::Parameters p;
  p.durationS = 21.0;
  p.occlusionStartS = 0.0;
  p.occlusionEndS = 21.0;
  p.pvStart = 9.0;
  p.pvEnd = 2.0;
  p.pressureNoise = p.volumeNoise = 0.02;
  p.ecgColumn = false;
  const Cardyx::PvGen::Recording rec = Cardyx::PvGen::Generate(p);
  const fs::path path = dir / "two_hundred_loops.txt";
  std::ofstream(path, std::ios::binary) << Cardyx::PvGen::FormatRecording(p, rec);
  return path;
}

// A number of a legend text or relations.txt with the place of its last digit (0.01 for
// "-11.37"): the text from `start` up to the first character that is not part of a number.
struct Shown {
  double value = NAN;
  double lastDigit = NAN;
};
Shown ReadNumber(const std::string& text, std::size_t start) {
  std::size_t end = start;
  while (end < text.size() && std::strchr("0123456789.-+e", text[end]) != nullptr) ++end;
  const std::string number = text.substr(start, end - start);
  Shown s;
  s.value = std::stod(number);
  const std::size_t e = number.find('e');
  const std::string mantissa = number.substr(0, e);
  const std::size_t dot = mantissa.find('.');
  const int decimals = dot == std::string::npos ? 0 : static_cast<int>(mantissa.size() - dot - 1);
  const int exponent = e == std::string::npos ? 0 : std::stoi(number.substr(e + 1));
  s.lastDigit = std::pow(10.0, exponent - decimals);
  return s;
}

// The number after `key` in `text`.
Shown After(const std::string& text, const std::string& key) {
  const std::size_t at = text.find(key);
  EXPECT_NE(at, std::string::npos) << key << " in " << text;
  if (at == std::string::npos) return {};
  return ReadNumber(text, at + key.size());
}

// The line of relations.txt that starts with `name`.
std::string RelationsLine(const fs::path& file, const std::string& name) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(name + ":", 0) == 0) return line;
  }
  ADD_FAILURE() << "no " << name << " in " << file;
  return {};
}

std::string Narrow(const std::u16string& text) {
  std::string out;
  for (char16_t c : text) {
    if (c < 0x80)
      out += static_cast<char>(c);
    else if (c == 0xB2)
      out += "^2";
    else if (c == 0xB7)
      out += "*";
    else
      out += '?';
  }
  return out;
}

// A drawn text: its words and the pixels of the picture it covers.
struct DrawnText {
  std::string text;
  RECT box{0, 0, 0, 0};
  RECT last{0, 0, 0, 0};  // the last glyph's cell
  int em = 0;
};

// Every horizontal text drawn through a window DC of `frame` (the legend), in picture pixels.
std::vector<DrawnText> WindowTexts(HWND frame) {
  std::vector<DrawnText> texts;
  for (const gdi::Op& op : *sw::GetWindowDisplayList(frame)) {
    if (op.text.empty() || op.points.empty() || op.font.escapement != 0) continue;
    DrawnText t;
    t.text = Narrow(op.text);
    t.em = op.font.emHeight;
    const int x = op.points[0].x + op.surfaceOrigin.x, y = op.points[0].y + op.surfaceOrigin.y;
    int advance = 0;
    for (int a : op.advances) advance += a;
    const int height = op.font.ascent + op.font.descent;
    t.box = RECT{x, y, x + advance, y + height};
    const int lastAdvance = op.advances.empty() ? 0 : op.advances.back();
    t.last = RECT{x + advance - lastAdvance, y, x + advance, y + height};
    texts.push_back(t);
  }
  return texts;
}

bool Ink(COLORREF c) { return GetRValue(c) + GetGValue(c) + GetBValue(c) < 3 * 160; }
bool Inside(const RECT& inner, const RECT& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

// Runs of consecutive indexes whose flag is set.
std::vector<std::pair<int, int>> Runs(const std::vector<bool>& flags) {
  std::vector<std::pair<int, int>> runs;
  for (int i = 0; i < static_cast<int>(flags.size()); ++i) {
    if (!flags[static_cast<std::size_t>(i)]) continue;
    if (!runs.empty() && runs.back().second == i - 1) {
      runs.back().second = i;
    } else {
      runs.emplace_back(i, i);
    }
  }
  return runs;
}

struct Size {
  unsigned dpi;
  int width, height;
  const char* name;
};

class PvLoopsReadable : public ::testing::TestWithParam<Size> {};

// At 96 and 144 DPI, at the smallest size plot takes and at a large one: the legend lies in the
// picture below the plot's frame, inside its box, every entry's last glyph inked; the axis titles
// stand apart from the tick numbers (a blank line of pixels between their inks); text grows with
// the picture; the loops of the generated recording stay apart along a row through their middle.
TEST_P(PvLoopsReadable, LegendAxesAndLoops) {
  const Size& size = GetParam();
  const fs::path dir =
      fs::temp_directory_path() / ("cardyx_pv_loops_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // The screen's DPI for this picture, 96 again after it whatever the test's outcome.
  struct ScreenDpi {
    explicit ScreenDpi(unsigned dpi) { Vireonix::SetScreenDpi(dpi); }
    ~ScreenDpi() { Vireonix::SetScreenDpi(96); }
  } screenDpi(size.dpi);
  Vireonix::AnalyzeOptions options;
  options.recording = GeneratedRecording(dir);
  options.outDir = dir / "out";
  std::ostringstream out, err;
  ASSERT_EQ(Vireonix::RunAnalyze(options, CARDYX_MODULE_PATH, out, err, false), 0) << err.str();
  Vireonix::AnalysisJob job(options, CARDYX_MODULE_PATH, err, false);
  OpenedDocument document(static_cast<ITrellDataDocument*>(&job.DataDocument()));
  const HWND frame = MakeFrame(size.width, size.height);
  IUnknown* picture = nullptr;
  ASSERT_EQ(document.Pictures()->ShowPicture(u"pv-loops", frame, size.width, size.height,
                                             u"pressure=0;volume=1", &picture),
            S_OK);
  sw::PumpUntilIdle();
  const gdi::Surface shown = sw::RenderWindow(frame);
  imagecheck::WritePicture(shown, std::string("pv_loops_readable_") + size.name);
  const std::vector<DrawnText> texts = WindowTexts(frame);
  picture->Release();
  DestroyWindow(frame);
  const int w = shown.width, h = shown.height;
  ASSERT_EQ(w, size.width);
  ASSERT_EQ(h, size.height);

  // The plot's frame: the black column left of the plot and the black row below it.
  const auto black = [&](int x, int y) { return shown.ColorAt(x, y) == RGB(0, 0, 0); };
  int frameX = 0, frameY = 0, best = 0;
  for (int x = 0; x < w / 2; ++x) {
    int n = 0;
    for (int y = 0; y < h; ++y) n += black(x, y);
    if (n > best) best = n, frameX = x;
  }
  best = 0;
  for (int y = 0; y < h; ++y) {
    int n = 0;
    for (int x = 0; x < w; ++x) n += black(x, y);
    if (n > best) best = n, frameY = y;
  }
  ASSERT_GT(frameX, 0);
  ASSERT_GT(frameY, h / 3);

  // The legend's box: its border's long lines (rows, then columns of the border's colour over
  // half the picture's width or the box's height), inside the picture and below the frame.
  const auto border = [&](int x, int y) {
    return shown.ColorAt(x, y) == Cardyx::kPictureLegendBorderColour;
  };
  RECT box{w, h, -1, -1};
  for (int y = 0; y < h; ++y) {
    int n = 0;
    for (int x = 0; x < w; ++x) n += border(x, y);
    if (n < w / 2) continue;
    box.top = std::min<LONG>(box.top, y);
    box.bottom = std::max<LONG>(box.bottom, y + 1);
  }
  for (int x = 0; x < w; ++x) {
    int n = 0;
    for (int y = box.top; y < box.bottom; ++y) n += border(x, y);
    if (n < (box.bottom - box.top) / 2) continue;
    box.left = std::min<LONG>(box.left, x);
    box.right = std::max<LONG>(box.right, x + 1);
  }
  ASSERT_LT(box.left, box.right);
  EXPECT_TRUE(Inside(box, RECT{0, 0, w, h}));
  ASSERT_GT(box.top, frameY + 2);
  // Its entries: inside the box, the last glyph inked.
  const double unit = size.dpi / 96.0 * std::max(1.0, std::min(w / 800.0, h / 600.0));
  std::map<std::string, DrawnText> legend;
  for (const DrawnText& t : texts) {
    for (const char* start :
         {"Loops (n = ", "End-systolic points", "End-diastolic points", "ESPVR: ", "EDPVR: "}) {
      if (t.text.rfind(start, 0) == 0) legend[start] = t;
    }
  }
  ASSERT_EQ(legend.size(), 5u);
  for (const auto& [start, t] : legend) {
    EXPECT_TRUE(Inside(t.box, box)) << t.text;
    int ink = 0;
    for (int y = t.last.top; y < t.last.bottom; ++y) {
      for (int x = t.last.left; x < t.last.right; ++x) ink += Ink(shown.ColorAt(x, y));
    }
    EXPECT_GT(ink, 0) << t.text;
    // 9 points at the DPI, growing with a picture larger than 800 x 600.
    EXPECT_EQ(t.em, static_cast<int>(std::lround(12 * unit))) << t.text;
  }

  // Rows below the frame down to the legend: ticks, numbers, title, each apart from the next.
  // Columns left of the frame: title, numbers, ticks.
  std::vector<bool> rows(static_cast<std::size_t>(box.top - frameY - 2), false);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    for (int x = 0; x < w; ++x) rows[i] = rows[i] || Ink(shown.ColorAt(x, frameY + 2 + int(i)));
  }
  std::vector<bool> columns(static_cast<std::size_t>(frameX - 1), false);
  for (std::size_t i = 0; i < columns.size(); ++i) {
    for (int y = 0; y < frameY; ++y) columns[i] = columns[i] || Ink(shown.ColorAt(int(i), y));
  }
  const auto describe = [](const std::vector<std::pair<int, int>>& runs) {
    std::string text;
    for (const auto& [first, last] : runs)
      text += " " + std::to_string(first) + "-" + std::to_string(last);
    return text;
  };
  // Below the plot: the ticks (no longer than 5 units, with what of the frame's line lies below
  // its darkest row), then the numbers, then the title, whose
  // ink lies rows below the numbers' ink.
  const auto rowRuns = Runs(rows), columnRuns = Runs(columns);
  ASSERT_EQ(rowRuns.size(), 3u) << "rows below the plot:" << describe(rowRuns);
  EXPECT_LE(rowRuns[0].second - rowRuns[0].first + 1, std::lround(6 * unit));
  // Left of the plot: the title (turned, taller than three lines of text), the numbers, the
  // ticks; the numbers' columns may part between digits.
  ASSERT_GE(columnRuns.size(), 3u) << "columns left of the plot:" << describe(columnRuns);
  int titleTop = h, titleBottom = -1;
  for (int y = 0; y < frameY; ++y) {
    for (int x = columnRuns[0].first; x <= columnRuns[0].second; ++x) {
      if (!Ink(shown.ColorAt(x, y))) continue;
      titleTop = std::min(titleTop, y);
      titleBottom = std::max(titleBottom, y);
    }
  }
  EXPECT_GT(titleBottom - titleTop, 3 * std::lround(12 * unit)) << describe(columnRuns);
  const auto& ticks = columnRuns.back();
  EXPECT_LE(ticks.second - ticks.first + 1, std::lround(6 * unit)) << describe(columnRuns);

  // A row through the loops' middle: the loops' pixels come in many runs with background between
  // them, not one band.
  std::vector<bool> loopPixels(static_cast<std::size_t>(w), false);
  int top = h, bottom = 0;
  for (int y = 0; y < frameY; ++y) {
    for (int x = frameX + 1; x < w; ++x) {
      if (shown.ColorAt(x, y) != Cardyx::kPictureLoopColour) continue;
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  const int middle = (top + bottom) / 2;
  for (int x = frameX + 1; x < w; ++x)
    loopPixels[static_cast<std::size_t>(x)] =
        shown.ColorAt(x, middle) == Cardyx::kPictureLoopColour;
  const auto runs = Runs(loopPixels);
  if (size.width >= 800) {
    EXPECT_GE(runs.size(), 60u) << "row " << middle;
  }
  std::cout << size.name << ": " << runs.size() << " runs of loop pixels in row " << middle << "\n";

  // The legend's coefficients are relations.txt's to the digits it shows.
  const fs::path relations = dir / "out" / "relations.txt";
  const std::string espvr = RelationsLine(relations, "ESPVR linear");
  const std::string edpvr = RelationsLine(relations, "EDPVR exponential");
  const std::string es = legend["ESPVR: "].text, ed = legend["EDPVR: "].text;
  const auto agrees = [](const Shown& legendNumber, double fileValue, const std::string& what) {
    EXPECT_LE(std::fabs(legendNumber.value - fileValue), 0.5 * legendNumber.lastDigit * (1 + 1e-9))
        << what << ": legend " << legendNumber.value << ", relations.txt " << fileValue;
  };
  // Every point in the legend has a digit after it: "9378." reads as a number cut short.
  for (const std::string& text : {es, ed}) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] != '.') continue;
      EXPECT_TRUE(i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1])))
          << text;
    }
  }
  agrees(After(es, "P = "), After(espvr, "slope=").value, "ESPVR slope");
  Shown intercept = After(es, "*V - ");
  if (std::isnan(intercept.value))
    intercept = After(es, "*V + ");
  else
    intercept.value = -intercept.value;
  agrees(intercept, After(espvr, "intercept=").value, "ESPVR intercept");
  agrees(After(es, "r^2 = "), After(espvr, "r2=").value, "ESPVR r2");
  agrees(After(ed, "P = "), After(edpvr, "A=").value, "EDPVR A");
  agrees(After(ed, "exp("), After(edpvr, "k=").value, "EDPVR k");
  agrees(After(ed, "r^2 = "), After(edpvr, "r2=").value, "EDPVR r2");
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Sizes, PvLoopsReadable,
                         ::testing::Values(Size{96, 400, 300, "96dpi_400x300"},
                                           Size{96, 1600, 1200, "96dpi_1600x1200"},
                                           Size{144, 600, 450, "144dpi_600x450"},
                                           Size{144, 1600, 1200, "144dpi_1600x1200"},
                                           Size{96, 800, 600, "96dpi_800x600"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace pvloops
