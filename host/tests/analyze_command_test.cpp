// Tests of `vireonix analyze`: its options and number format in-process, and the built command
// end to end on the bundled recording (against the generator's truth), on its error cases and on a
// recording of two records.
#include "host/cli/analyze_command.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <new>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/cli/plot_command.h"
#include "host/cli/render_command.h"
#include "host/number_text.h"
#include "host/result_set.h"
#include "module/document_pictures.h"
#include "platform/base/utf.h"
#include "platform/images/image_codecs.h"
#include "platform/win/gdi/gdi.h"
#include "testsuite/imagecheck/golden.h"
#include "testsuite/pvgen/pv_generator.h"

namespace {

namespace fs = std::filesystem;
using Vireonix::AnalyzeOptions;
using Vireonix::ParseAnalyzeOptions;

// ---- Number texts ----------------------------------------------------------------------------

// Fixed texts as long as 64 characters stay fixed; longer ones become scientific with the same
// decimals. 2^200 is 1606938044258990275541962092341162602522202993782792835301376 exactly.
TEST(NumberText, FixedFallsBackToScientificWhenItCannotFit) {
  struct Case {
    double value;
    int decimals;
    const char* text;
  };
  const Case cases[] = {
      {570.04, 1, "570.0"},
      {-0.00004, 4, "-0.0000"},
      {std::ldexp(1.0, 200), 1,
       "1606938044258990275541962092341162602522202993782792835301376.0"},
      {1e62, 1, "1.0e+62"},
      {-2.5e100, 2, "-2.50e+100"},
      {1.7976931348623157e308, 4, "1.7977e+308"},
  };
  for (const Case& c : cases) EXPECT_EQ(Vireonix::FixedNumber(c.value, c.decimals), c.text);
  EXPECT_EQ(Vireonix::ShortestNumber(1e-300), "1e-300");
  EXPECT_EQ(Vireonix::SignificantNumber(-1.0 / 3.0, 6), "-0.333333");
  EXPECT_EQ(Vireonix::SignificantNumber(4.9406564584124654e-324, 9), "4.94065646e-324");
}

// The summary's numbers: in full where a view's axis would write them in full (at most the
// width of "-00000000"), else in the axis's scientific form with as many mantissa decimals as keep
// the last fixed decimal; small ones to their significant digits; -0 unsigned.
TEST(NumberText, TheSummaryWritesWideNumbersAsTheViewsAxesDo) {
  struct Case {
    double value;
    int decimals;
    const char* text;
  };
  const Case cases[] = {
      {570.04, 1, "570.0 u"},
      {5.96712, 4, "5.9671 u"},
      {9999.99994, 4, "9999.9999 u"},          // nine characters: in full
      {12345.6789, 4, "1.23456789e4 u"},       // ten: scientific, the same digits
      {-1234.56789, 4, "-1.2345679e3 u"},
      {1234567.0, 1, "1234567.0 u"},
      {12345678.0, 1, "1.23456780e7 u"},
      {3.3999999521443605e38, 4, "3.399999952144360e38 u"},
      {-1.7976931348623157e308, 4, "-1.797693134862316e308 u"},
      {-0.0, 4, "0.0000 u"},
      {-2e-6, 4, "-2e-06 u"},
      {NAN, 4, "n/a"},
      {INFINITY, 1, "n/a"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Vireonix::SummaryNumber(c.value, c.decimals, "u"), c.text) << c.value;
}

// ---- Writing the results' texts -------------------------------------------------------------

// A loop table handing over fixed UTF-8 pieces, or failing with `fails` after the first.
class FixedTable final : public ICardyxLoopTableText {
 public:
  FixedTable(std::vector<std::string> pieces, HRESULT fails)
      : pieces_(std::move(pieces)), fails_(fails) {}
  HRESULT QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override { return --refs_; }
  HRESULT WriteUtf8(ICardyxTextSink* sink, LONG) override {
    for (const std::string& piece : pieces_) {
      if (const HRESULT hr = sink->Write(piece.data(), static_cast<ULONG>(piece.size()));
          FAILED(hr))
        return hr;
      if (FAILED(fails_)) return fails_;
    }
    return S_OK;
  }
  ULONG refs_ = 1;

 private:
  std::vector<std::string> pieces_;
  HRESULT fails_;
};

// A results model answering fixed texts; its table read fails with `readFails` when set.
class FixedResults final : public ICardyxResultsExport {
 public:
  FixedResults(FixedTable& table, std::u16string relations, HRESULT readFails = S_OK)
      : table_(table), relations_(std::move(relations)), readFails_(readFails) {}
  HRESULT QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT GetLoopTable(BSTR*, LONG*) override { return E_NOTIMPL; }
  HRESULT ReadLoopTable(ICardyxLoopTableText** table, LONG* loops) override {
    *table = nullptr;
    if (FAILED(readFails_)) return readFails_;
    table_.AddRef();
    *table = &table_;
    *loops = 7;
    return S_OK;
  }
  HRESULT GetRelations(BSTR* text) override {
    *text = SysAllocStringLen(relations_.data(), static_cast<UINT>(relations_.size()));
    return S_OK;
  }
  HRESULT GetSummary(double*, double*, double*, LONG*) override { return E_NOTIMPL; }
  HRESULT FitRelationsAhead() override { return S_OK; }

 private:
  FixedTable& table_;
  std::u16string relations_;
  HRESULT readFails_;
};

std::string FileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The loop table goes to its file as the module hands it over, piece after piece, and the
// relations beside it; the module's reference to the table is given back. A table that cannot
// be read or written ends the job with its message, and neither file nor the folder made for them
// is left behind.
TEST(ResultFiles, TheTableIsWrittenAsItsPiecesComeAndAFailureLeavesNoFile) {
  const fs::path dir =
      fs::path(::testing::TempDir()) / ("result_files_pieces-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  const std::vector<std::string> pieces = {"Record\tP [mmHg]\n", "1\t\xC3\xA9\xE2\x82\xAC\n",
                                           std::string(3 << 16, 'b') + "\n",
                                           "2\t\xF0\x9F\x98\x80\n"};
  FixedTable table(pieces, S_OK);
  FixedResults results(table, u"ESPVR linear: not computable\n");
  Vireonix::ResultFiles written;
  {
    Vireonix::ResultSet set(dir);
    written = Vireonix::WriteResultFiles(results, set);
    set.Commit();
  }
  EXPECT_EQ(written.loops, 7);
  EXPECT_EQ(table.refs_, 1u);
  std::string expected;
  for (const std::string& piece : pieces) expected += piece;
  EXPECT_TRUE(FileBytes(dir / "loops.tsv") == expected);
  EXPECT_EQ(FileBytes(dir / "relations.txt"), "ESPVR linear: not computable\n");

  // Memory the module refused is the command's "out of memory" (std::bad_alloc), not a code.
  struct Failure {
    HRESULT read, write;
    const char* message;  // null: out of memory
  };
  for (const Failure& failure :
       {Failure{E_UNEXPECTED, S_OK, "the module cannot give the loop table (0x8000FFFF)"},
        Failure{S_OK, E_FAIL, "the module cannot give the loop table (0x80004005)"},
        Failure{E_OUTOFMEMORY, S_OK, nullptr}, Failure{S_OK, E_OUTOFMEMORY, nullptr}}) {
    const std::string what = failure.message ? failure.message : "out of memory";
    fs::remove_all(dir);
    FixedTable failing(pieces, failure.write);
    FixedResults broken(failing, u"ESPVR linear: not computable\n", failure.read);
    try {
      Vireonix::ResultSet set(dir);
      Vireonix::WriteResultFiles(broken, set);
      set.Commit();
      ADD_FAILURE() << "no error for " << what;
    } catch (const Vireonix::JobError& e) {
      EXPECT_EQ(e.what(), what);
    } catch (const std::bad_alloc&) {
      EXPECT_EQ(failure.message, nullptr) << "out of memory for " << what;
    }
    EXPECT_EQ(failing.refs_, 1u);
    // The folder the failed set made is gone with everything in it.
    EXPECT_FALSE(fs::exists(dir)) << what;
  }
  fs::remove_all(dir);
}

// ---- Options and numbers ----------------------------------------------------------------------

TEST(AnalyzeOptions, ReadsEveryOption) {
  const AnalyzeOptions o = ParseAnalyzeOptions(
      {"--out", "results", "rec.txt", "--pressure", "3", "--volume", "1", "--ecg", "2", "--edp",
       "ecg", "--tau", "3", "--es-mode", "1", "--sv-mode", "1", "--ef-method", "1"});
  EXPECT_EQ(o.recording, fs::path("rec.txt"));
  ASSERT_TRUE(o.outDir.has_value());
  EXPECT_EQ(*o.outDir, fs::path("results"));
  EXPECT_EQ(o.pressureChannel, 3);
  EXPECT_EQ(o.volumeChannel, 1);
  EXPECT_EQ(o.ecgChannel, 2);
  EXPECT_TRUE(o.edpFromEcg);
  EXPECT_EQ(o.tauType, 3);
  EXPECT_EQ(o.endSystolicMode, 1);
  EXPECT_EQ(o.strokeVolumeMode, 1);
  EXPECT_EQ(o.ejectionFractionMethod, 1);

  EXPECT_FALSE(o.timings);
  EXPECT_TRUE(ParseAnalyzeOptions({"--timings", "rec.txt"}).timings);

  const AnalyzeOptions d = ParseAnalyzeOptions({"rec.txt"});
  EXPECT_FALSE(d.outDir.has_value());
  EXPECT_EQ(d.pressureChannel, 0);
  EXPECT_FALSE(d.edpFromEcg);
  EXPECT_EQ(d.tauType + d.endSystolicMode + d.strokeVolumeMode + d.ejectionFractionMethod, 0);
}

TEST(AnalyzeOptions, RejectsWhatItCannotUse) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{}, "RECORDING is required"},
      {{"a.txt", "b.txt"}, "unexpected argument b.txt"},
      {{"a.txt", "--bogus", "1"}, "unknown option --bogus"},
      {{"a.txt", "--out"}, "--out: 1 required DIR missing"},
      {{"a.txt", "--tau", "4"}, "--tau: \"4\" is not one of 0, 1, 2, 3"},
      {{"a.txt", "--es-mode", "-1"}, "--es-mode: \"-1\" is not one of 0, 1"},
      {{"a.txt", "--sv-mode", "1x"}, "--sv-mode: \"1x\" is not one of 0, 1"},
      {{"a.txt", "--ef-method", "2"}, "--ef-method: \"2\" is not one of 0, 1"},
      {{"a.txt", "--pressure", "0"}, "--pressure: takes a channel number from 1, not \"0\""},
      {{"a.txt", "--edp", "volume"}, "--edp: \"volume\" is not one of pressure, ecg"},
      {{"a.txt", "--table", ""}, "--table: needs a file name"},
  };
  for (const auto& [args, message] : cases) {
    try {
      ParseAnalyzeOptions(args);
      ADD_FAILURE() << "accepted: " << message;
    } catch (const Vireonix::UsageError& e) {
      EXPECT_EQ(std::string(e.what()), message);
    }
  }
}

// ---- Running the command ----------------------------------------------------------------------

struct RunResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

class AnalyzeRun : public ::testing::Test {
 public:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("vireonix-analyze-") + info->test_suite_name() + "-" +
                       info->name() + "-" + std::to_string(::getpid());
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    dir_ = fs::temp_directory_path() / name;
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  RunResult Run(const std::vector<std::string>& args) { return RunCommand("analyze", args); }
  RunResult RunCommand(const std::string& subCommand, const std::vector<std::string>& args) {
    std::string command = Quoted(VIREONIX_PATH) + " " + subCommand;
    for (const std::string& a : args) (command += ' ') += Quoted(a);
    const fs::path out = dir_ / "stdout.txt", err = dir_ / "stderr.txt";
    command += " >" + Quoted(out.string()) + " 2>" + Quoted(err.string());
    RunResult r;
    const int status = std::system(command.c_str());
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = ReadText(out);
    r.err = ReadText(err);
    fs::remove(out);
    fs::remove(err);
    return r;
  }

  fs::path Write(const std::string& name, const std::string& text) {
    const fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  fs::path dir_;
};

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string::npos ? tab : tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

double Number(const std::string& s) {
  double v = NAN;
  std::from_chars(s.data(), s.data() + s.size(), v);
  return v;
}

// loops.tsv as a header and rows of fields.
struct LoopTable {
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
  int Column(const std::string& name) const {
    for (std::size_t i = 0; i < header.size(); ++i)
      if (header[i].substr(0, header[i].find(" [")) == name) return static_cast<int>(i);
    return -1;
  }
};

LoopTable ReadLoopTable(const fs::path& path) {
  LoopTable t;
  std::istringstream in(ReadText(path));
  std::string line;
  std::getline(in, line);
  t.header = SplitTabs(line);
  while (std::getline(in, line)) t.rows.push_back(SplitTabs(line));
  return t;
}

// The generator's truth file: the constants and each beat's onset (end-diastole) in seconds.
struct Truth {
  std::map<std::string, double> constants;
  std::vector<double> onsets;
};

Truth ReadTruth(const fs::path& path) {
  Truth truth;
  std::istringstream in(ReadText(path));
  std::string line;
  bool beats = false;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string> f = SplitTabs(line);
    if (f[0] == "beat") {
      beats = true;
    } else if (beats) {
      truth.onsets.push_back(Number(f[2]));
    } else if (f.size() == 2) {
      truth.constants[f[0]] = Number(f[1]);
    }
  }
  return truth;
}

// A relation's fields from relations.txt ("ESPVR linear: slope=… intercept=…").
std::map<std::string, double> Relation(const std::string& text, const std::string& name) {
  std::map<std::string, double> fields;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(name + ":", 0) != 0) continue;
    std::istringstream words(line.substr(name.size() + 1));
    std::string word;
    while (words >> word) {
      const std::size_t eq = word.find('=');
      if (eq != std::string::npos) fields[word.substr(0, eq)] = Number(word.substr(eq + 1));
    }
  }
  return fields;
}

// The bundled recording with each data line's fields (and the header's, when `header`) changed.
fs::path RewriteBundled(const fs::path& to,
                        const std::function<void(std::vector<std::string>&, bool header)>& edit) {
  std::istringstream in(ReadText(fs::path(CARDYX_EXAMPLES_DIR) / "mouse_lv_preload_reduction.txt"));
  std::ofstream out(to);
  bool header = true;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') {
      out << line << "\n";
      continue;
    }
    std::vector<std::string> f = SplitTabs(line);
    edit(f, header);
    header = false;
    for (std::size_t i = 0; i < f.size(); ++i) out << (i ? "\t" : "") << f[i];
    out << "\n";
  }
  return to;
}

// Where the analysis finds nothing it says why on stderr: a pressure recorded in kPa stays
// below the minimum peak height of 20 (in the channel's own unit), named with the channel's
// highest value; the files are still written. The same channel for pressure and volume is a
// usage error naming both options.
TEST_F(AnalyzeRun, NoLoopsAndOneChannelForBothAreExplained) {
  const fs::path bundled = fs::path(CARDYX_EXAMPLES_DIR) / "mouse_lv_preload_reduction.txt";
  double highest = -1;
  const fs::path kpa = RewriteBundled(dir_ / "kpa.txt", [&highest](auto& f, bool header) {
    if (header) {
      f[1] = "Pressure [kPa]";
      return;
    }
    // mmHg to kPa, kept as the reader keeps samples (32-bit floats).
    const float value = static_cast<float>(Number(f[1]) * 0.133322387415);
    highest = std::max(highest, static_cast<double>(value));
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    f[1] = text;
  });
  ASSERT_GT(highest, 10.0);  // 80 mmHg
  ASSERT_LT(highest, 11.0);
  const fs::path out = dir_ / "kpa";
  const RunResult r = Run({kpa.string(), "--out", out.string()});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("Loops found: 0\n"), std::string::npos) << r.out;
  char peak[32];
  std::snprintf(peak, sizeof peak, "%g", static_cast<double>(static_cast<float>(highest)));
  EXPECT_EQ(r.err, std::string("vireonix analyze: no loops found: no pressure peak reaches the "
                               "minimum peak height of 20 kPa (in the pressure channel's unit); "
                               "the channel's highest value is ") +
                       peak + " kPa\n");
  EXPECT_TRUE(fs::exists(out / "loops.tsv"));
  // plot cannot draw without loops, and says why.
  const RunResult plot = RunCommand("plot", {kpa.string(), "--out", out.string()});
  EXPECT_EQ(plot.exitCode, 1);
  EXPECT_EQ(plot.err.rfind("vireonix plot: no loops found to plot: no pressure peak reaches", 0),
            0u)
      << plot.err;

  // render draws its pictures all the same, and says as analyze does that they show no loops.
  const RunResult render =
      RunCommand("render", {kpa.string(), "--out", (dir_ / "render").string(), "--what", "loop"});
  EXPECT_EQ(render.exitCode, 0) << render.err;
  EXPECT_TRUE(fs::exists(dir_ / "render" / "loop.png"));
  EXPECT_EQ(render.err, std::string("vireonix render: no loops found: no pressure peak reaches the "
                                    "minimum peak height of 20 kPa (in the pressure channel's "
                                    "unit); the channel's highest value is ") +
                            peak + " kPa; the pictures show no loops\n");

  const RunResult same = Run({bundled.string(), "--pressure", "2", "--volume", "2"});
  EXPECT_EQ(same.exitCode, 2);
  EXPECT_EQ(same.err,
            "vireonix analyze: --pressure and --volume name the same channel 2: the analysis "
            "needs a pressure and a different volume channel (see vireonix analyze --help)\n");
}

// What the program can see is named: the document's Analyze on a recording whose volume is not
// titled "Volume" has no volume channel chosen (analyze takes channel 2 and finds the loops); a
// recording of a volume alone leaves no channel for the pressure, whatever the options; with
// every volume equal the exponential EDPVR is not computable.
TEST_F(AnalyzeRun, WhereNothingIsFoundTheMessagesNameTheCause) {
  const fs::path lvVol = RewriteBundled(dir_ / "lv_vol.txt", [](auto& f, bool header) {
    if (header) f[2] = "LV vol [uL]";
  });
  const RunResult document =
      RunCommand("document", {lvVol.string(), "--set", "1.27=1", "--menu",
                              "Cardyx|Analyze^ANALYZE", "--out", (dir_ / "doc").string()});
  EXPECT_EQ(document.exitCode, 0) << document.err;
  EXPECT_EQ(document.err,
            "vireonix document: no loops found: no volume channel is chosen (setting 1.2): no "
            "channel is titled \"Volume\"; the recording's channels are \"Pressure\", \"LV vol\" "
            "and \"ECG\"\n");
  const RunResult analyzed = Run({lvVol.string(), "--out", (dir_ / "lv").string()});
  EXPECT_EQ(analyzed.exitCode, 0) << analyzed.err;
  EXPECT_EQ(analyzed.out.find("Loops found: 0\n"), std::string::npos) << analyzed.out;

  const fs::path volumeOnly = Write("volume_only.txt", "Time [s]\tVolume [uL]\n0\t20\n0.001\t21\n");
  struct Case {
    std::vector<std::string> options;
    std::string how;
  };
  for (const Case& c :
       {Case{{}, "no channel is titled \"Pressure\", so the pressure is channel 1 by default, and "
                 "the volume is the channel titled \"Volume\""},
        Case{{"--volume", "1"}, "no channel is titled \"Pressure\", so the pressure is channel 1 "
                                "by default, and --volume 1 chose the volume"},
        Case{{"--pressure", "1"},
             "--pressure 1 chose the pressure, and the volume is the channel titled \"Volume\""}}) {
    std::vector<std::string> args = {volumeOnly.string()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const RunResult r = Run(args);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "vireonix analyze: the pressure and the volume would be the same channel 1: " +
                         c.how +
                         "; name a different channel for each with --pressure and --volume (see "
                         "vireonix analyze --help)\n");
  }

  const fs::path flat = RewriteBundled(dir_ / "flat.txt", [](auto& f, bool header) {
    if (!header) f[2] = "25";
  });
  const RunResult flatRun = Run({flat.string(), "--out", (dir_ / "flat").string()});
  EXPECT_EQ(flatRun.exitCode, 0) << flatRun.err;
  const std::string relations = ReadText(dir_ / "flat" / "relations.txt");
  EXPECT_NE(relations.find("\nEDPVR exponential: Ped = A*exp(k*Ved); not computable\n"),
            std::string::npos)
      << relations;
}

// --table: the Hemodynamics Table as its window's Export writes it (the job clicks that button):
// a header of the visible columns with their units, one row per loop with the loop's values
// (4 significant digits, as the table shows them) and the summary rows; the same numbers as
// loops.tsv.
TEST_F(AnalyzeRun, TableOptionWritesTheTablesCsvWithTheLoopsValues) {
  const fs::path recording = fs::path(CARDYX_EXAMPLES_DIR) / "mouse_lv_preload_reduction.txt";
  const fs::path out = dir_ / "table";
  const fs::path csv = dir_ / "table.csv";
  const RunResult r = Run({recording.string(), "--out", out.string(), "--table", csv.string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("Wrote " + csv.string() + "\n"), std::string::npos) << r.out;
  const LoopTable loops = ReadLoopTable(out / "loops.tsv");
  std::vector<std::vector<std::string>> cells;
  {
    std::istringstream in(ReadText(csv));
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      std::vector<std::string> row;
      std::stringstream split(line);
      for (std::string cell; std::getline(split, cell, ',');) row.push_back(cell);
      if (!line.empty() && line.back() == ',') row.emplace_back();
      cells.push_back(row);
    }
  }
  ASSERT_GT(cells.size(), loops.rows.size() + 1);
  // Header: an empty corner, then "Name (unit)" of every parameter in loops.tsv's order.
  const std::vector<std::string>& header = cells[0];
  ASSERT_EQ(header.size(), 1u + 31u);
  EXPECT_EQ(header[0], "");
  for (int p = 1; p <= 31; ++p) {
    std::string name = loops.header[static_cast<std::size_t>(3 + p)];
    const std::size_t bracket = name.find(" [");
    if (bracket != std::string::npos)
      name = name.substr(0, bracket) + " (" + name.substr(bracket + 2, name.size() - bracket - 3) +
             ")";
    // The export writes one byte per character: µ as the single byte 0xB5.
    for (std::size_t at; (at = name.find("\xC2\xB5")) != std::string::npos;)
      name.replace(at, 2, "\xB5");
    EXPECT_EQ(header[static_cast<std::size_t>(p)], name) << p;
  }
  // Rows: the loop's number, then its values to 4 significant digits.
  for (std::size_t row = 0; row < loops.rows.size(); ++row) {
    const std::vector<std::string>& line = cells[row + 1];
    ASSERT_EQ(line.size(), 32u) << row;
    EXPECT_EQ(line[0], std::to_string(row + 1));
    for (int p : {1, 2, 3, 7, 14, 18, 26}) {  // SW, CO, SV, Ved, HR, dP/dt max, PVA
      const double want = Number(loops.rows[row][static_cast<std::size_t>(3 + p)]);
      const double got = Number(line[static_cast<std::size_t>(p)]);
      EXPECT_NEAR(got, want, 5e-4 * std::abs(want)) << "loop " << row + 1 << " column " << p;
    }
  }
  // The summary: a header again, then Avg, …, Count over the loops.
  bool counted = false;
  for (const auto& line : cells) {
    if (line.empty() || line[0] != "Count") continue;
    counted = true;
    EXPECT_EQ(line[1], std::to_string(loops.rows.size()));
  }
  EXPECT_TRUE(counted);
  // The summary rows' names, in the file's order, are those the help gives.
  std::vector<std::string> summary;
  for (std::size_t row = loops.rows.size() + 1; row < cells.size(); ++row)
    if (!cells[row].empty() && !cells[row][0].empty()) summary.push_back(cells[row][0]);
  EXPECT_EQ(summary, (std::vector<std::string>{"Avg", "Min", "Max", "Count"}));
  // The help's lines joined, its runs of blanks taken as one.
  std::string words;
  for (char c : Run({"--help"}).out) {
    if (c == '\n') c = ' ';
    if (!(c == ' ' && !words.empty() && words.back() == ' ')) words += c;
  }
  EXPECT_NE(words.find("then the summary rows Avg, Min, Max and Count"), std::string::npos)
      << words;
}

TEST_F(AnalyzeRun, TheBundledRecordingMatchesTheGeneratorsTruth) {
  const fs::path examples = CARDYX_EXAMPLES_DIR;
  const Truth truth = ReadTruth(examples / "mouse_lv_preload_reduction.truth.txt");
  ASSERT_EQ(truth.onsets.size(), static_cast<std::size_t>(truth.constants.at("beats")));
  const fs::path out = dir_ / "demo";
  const RunResult r =
      Run({(examples / "mouse_lv_preload_reduction.txt").string(), "--out", out.string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");  // no progress bar when stderr is not a terminal

  const LoopTable table = ReadLoopTable(out / "loops.tsv");
  // Each column with its unit, from the recording's mmHg and uL (written µL as a host writes a
  // micro prefix): pressure × volume for the work and energies, volume per minute for CO, per
  // second for the rates.
  const std::vector<std::string> header = {"Record",
                                           "Loop",
                                           "First sample (from 0)",
                                           "Status (0 included, 1 excluded)",
                                           "SW [mmHg*µL]",
                                           "CO [µL/min]",
                                           "SV [µL]",
                                           "Vmax [µL]",
                                           "Vmin [µL]",
                                           "Ves [µL]",
                                           "Ved [µL]",
                                           "Pmax [mmHg]",
                                           "Pmin [mmHg]",
                                           "Pmean [mmHg]",
                                           "Pdev [mmHg]",
                                           "Pes [mmHg]",
                                           "Ped [mmHg]",
                                           "HR [bpm]",
                                           "EF [%]",
                                           "Ea [mmHg/µL]",
                                           "PowMax [mmHg*µL/s]",
                                           "dP/dt max [mmHg/s]",
                                           "dP/dt min [mmHg/s]",
                                           "dV/dt max [µL/s]",
                                           "dV/dt min [µL/s]",
                                           "P@dV/dt max [mmHg]",
                                           "P@dP/dt max [mmHg]",
                                           "V@dP/dt max [µL]",
                                           "V@dP/dt min [µL]",
                                           "PVA [mmHg*µL]",
                                           "PE [mmHg*µL]",
                                           "CE",
                                           "Tau [ms]",
                                           "ESPVR [mmHg/µL]",
                                           "Piso [mmHg]"};
  EXPECT_EQ(table.header, header);

  // relations.txt: the ten fitted relations, each with its equation, its coefficients in units,
  // r2 and n, then the ESPVR-EDPVR intersection and V0.
  {
    const std::string relations = ReadText(out / "relations.txt");
    const struct {
      const char* start;  // the line's start: name and equation
      const char* units;  // the coefficients' units in order
    } lines[] = {
        {"ESPVR linear: Pes = slope*Ves + intercept; slope=", "[mmHg/µL] [mmHg]"},
        {"ESPVR quadratic: Pes = c2*Ves^2 + c1*Ves + c0; c0=", "[mmHg] [mmHg/µL] [mmHg/µL^2]"},
        {"ESPVR perpendicular: Pes = slope*Ves + intercept, orthogonal regression; slope=",
         "[mmHg/µL] [mmHg]"},
        {"ESPVR tangent: Pes = slope*Ves + intercept, the line touching every loop's "
         "end-systolic corner; slope=",
         "[mmHg/µL] [mmHg]"},
        {"EDPVR linear: Ped = slope*Ved + intercept; slope=", "[mmHg/µL] [mmHg]"},
        {"EDPVR exponential: Ped = A*exp(k*Ved); A=", "[mmHg] [1/µL]"},
        {"PRSW: SW = slope*Ved + intercept; slope=", "[mmHg] [mmHg*µL]"},
        {"dP/dt max-EDV: dP/dt max = slope*Ved + intercept; slope=", "[mmHg/s/µL] [mmHg/s]"},
        {"PVA-EDV: PVA = slope*Ved + intercept; slope=", "[mmHg] [mmHg*µL]"},
        {"PVA-ESP: PVA = slope*Pes + intercept; slope=", "[µL] [mmHg*µL]"},
    };
    std::istringstream in(relations);
    std::vector<std::string> fitted;
    for (std::string line; std::getline(in, line);)
      if (!line.empty() && line[0] != '#') fitted.push_back(line);
    ASSERT_EQ(fitted.size(), std::size(lines) + 2) << relations;
    for (std::size_t i = 0; i < std::size(lines); ++i) {
      const std::string& line = fitted[i];
      EXPECT_EQ(line.rfind(lines[i].start, 0), 0u) << line;
      std::string units;
      for (std::size_t at = line.find(" ["); at != std::string::npos; at = line.find(" [", at + 1))
        units += (units.empty() ? "" : " ") + line.substr(at + 1, line.find(']', at) - at);
      EXPECT_EQ(units, lines[i].units) << line;
      const std::string name = line.substr(0, line.find(':'));
      const auto fields = Relation(relations, name);
      EXPECT_EQ(fields.at("n"), static_cast<double>(table.rows.size())) << line;
      EXPECT_GT(fields.at("r2"), 0.98) << line;
      EXPECT_LE(fields.at("r2"), 1.0) << line;
    }
    // V0 is the linear ESPVR's volume intercept; the intersection lies on both relations of the
    // Loop View's types, the module's own: the linear ESPVR and the exponential EDPVR.
    const auto espvr = Relation(relations, "ESPVR linear");
    const auto edpvr = Relation(relations, "EDPVR exponential");
    const auto meet = Relation(relations, "ESPVR-EDPVR intersection");
    EXPECT_NEAR(Relation(relations, "V0").at("V0"), -espvr.at("intercept") / espvr.at("slope"),
                1e-7 * std::abs(espvr.at("intercept") / espvr.at("slope")));
    EXPECT_NEAR(meet.at("P"), espvr.at("slope") * meet.at("V") + espvr.at("intercept"), 1e-6);
    EXPECT_NEAR(meet.at("P"), edpvr.at("A") * std::exp(edpvr.at("k") * meet.at("V")), 1e-6);
    EXPECT_EQ(fitted[10].rfind("ESPVR-EDPVR intersection: ", 0), 0u);
    EXPECT_NE(fitted[10].find(" [µL] P="), std::string::npos) << fitted[10];
    EXPECT_EQ(fitted[11].rfind("V0: ", 0), 0u);
    EXPECT_NE(fitted[11].find(" [µL]"), std::string::npos) << fitted[11];
  }

  // A loop runs from one end-diastole to the next, so the truth's beats (whole cycles inside the
  // recording) give one loop fewer; either edge may add or lose one partial cycle.
  const int loops = static_cast<int>(table.rows.size());
  EXPECT_NEAR(loops, static_cast<int>(truth.onsets.size()) - 1, 1);
  // Every loop starts at a distinct end-diastole of the model: the detector's refinement keeps
  // the tick within 3 samples (3 ms) of the model's onset of contraction.
  const int hr = table.Column("HR");
  std::vector<bool> used(truth.onsets.size(), false);
  double hrSum = 0;
  for (const auto& row : table.rows) {
    ASSERT_EQ(row.size(), table.header.size());
    EXPECT_EQ(row[0], "1");
    EXPECT_EQ(row[3], "0");
    // PVA = SW + PE (the potential energy left in the ventricle), CE = SW / PVA.
    const double sw = Number(row[4]), pva = Number(row[4 + 25]), pe = Number(row[4 + 26]);
    EXPECT_NEAR(pva, sw + pe, 1e-6 * pva);
    EXPECT_NEAR(Number(row[4 + 27]), sw / pva, 1e-6);
    const double first = Number(row[2]);
    bool matched = false;
    for (std::size_t b = 0; b < truth.onsets.size() && !matched; ++b) {
      if (!used[b] && std::abs(first - truth.onsets[b] * 1000.0) <= 3.0) used[b] = matched = true;
    }
    EXPECT_TRUE(matched) << "loop at sample " << first;
    hrSum += Number(row[static_cast<std::size_t>(hr)]);
  }
  // Each loop lasts a whole number of samples (105 or 106 at 1 kHz for a period of 105.26 ms),
  // so one loop's rate is off by up to 0.6%; the mean over the loops by far less.
  const double heartRate = truth.constants.at("heartRateBpm");
  EXPECT_NEAR(hrSum / loops, heartRate, 0.002 * heartRate);

  // ESPVR: the model's end-systolic points lie on P = emax (V - v0). The module's end-systole is
  // the point of maximal P/V, a few samples from the model's maximal P/(V - v0) on the same
  // corner, and the samples carry ±0.15 mmHg/uL noise: the fitted slope stays within 2% of emax,
  // and its volume intercept (V0 = -intercept / slope, an extrapolation across the 12 uL the
  // preload reduction spans) within 0.25 uL.
  const std::string relations = ReadText(out / "relations.txt");
  const auto espvr = Relation(relations, "ESPVR linear");
  const double emax = truth.constants.at("emax"), v0 = truth.constants.at("v0");
  ASSERT_TRUE(espvr.count("slope")) << relations;
  EXPECT_NEAR(espvr.at("slope"), emax, 0.02 * emax);
  EXPECT_NEAR(-espvr.at("intercept") / espvr.at("slope"), v0, 0.25);
  EXPECT_EQ(espvr.at("n"), loops);
  EXPECT_GT(espvr.at("r2"), 0.99);
  // The diastolic elastance of the model is emin: the linear EDPVR's slope within 5% (end-
  // diastolic points carry the same noise on a pressure range of only 5 mmHg).
  const auto edpvr = Relation(relations, "EDPVR linear");
  ASSERT_TRUE(edpvr.count("slope")) << relations;
  EXPECT_NEAR(edpvr.at("slope"), 0.12, 0.05 * 0.12);
  for (const char* name : {"ESPVR quadratic", "ESPVR perpendicular", "ESPVR tangent",
                           "EDPVR exponential", "PVA-ESP"}) {
    EXPECT_NE(relations.find(std::string(name) + ":"), std::string::npos) << name;
  }

  // The summary repeats what the files hold.
  EXPECT_NE(r.out.find("Loops found: " + std::to_string(loops) + "\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Mean heart rate: 570.0 beats/min"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Wrote " + (out / "loops.tsv").string()), std::string::npos);
  EXPECT_NE(r.out.find("Wrote " + (out / "relations.txt").string()), std::string::npos);
}

TEST_F(AnalyzeRun, LoopsFromTheEcgFindTheSameBeats) {
  const fs::path examples = CARDYX_EXAMPLES_DIR;
  const Truth truth = ReadTruth(examples / "mouse_lv_preload_reduction.truth.txt");
  const fs::path out = dir_ / "ecg";
  const RunResult r = Run({(examples / "mouse_lv_preload_reduction.txt").string(), "--out",
                           out.string(), "--edp", "ecg"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const LoopTable table = ReadLoopTable(out / "loops.tsv");
  ASSERT_FALSE(table.rows.empty());
  // From the ECG a loop starts at the R peak, electroMechDelayS (8 ms) before the onset.
  const double delay = 0.008;
  EXPECT_NEAR(static_cast<int>(table.rows.size()), static_cast<int>(truth.onsets.size()) - 1, 1);
  for (const auto& row : table.rows) {
    const double first = Number(row[2]) / 1000.0;
    double nearest = 1e9;
    for (double onset : truth.onsets) nearest = std::min(nearest, std::abs(onset - delay - first));
    EXPECT_LE(nearest, 0.0015) << "loop at " << first << " s";
  }
}

struct ErrorCase {
  const char* name;
  const char* file;           // written into the test's folder as rec.txt; null: no file
  const char* channelOption;  // extra option and value, or null
  const char* value;
  int exitCode;
  const char* message;  // stderr after "vireonix analyze: <folder>/"
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class AnalyzeErrors : public AnalyzeRun, public ::testing::WithParamInterface<ErrorCase> {};

// Runs the command on dir_/rec.txt (written from `file` unless null) with an earlier result in
// the output folder, and expects `message` ("@" stands for the recording's path) as the one line
// on stderr, the exit code, nothing on stdout and the output folder as it was.
void ExpectOneErrorAndNothingWritten(AnalyzeRun& run, const fs::path& dir, const std::string* file,
                                     std::vector<std::string> extraArgs, int exitCode,
                                     const std::string& message) {
  const fs::path recording = dir / "rec.txt";
  if (file != nullptr) std::ofstream(recording, std::ios::binary) << *file;
  // Results of an earlier run stay as they were.
  const fs::path out = dir / "out";
  fs::create_directories(out);
  std::ofstream(out / "loops.tsv") << "earlier\n";
  std::vector<std::string> args = {recording.string(), "--out", out.string()};
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  const RunResult r = run.Run(args);
  EXPECT_EQ(r.exitCode, exitCode);
  const std::string prefix = "vireonix analyze: ";
  std::string expected = message;
  const std::size_t at = expected.find("@");
  if (at != std::string::npos) expected.replace(at, 1, recording.string());
  EXPECT_EQ(r.err, prefix + expected + "\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(ReadText(out / "loops.tsv"), "earlier\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 1);
}

TEST_P(AnalyzeErrors, OneLineOnStderrAndNothingWritten) {
  const ErrorCase& c = GetParam();
  const std::string file = c.file != nullptr ? c.file : "";
  std::vector<std::string> extra;
  if (c.channelOption != nullptr) extra = {c.channelOption, c.value};
  ExpectOneErrorAndNothingWritten(*this, dir_, c.file != nullptr ? &file : nullptr, extra,
                                  c.exitCode, c.message);
}

const char kThreeChannels[] =
    "Time [s]\tPressure [mmHg]\tVolume [uL]\tECG [mV]\n"
    "0\t10\t50\t0\n"
    "0.001\t11\t49\t0.1\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, AnalyzeErrors,
    ::testing::Values(
        ErrorCase{"MissingFile", nullptr, nullptr, nullptr, 1,
                  "@: cannot open (No such file or directory)"},
        ErrorCase{"MalformedHeader", "# made by hand\nTime [s]\tPressure\n0\t1\n", nullptr, nullptr,
                  1, "@:2: malformed header: column 2 \"Pressure\" is not \"Title [unit]\""},
        ErrorCase{"MalformedLine",
                  "Time [s]\tPressure [mmHg]\tVolume [uL]\n0\t1\t2\n0.001\t1\t2\n0.002\t1\tx\n",
                  nullptr, nullptr, 1, "@:4: column 3: \"x\" is not a number"},
        ErrorCase{"ShortLine", "Time [s]\tPressure [mmHg]\tVolume [uL]\n0\t1\t2\n#record\n0\t1\n",
                  nullptr, nullptr, 1, "@:4: expected 3 tab-separated values, found 2"},
        // A control character in a title or unit would reach the tables' headers and the
        // summary: refused with its line and byte column.
        ErrorCase{"CarriageReturnInAUnit", "Time [s]\tPressure [mm\rHg]\tVolume [uL]\n0\t1\t2\n",
                  nullptr, nullptr, 1,
                  "@:1:22: malformed header: a control character (U+000D) in a title or unit"},
        ErrorCase{"EscapeInATitle", "# a comment\nTime [s]\tP [mmHg]\tVol\x1B[2Jume [uL]\n0\t1\t2\n",
                  nullptr, nullptr, 1,
                  "@:2:22: malformed header: a control character (U+001B) in a title or unit"},
        ErrorCase{"C1ControlInATitle", "Time [s]\tP\xC2\x85 [mmHg]\tV [uL]\n0\t1\t2\n", nullptr,
                  nullptr, 1,
                  "@:1:11: malformed header: a control character (U+0085) in a title or unit"},
        ErrorCase{"NoSamples", "# nothing recorded\nTime [s]\tPressure [mmHg]\tVolume [uL]\n",
                  nullptr, nullptr, 1, "@: no samples"},
        // Texts of values that are not finite numbers.
        ErrorCase{"NanText", "Time [s]\tP [mmHg]\tV [uL]\n0\t1\t2\n0.001\tNaN\t2\n", nullptr,
                  nullptr, 1, "@:3: column 2: \"NaN\" is not a number"},
        ErrorCase{"InfinityText", "Time [s]\tP [mmHg]\tV [uL]\n0\t1\tinf\n", nullptr, nullptr, 1,
                  "@:2: column 3: \"inf\" is not a number"},
        ErrorCase{"NegativeInfinityText", "Time [s]\tP [mmHg]\tV [uL]\n0\t-Infinity\t2\n", nullptr,
                  nullptr, 1, "@:2: column 2: \"-Infinity\" is not a number"},
        ErrorCase{"BeyondTheDoubleRange", "Time [s]\tP [mmHg]\tV [uL]\n0\t1e999\t2\n", nullptr,
                  nullptr, 1,
                  "@:2: column 2: \"1e999\" is beyond the range of a sample "
                  "(3.4028234663852886e+38)"},
        ErrorCase{"NanTime", "Time [s]\tP [mmHg]\tV [uL]\nnan\t1\t2\n", nullptr, nullptr, 1,
                  "@:2: column 1: \"nan\" is not a number"},
        // A channel option naming a channel the recording lacks is refused in the words of the
        // setting's rule, a usage error; a default channel the recording lacks fails the job.
        ErrorCase{"PressureChannelMissing", kThreeChannels, "--pressure", "4", 2,
                  "--pressure 4: The pressure channel (setting 1.1) is channel 4, which the "
                  "recording does not have: it has 3 channels. (see vireonix analyze --help)"},
        ErrorCase{"DefaultVolumeChannelMissing", "Time [s]\tPressure [mmHg]\n0\t1\n0.001\t2\n",
                  nullptr, nullptr, 1,
                  "The volume channel (setting 1.2) is channel 2, which the recording does not "
                  "have: it has 1 channel."},
        ErrorCase{"EcgChannelMissing",
                  "Time [s]\tPressure [mmHg]\tVolume [uL]\n0\t10\t50\n0.001\t11\t49\n", "--edp",
                  "ecg", 1,
                  "The ECG channel is channel 3, which the recording does not have: it has 2 "
                  "channels."},
        // A channel named is checked also when nothing uses it (--edp pressure, the default).
        ErrorCase{"EcgChannelNamedButUnused",
                  "Time [s]\tPressure [mmHg]\tVolume [uL]\n0\t10\t50\n0.001\t11\t49\n", "--ecg",
                  "7", 2,
                  "--ecg 7: The ECG channel is channel 7, which the recording does not have: it has "
                  "2 channels. (see vireonix analyze --help)"},
        ErrorCase{"UnknownOption", kThreeChannels, "--speed", "2", 2,
                  "unknown option --speed (see vireonix analyze --help)"}),
    [](const auto& info) { return std::string(info.param.name); });

// Recordings far beyond any real one end in one short error line, with nothing written.
TEST_F(AnalyzeRun, AHugeLineOrHeaderIsOneShortErrorLine) {
  const std::string header = "Time [s]\tPressure [mmHg]\tVolume [uL]\n";
  // A sample line of 10 MB: its value, ten million digits, is past a sample's range, quoted cut
  // short.
  const std::string hugeLine = header + "0\t" + std::string(10'000'000, '7') + "\t1\n";
  ExpectOneErrorAndNothingWritten(
      *this, dir_, &hugeLine, {}, 1,
      "@:2: column 2: \"" + std::string(40, '7') +
          "...\" is beyond the range of a sample (3.4028234663852886e+38)");
  // A line beyond 16 MiB is refused as it is read, not held whole: ended or not.
  for (const char* end : {"\n", ""}) {
    const std::string tooLong = header + "0\t" + std::string(17 << 20, '7') + end;
    ExpectOneErrorAndNothingWritten(*this, dir_, &tooLong, {}, 1,
                                    "@:2: the line is longer than 16 MiB");
  }
  // A header of a million channels is refused before any sample is read.
  std::string wideHeader = "Time [s]";
  for (int i = 0; i < 1'000'000; ++i) wideHeader += "\tC [u]";
  wideHeader += "\n0";
  for (int i = 0; i < 1'000'000; ++i) wideHeader += "\t1";
  wideHeader += "\n";
  ExpectOneErrorAndNothingWritten(*this, dir_, &wideHeader, {}, 1,
                                  "@:1: malformed header: more than 4096 channels");
}

// The generator's pressure and volume as a recording's text, one sample every `stepS` seconds.
std::string PressureVolumeText(const Cardyx::PvGen::Recording& rec, double stepS) {
  std::string text = "Time [s]\tPressure [mmHg]\tVolume [uL]\n";
  char buffer[64];
  for (std::size_t i = 0; i < rec.pressure.size(); ++i) {
    const double values[] = {static_cast<double>(i) * stepS, rec.pressure[i], rec.volume[i]};
    for (std::size_t c = 0; c < 3; ++c) {
      const auto res = std::to_chars(buffer, buffer + sizeof buffer, values[c]);
      text.append(buffer, res.ptr);
      text += c == 2 ? '\n' : '\t';
    }
  }
  return text;
}

// A recording of alternating float extremes: its end-systolic volumes lie at ±3.4e38 µL, so the
// linear ESPVR's V0 is some 5e38 µL. The summary writes it as the views' axes write so wide a
// number, in scientific form, not as forty digits and four decimals.
TEST_F(AnalyzeRun, AWideV0IsSummarisedInScientificForm) {
  std::string text = "Time [s]\tPressure [mmHg]\tVolume [uL]\n";
  char line[96];
  for (int i = 0; i < 2000; ++i) {
    const double pressure = i % 2 ? 100 + (i / 2) % 5 : 20.0;
    const double volume = (i / 2) % 2 ? 3.4e38 : -3.4e38;
    std::snprintf(line, sizeof line, "%.9g\t%.9g\t%.9g\n", i * 1e-3, pressure, volume);
    text += line;
  }
  const RunResult r = Run({Write("extremes.txt", text).string(), "--out", (dir_ / "x").string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::size_t at = r.out.find("ESPVR V0: ");
  ASSERT_NE(at, std::string::npos) << r.out;
  const std::string v0 = r.out.substr(at + 10, r.out.find('\n', at) - at - 10);
  const std::size_t unit = v0.find(" \u00B5L");
  ASSERT_NE(unit, std::string::npos) << v0;
  const std::string number = v0.substr(0, unit);
  EXPECT_NE(number.find('e'), std::string::npos) << v0;
  EXPECT_LE(number.size(), 24u) << v0;
  EXPECT_GT(std::fabs(std::stod(number)), 1e38) << v0;
}

// A time step of 1e-300 s (which would make the heart rate about 1e302 beats/min and push the
// derivatives out of float range) is refused by the reader with one line naming the range, and
// nothing is written; at the shortest step accepted, 1 us, the summary's rate is printable and
// the same on every run (it once carried stack bytes past the number).
TEST_F(AnalyzeRun, ATinyStepIsRefusedAndTheShortestIsSummarisedTheSameEveryRun) {
  Cardyx::PvGen::Parameters p;
  p.durationS = 3.0;
  p.occlusionStartS = p.occlusionEndS = 100.0;
  const Cardyx::PvGen::Recording rec = Cardyx::PvGen::Generate(p);
  const fs::path tiny = Write("tiny-step.txt", PressureVolumeText(rec, 1e-300));
  const RunResult refused = Run({tiny.string(), "--out", (dir_ / "t").string()});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.err.find("tiny-step.txt: the sample interval of 1e-300 s is outside 1e-06 s "
                             "to 1000 s (1 MHz to 1 mHz), the range the analysis carries\n"),
            std::string::npos)
      << refused.err;
  EXPECT_FALSE(fs::exists(dir_ / "t"));

  const fs::path recording = Write("short-step.txt", PressureVolumeText(rec, 1e-6));
  const RunResult first = Run({recording.string(), "--out", (dir_ / "a").string()});
  const RunResult second = Run({recording.string(), "--out", (dir_ / "b").string()});
  ASSERT_EQ(first.exitCode, 0) << first.err;
  ASSERT_EQ(second.exitCode, 0) << second.err;
  // The same beats at 1e-6 s instead of the generator's step: the rate scales by step/1e-6.
  const double rate = p.heartRateBpm * rec.sampleIntervalS / 1e-6;
  const std::size_t at = first.out.find("Mean heart rate: ");
  ASSERT_NE(at, std::string::npos) << first.out;
  // Whole loops of 105 or 106 samples: their mean rate within 1 % of the beats'.
  EXPECT_NEAR(std::stod(first.out.substr(at + 17)), rate, 0.01 * rate) << first.out;
  EXPECT_NE(first.out.find(" beats/min\n", at), std::string::npos) << first.out;
  const auto otherFolder = [](std::string text) {
    for (std::size_t at; (at = text.find("/b/")) != std::string::npos;) text.replace(at, 3, "/a/");
    return text;
  };
  EXPECT_EQ(otherFolder(second.out), first.out);
  // Printable ASCII, and the micro sign of the volume unit (µL) in UTF-8.
  std::string plain = first.out;
  for (std::size_t at; (at = plain.find("\xC2\xB5")) != std::string::npos;) plain.replace(at, 2, "u");
  for (const char c : plain)
    EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << "byte " << int(c) << " in " << first.out;
}

// Two loops: every relation line gives r2 as a number or "not computable" (never an empty r2);
// the exponential EDPVR through the two end-diastolic points fits them exactly, r2 = 1 with n=2,
// and so does each straight line through two points.
TEST_F(AnalyzeRun, EveryRelationLineGivesItsR2OrNotComputable) {
  Cardyx::PvGen::Parameters p;
  p.durationS = 0.42;  // three beats at 570 per minute: two whole loops
  p.occlusionStartS = 0.0;
  p.occlusionEndS = 0.42;
  p.pvEnd = 2.0;  // the two end-diastolic points apart
  const Cardyx::PvGen::Recording rec = Cardyx::PvGen::Generate(p);
  const fs::path recording = Write("two-loops.txt", PressureVolumeText(rec, rec.sampleIntervalS));
  const RunResult run = Run({recording.string(), "--out", (dir_ / "two").string()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("Loops found: 2\n"), std::string::npos) << run.out;
  const std::string relations = ReadText(dir_ / "two" / "relations.txt");
  std::istringstream in(relations);
  int lines = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#' || line.rfind("ESPVR-EDPVR", 0) == 0 ||
        line.rfind("V0:", 0) == 0)
      continue;
    ++lines;
    if (line.size() >= 16 && line.compare(line.size() - 16, 16, "; not computable") == 0) continue;
    const std::size_t r2 = line.find("; r2=");
    ASSERT_NE(r2, std::string::npos) << line;
    const std::size_t n = line.find(" n=", r2);
    ASSERT_NE(n, std::string::npos) << line;
    const std::string value = line.substr(r2 + 5, n - r2 - 5);
    EXPECT_TRUE(value == "not computable" || std::isfinite(Number(value))) << line;
    EXPECT_EQ(line.substr(n), " n=2") << line;
  }
  EXPECT_EQ(lines, 10) << relations;
  const std::map<std::string, double> exponential = Relation(relations, "EDPVR exponential");
  ASSERT_TRUE(exponential.count("r2")) << relations;
  EXPECT_NEAR(exponential.at("r2"), 1.0, 1e-9) << relations;
  EXPECT_NEAR(Relation(relations, "EDPVR linear").at("r2"), 1.0, 1e-9) << relations;
}

// A number with two signs ("+-12.75" once read as -12.75, splitting a loop) and numbers past a
// sample's range in other forms are refused by `analyze` and `document` alike, with the line and
// column; nothing is written.
TEST_F(AnalyzeRun, ANumberWithTwoSignsOrPastASamplesRangeIsRefusedByEveryCommand) {
  struct Case {
    const char* field;
    const char* why;
  };
  const Case cases[] = {{"+-12.75", "is not a number"},
                        {"-+1", "is not a number"},
                        {"1e400", "is beyond the range of a sample (3.4028234663852886e+38)"},
                        {"-1e400", "is beyond the range of a sample (3.4028234663852886e+38)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    int line = 0;
    const fs::path recording = RewriteBundled(dir_ / "signs.txt", [&](std::vector<std::string>& f,
                                                                      bool header) {
      if (!header && ++line == 5000) f[1] = c.field;
    });
    const std::string want = "signs.txt:5007: column 2: \"" + std::string(c.field) + "\" " + c.why;
    for (const std::string command : {"analyze", "document"}) {
      const RunResult r = RunCommand(command, {recording.string(), "--out", (dir_ / "o").string()});
      EXPECT_EQ(r.exitCode, 1) << command;
      EXPECT_NE(r.err.find(want), std::string::npos) << command << ": " << r.err;
      EXPECT_FALSE(fs::exists(dir_ / "o")) << command;
    }
  }
}

// CR LF line ends and a byte-order mark give the very samples of the plain file: the same loops
// and relations.
TEST_F(AnalyzeRun, CrLfEndingsAndAByteOrderMarkGiveTheSameResults) {
  Cardyx::PvGen::Parameters p;
  p.durationS = 3.0;
  p.occlusionStartS = p.occlusionEndS = 100.0;
  const Cardyx::PvGen::Recording rec = Cardyx::PvGen::Generate(p);
  const std::string plain = PressureVolumeText(rec, rec.sampleIntervalS);
  std::string crlf;
  for (char c : plain) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  struct Variant {
    const char* name;
    std::string text;
  };
  const Variant variants[] = {{"plain", plain},
                              {"crlf", crlf},
                              {"bom", "\xEF\xBB\xBF" + plain},
                              {"bom-crlf", "\xEF\xBB\xBF" + crlf}};
  std::string loops, relations;
  for (const Variant& v : variants) {
    SCOPED_TRACE(v.name);
    const fs::path out = dir_ / v.name;
    const RunResult r = Run({Write(std::string(v.name) + ".txt", v.text).string(), "--out",
                             out.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("3000 samples at 1000 Hz"), std::string::npos) << r.out;
    if (loops.empty()) {
      loops = ReadText(out / "loops.tsv");
      relations = ReadText(out / "relations.txt");
      EXPECT_GT(std::count(loops.begin(), loops.end(), '\n'), 10);
    } else {
      EXPECT_EQ(ReadText(out / "loops.tsv"), loops);
      EXPECT_EQ(ReadText(out / "relations.txt"), relations);
    }
  }
}

TEST_F(AnalyzeRun, AnOutputNameTakenByAFolderLeavesEveryOutputAsItWas) {
  const fs::path out = dir_ / "out";
  fs::create_directories(out / "relations.txt");
  std::ofstream(out / "loops.tsv") << "earlier\n";
  const fs::path examples = CARDYX_EXAMPLES_DIR;
  const RunResult r =
      Run({(examples / "mouse_lv_preload_reduction.txt").string(), "--out", out.string()});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "vireonix analyze: cannot write " + (out / "relations.txt").string() +
                       ": it is a folder\n");
  EXPECT_EQ(ReadText(out / "loops.tsv"), "earlier\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 2);
}

// A --table file that cannot be written (its folder is a file, which cannot be made a folder) ends
// the run before any file is renamed: loops.tsv and relations.txt of the earlier run stay, and the
// line gives the reason.
TEST_F(AnalyzeRun, ATableThatCannotBeWrittenLeavesTheEarlierResults) {
  const fs::path out = dir_ / "out";
  fs::create_directories(out);
  std::ofstream(out / "loops.tsv") << "earlier loops\n";
  std::ofstream(out / "relations.txt") << "earlier relations\n";
  std::ofstream(dir_ / "file") << "not a folder\n";
  const fs::path table = dir_ / "file" / "table.csv";
  const RunResult r = Run({(fs::path(CARDYX_EXAMPLES_DIR) / "mouse_lv_preload_reduction.txt").string(),
                           "--out", out.string(), "--table", table.string()});
  EXPECT_EQ(r.exitCode, 1);
  // Its folder is made as --out's would be, and a file stands there.
  EXPECT_EQ(r.err, "vireonix analyze: cannot create the folder " + (dir_ / "file").string() +
                       ": File exists\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(ReadText(out / "loops.tsv"), "earlier loops\n");
  EXPECT_EQ(ReadText(out / "relations.txt"), "earlier relations\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 2);
}

// Two records of different heart rates: the table numbers loops within each record, and no loop
// takes samples or values from the other record.
TEST_F(AnalyzeRun, TwoRecordsAreNumberedPerRecordAndNeverMixed) {
  struct Part {
    double bpm;
    double seconds;
  };
  const Part parts[] = {{570.0, 3.0}, {420.0, 4.0}};
  std::string text = "Time [s]\tPressure [mmHg]\tVolume [uL]\tECG [mV]\n";
  std::vector<std::size_t> lengths;
  for (std::size_t k = 0; k < 2; ++k) {
    Cardyx::PvGen::Parameters p;
    p.heartRateBpm = parts[k].bpm;
    p.durationS = parts[k].seconds;
    p.occlusionStartS = p.occlusionEndS = 100.0;  // no preload reduction
    const Cardyx::PvGen::Recording rec = Cardyx::PvGen::Generate(p);
    if (k > 0) text += "#record\n";
    char buffer[64];
    for (std::size_t i = 0; i < rec.pressure.size(); ++i) {
      const double values[] = {static_cast<double>(i) * rec.sampleIntervalS, rec.pressure[i],
                               rec.volume[i], rec.ecg[i]};
      for (std::size_t c = 0; c < 4; ++c) {
        const auto res = std::to_chars(buffer, buffer + sizeof buffer, values[c]);
        text.append(buffer, res.ptr);
        text += c == 3 ? '\n' : '\t';
      }
    }
    lengths.push_back(rec.pressure.size());
  }
  const fs::path recording = Write("two.txt", text);
  const RunResult r = Run({recording.string(), "--out", (dir_ / "out").string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("(2 records, 7000 samples at 1000 Hz)"), std::string::npos) << r.out;

  const LoopTable table = ReadLoopTable(dir_ / "out" / "loops.tsv");
  const int hr = table.Column("HR");
  int previousRecord = 1, expectedLoop = 1;
  int perRecord[2] = {0, 0};
  for (const auto& row : table.rows) {
    const int record = std::stoi(row[0]);
    ASSERT_TRUE(record == 1 || record == 2) << row[0];
    ASSERT_GE(record, previousRecord) << "records out of order";
    if (record != previousRecord) expectedLoop = 1;
    previousRecord = record;
    EXPECT_EQ(std::stoi(row[1]), expectedLoop++);
    ++perRecord[record - 1];
    const double first = Number(row[2]);
    EXPECT_GE(first, 0);
    EXPECT_LT(first, static_cast<double>(lengths[static_cast<std::size_t>(record - 1)]));
    // Whole samples per period: 105 or 106 at 570/min, 142 or 143 at 420/min (within 0.8%).
    const double bpm = parts[record - 1].bpm;
    EXPECT_NEAR(Number(row[static_cast<std::size_t>(hr)]), bpm, 0.008 * bpm)
        << "record " << record << " loop " << row[1];
  }
  // Loops between the beats that fit into each record: duration / period, less the partial
  // cycles at either edge.
  for (int k = 0; k < 2; ++k) {
    const double beats = parts[k].seconds * parts[k].bpm / 60.0;
    EXPECT_GE(perRecord[k], static_cast<int>(beats) - 3) << "record " << k + 1;
    EXPECT_LE(perRecord[k], static_cast<int>(beats)) << "record " << k + 1;
  }
}

}  // namespace

namespace {

// ---- vireonix plot ------------------------------------------------------------------------------

TEST(PlotOptions, TakesTheSizeAndAnalyzesOptions) {
  Vireonix::PlotOptions o = Vireonix::ParsePlotOptions({"rec.txt"});
  EXPECT_EQ(o.width, 800);
  EXPECT_EQ(o.height, 600);
  EXPECT_EQ(o.analysis.recording, fs::path("rec.txt"));
  o = Vireonix::ParsePlotOptions(
      {"--size", "1200x400", "rec.txt", "--out", "--size", "--pressure", "2", "--timings"});
  EXPECT_EQ(o.width, 1200);
  EXPECT_EQ(o.height, 400);
  EXPECT_EQ(o.analysis.outDir, fs::path("--size"));  // an option's value, whatever it looks like
  EXPECT_EQ(o.analysis.pressureChannel, 2);
  EXPECT_TRUE(o.analysis.timings);
  EXPECT_EQ(o.dpi, 96u);
  o = Vireonix::ParsePlotOptions({"rec.txt", "--size", "400x4096"});
  EXPECT_EQ(o.width, 400);
  EXPECT_EQ(o.height, 4096);
  o = Vireonix::ParsePlotOptions({"rec.txt", "--size", "600x450", "--dpi", "144"});
  EXPECT_EQ(o.width, 600);
  EXPECT_EQ(o.height, 450);
  EXPECT_EQ(o.dpi, 144u);
  // The picture must hold its axes and legend: 400x300 at 96 DPI, 600x450 at 144 DPI.
  for (const char* size : {"99x600", "800x4097", "800", "800x", "x600", "800x600x1", "-800x600",
                           "800X600", " 800x600", "0x0", "100x100", "399x600", "800x299"}) {
    EXPECT_THROW(Vireonix::ParsePlotOptions({"rec.txt", "--size", size}), Vireonix::UsageError)
        << size;
  }
  for (const char* size : {"599x600", "800x449", "400x300"}) {
    EXPECT_THROW(Vireonix::ParsePlotOptions({"rec.txt", "--size", size, "--dpi", "144"}),
                 Vireonix::UsageError)
        << size;
  }
  EXPECT_THROW(Vireonix::ParsePlotOptions({"rec.txt", "--dpi", "120"}), Vireonix::UsageError);
  EXPECT_THROW(Vireonix::ParsePlotOptions({"rec.txt", "--size"}), Vireonix::UsageError);
  EXPECT_THROW(Vireonix::ParsePlotOptions({"--size", "800x600"}), Vireonix::UsageError);
  EXPECT_THROW(Vireonix::ParsePlotOptions({"rec.txt", "--colour", "red"}), Vireonix::UsageError);
}

// The smallest and largest value of a loops.tsv column.
std::pair<double, double> ColumnExtent(const LoopTable& table, const std::string& name) {
  const int c = table.Column(name);
  double low = INFINITY, high = -INFINITY;
  for (const auto& row : table.rows) {
    const double v = Number(row[static_cast<std::size_t>(c)]);
    low = std::min(low, v);
    high = std::max(high, v);
  }
  return {low, high};
}

TEST_F(AnalyzeRun, PlotDrawsTheEspvrThroughTheRowsOfItsFitAndTheLoopsInGrey) {
  const fs::path recording = fs::path(CARDYX_EXAMPLES_DIR) / "mouse_lv_preload_reduction.txt";
  const fs::path out = dir_ / "out";
  const RunResult plot = RunCommand("plot", {recording.string(), "--out", out.string()});
  ASSERT_EQ(plot.exitCode, 0) << plot.err;
  EXPECT_EQ(plot.err, "");
  EXPECT_EQ(plot.out, "Loops plotted: 188\nWrote " + (out / "pv-loops.png").string() + "\n");
  ASSERT_EQ(Run({recording.string(), "--out", out.string()}).exitCode, 0);
  const auto decoded = [](const fs::path& file) {
    const std::string png = ReadText(file);
    return img::DecodePng(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(png.data()), png.size()));
  };
  const auto picture = decoded(out / "pv-loops.png");
  ASSERT_TRUE(picture.has_value());
  ASSERT_EQ(picture->width, 800);
  ASSERT_EQ(picture->height, 600);
  imagecheck::WritePicture(*picture, "vireonix_plot_pv_loops");

  // The axes: the loops' extents of Vmin..Vmax and Pmin..Pmax widened by 5 % on each side; the
  // plot's top and right 5 pixels inside the window, its left edge just right of the frame's
  // black column and its bottom edge the frame's black row.
  const LoopTable loops = ReadLoopTable(out / "loops.tsv");
  const double vLow = ColumnExtent(loops, "Vmin").first, vHigh = ColumnExtent(loops, "Vmax").second;
  const double pLow = ColumnExtent(loops, "Pmin").first, pHigh = ColumnExtent(loops, "Pmax").second;
  const double xMin = vLow - 0.05 * (vHigh - vLow), xMax = vHigh + 0.05 * (vHigh - vLow);
  const double yMin = pLow - 0.05 * (pHigh - pLow), yMax = pHigh + 0.05 * (pHigh - pLow);
  int kLeft = 0, kBottom = 0, most = 0;
  for (int x = 0; x < 400; ++x) {
    int n = 0;
    for (int y = 0; y < 600; ++y) n += picture->ColorAt(x, y) == RGB(0, 0, 0);
    if (n > most) most = n, kLeft = x + 1;
  }
  most = 0;
  for (int y = 0; y < 600; ++y) {
    int n = 0;
    for (int x = 0; x < 800; ++x) n += picture->ColorAt(x, y) == RGB(0, 0, 0);
    if (n > most) most = n, kBottom = y;
  }
  constexpr int kTop = 5, kRight = 795;
  ASSERT_GT(kLeft, 20);
  ASSERT_LT(kLeft, 100);
  ASSERT_GT(kBottom, 400);
  ASSERT_LT(kBottom, 540);
  const double xScale = (kRight - kLeft) / (xMax - xMin), yScale = (kBottom - kTop) / (yMax - yMin);
  const std::map<std::string, double> espvr =
      Relation(ReadText(out / "relations.txt"), "ESPVR linear");
  const double slope = espvr.at("slope"), intercept = espvr.at("intercept");
  EXPECT_GT(slope, 5.0);  // the bundled recording's ESPVR is steep: about 6 mmHg/uL

  // At the columns of 15 and 80 mmHg on the line (below and above the end-systolic points drawn
  // over it), the line's row by hand (within 1 px).
  for (const double pressure : {15.0, 80.0}) {
    const int column =
        static_cast<int>(std::lround(((pressure - intercept) / slope - xMin) * xScale + kLeft));
    const double volume = xMin + (column - kLeft) / xScale;
    const int row = static_cast<int>(std::lround((yMax - (intercept + slope * volume)) * yScale + kTop));
    ASSERT_GT(row, kTop);
    ASSERT_LT(row, kBottom);
    bool onLine = false;
    for (int y = row - 1; y <= row + 1; ++y)
      onLine = onLine || picture->ColorAt(column, y) == Cardyx::kPictureEspvrColour;
    EXPECT_TRUE(onLine) << "column " << column << " row " << row;
    // Away from the line (a steep one covers about 3 rows per column) there is none of it.
    for (int y : {row - 12, row + 12})
      EXPECT_NE(picture->ColorAt(column, y), Cardyx::kPictureEspvrColour) << column << "," << y;
  }
  // The loops are grey lines: many of the plot's pixels are the loop colour, and the end-systolic
  // points red, the end-diastolic points the series' blue.
  int grey = 0, red = 0, blue = 0;
  for (int y = kTop; y < kBottom; ++y) {
    for (int x = kLeft; x < kRight; ++x) {
      const COLORREF c = picture->ColorAt(x, y);
      grey += c == Cardyx::kPictureLoopColour;
      red += c == RGB(255, 0, 0);
      blue += c == RGB(0x0C, 0xCE, 0xFF);
    }
  }
  EXPECT_GT(grey, 5000);
  EXPECT_GT(red, 500);
  EXPECT_GT(blue, 500);

  // At 144 DPI the smallest picture it takes is drawn.
  const fs::path high = dir_ / "high";
  const RunResult dpi144 = RunCommand(
      "plot", {recording.string(), "--out", high.string(), "--size", "600x450", "--dpi", "144"});
  ASSERT_EQ(dpi144.exitCode, 0) << dpi144.err;
  const auto highPicture = decoded(high / "pv-loops.png");
  ASSERT_TRUE(highPicture.has_value());
  EXPECT_EQ(highPicture->width, 600);
  EXPECT_EQ(highPicture->height, 450);
  imagecheck::WritePicture(*highPicture, "vireonix_plot_pv_loops_144dpi");
}

TEST_F(AnalyzeRun, PlotOfAMissingRecordingGivesAnalyzesErrorAndWritesNothing) {
  const fs::path missing = dir_ / "missing.txt";
  const fs::path out = dir_ / "out";
  const RunResult plot = RunCommand("plot", {missing.string(), "--out", out.string()});
  EXPECT_EQ(plot.exitCode, 1);
  EXPECT_EQ(plot.err,
            "vireonix plot: " + missing.string() + ": cannot open (No such file or directory)\n");
  EXPECT_EQ(plot.out, "");
  EXPECT_FALSE(fs::exists(out));
  const RunResult analyze = Run({missing.string(), "--out", out.string()});
  EXPECT_EQ(analyze.err.substr(analyze.err.find(':')), plot.err.substr(plot.err.find(':')));

  const RunResult usage = RunCommand("plot", {missing.string(), "--size", "10x10"});
  EXPECT_EQ(usage.exitCode, 2);
  EXPECT_EQ(
      usage.err.substr(0, usage.err.find('\n')),
      "vireonix plot: --size takes WxH with sides from 100 to 4096 pixels, not \"10x10\" (see "
      "vireonix plot --help)");
  // A size the axes and the legend do not fit in is refused before anything is read.
  const RunResult small = RunCommand("plot", {missing.string(), "--size", "100x100"});
  EXPECT_EQ(small.exitCode, 2);
  EXPECT_EQ(small.err,
            "vireonix plot: --size 100x100 is too small for the picture's axes and legend: at "
            "least 400x300 at 96 DPI (see vireonix plot --help)\n");
  const RunResult small144 =
      RunCommand("plot", {missing.string(), "--size", "500x400", "--dpi", "144"});
  EXPECT_EQ(small144.exitCode, 2);
  EXPECT_EQ(small144.err,
            "vireonix plot: --size 500x400 is too small for the picture's axes and legend: at "
            "least 600x450 at 144 DPI (see vireonix plot --help)\n");
  EXPECT_FALSE(fs::exists(out));
  const RunResult help = RunCommand("plot", {"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.out, Vireonix::PlotUsage());
}

// ---- vireonix render ----------------------------------------------------------------------------

TEST(RenderOptions, NamesFormatSizeAndDpi) {
  Vireonix::RenderOptions o = Vireonix::ParseRenderOptions({"rec.txt"});
  EXPECT_EQ(o.names, (std::vector<std::string>{"trace", "preview", "sampling", "prsw", "dpdt",
                                               "pva-edv", "pva-esp", "loop", "saline", "table",
                                               "settings", "settings-ecg", "channel-calc",
                                               "cuvette", "copy-choice"}));
  EXPECT_FALSE(o.svg);
  EXPECT_EQ(o.width, 1200);
  EXPECT_EQ(o.height, 600);
  EXPECT_EQ(o.dpi, 96u);
  o = Vireonix::ParseRenderOptions({"rec.txt", "--what", "sampling,trace,sampling", "--format",
                                    "svg", "--size", "640x480", "--dpi", "144", "--pressure",
                                    "2"});
  EXPECT_EQ(o.names, (std::vector<std::string>{"sampling", "trace"}));  // each once, as given
  EXPECT_TRUE(o.svg);
  EXPECT_EQ(o.width, 640);
  EXPECT_EQ(o.height, 480);
  EXPECT_EQ(o.dpi, 144u);
  EXPECT_EQ(o.analysis.pressureChannel, 2);
  o = Vireonix::ParseRenderOptions({"rec.txt", "--what", "preview,all"});
  EXPECT_EQ(o.names, (std::vector<std::string>{"preview", "trace", "sampling", "prsw", "dpdt",
                                               "pva-edv", "pva-esp", "loop", "saline", "table",
                                               "settings", "settings-ecg", "channel-calc",
                                               "cuvette", "copy-choice"}));
  const std::vector<std::vector<std::string>> refused = {
      {"rec.txt", "--what", "nonsense"}, {"rec.txt", "--what", "trace,"},
      {"rec.txt", "--what", ""},         {"rec.txt", "--what", "Trace"},
      {"rec.txt", "--format", "jpg"},    {"rec.txt", "--dpi", "120"},
      {"rec.txt", "--size", "99x600"},   {"rec.txt", "--what"},
      {"--what", "trace"}};
  for (const auto& args : refused) {
    EXPECT_THROW(Vireonix::ParseRenderOptions(args), Vireonix::UsageError) << args.back();
  }
}

TEST_F(AnalyzeRun, RenderWritesEachWindowAsAPictureOfTheWindowsSize) {
  const fs::path recording = fs::path(CARDYX_EXAMPLES_DIR) / "mouse_lv_preload_reduction.txt";
  const fs::path out = dir_ / "render";
  const RunResult png = RunCommand(
      "render", {recording.string(), "--out", out.string(), "--what",
                 "trace,preview,sampling,prsw,dpdt,pva-edv,pva-esp,loop,saline,table,cuvette,"
                 "copy-choice"});
  ASSERT_EQ(png.exitCode, 0) << png.err;
  EXPECT_EQ(png.err, "");
  std::string wrote;
  for (const char* name : {"trace", "preview", "sampling", "prsw", "dpdt", "pva-edv", "pva-esp",
                           "loop", "saline", "table", "cuvette", "copy-choice"}) {
    wrote += "Wrote " + (out / (std::string(name) + ".png")).string() + "\n";
    const std::string bytes = ReadText(out / (std::string(name) + ".png"));
    ASSERT_GT(bytes.size(), 24u) << name;
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << name;
    const auto picture = img::DecodePng(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    ASSERT_TRUE(picture.has_value()) << name;
    imagecheck::WritePicture(*picture, std::string("vireonix_render_") + name);
    const std::string n = name;
    if (n == "sampling" || n == "copy-choice") {
      // Sized to what they show, with a white margin of 8 pixels around it.
      EXPECT_LE(picture->width, 1200) << name;
      EXPECT_GT(picture->width, 100) << name;
      EXPECT_LT(picture->height, 300) << name;
      EXPECT_GT(picture->height, 20) << name;
      EXPECT_EQ(picture->ColorAt(2, 2), RGB(255, 255, 255)) << name;
      EXPECT_EQ(picture->ColorAt(picture->width - 3, picture->height - 3), RGB(255, 255, 255))
          << name;
      EXPECT_NE(picture->ColorAt(10, 10), RGB(255, 255, 255)) << name;  // the content's corner
      if (n == "copy-choice") {
        EXPECT_LT(picture->width, 600) << name;
        EXPECT_EQ(picture->ColorAt(picture->width / 2, picture->height - 12),
                  GetSysColor(COLOR_3DFACE));
      }
      continue;
    }
    EXPECT_EQ(picture->width, 1200) << name;
    EXPECT_EQ(picture->height, 600) << name;
  }
  EXPECT_EQ(png.out, wrote);
  const RunResult svg = RunCommand("render", {recording.string(), "--out", out.string(),
                                              "--format", "svg", "--size", "600x300"});
  ASSERT_EQ(svg.exitCode, 0) << svg.err;
  for (const char* name : {"trace", "preview", "sampling", "prsw", "dpdt", "pva-edv", "pva-esp",
                           "loop", "saline", "table", "cuvette", "copy-choice"}) {
    const std::string text = ReadText(out / (std::string(name) + ".svg"));
    ASSERT_NE(text.find("<svg"), std::string::npos) << name;
    if (std::string(name) != "copy-choice") {  // the dialog's own size
      EXPECT_NE(text.find("width=\"600"), std::string::npos) << name;
    }
    EXPECT_NE(text.find("</svg>"), std::string::npos) << name;
  }
  // Nothing but the twenty-seven pictures (the twelve windows as PNG, those and the three
  // dialogs as SVG) is left in the folder.
  int files = 0;
  for (const auto& entry : fs::directory_iterator(out)) {
    ++files;
    EXPECT_EQ(entry.path().string().find(".tmp-"), std::string::npos) << entry.path();
  }
  EXPECT_EQ(files, 27);
}

// Every window is drawn that the recording allows: on a recording without an ECG channel,
// render with no --what or with "all" leaves settings-ecg out, says so and why on stderr and
// writes the other fourteen pictures (exit 0); named in --what, settings-ecg fails the run as
// before (exit 1, nothing written), alone or among others.
TEST_F(AnalyzeRun, RenderOfEveryWindowLeavesOutWhatTheRecordingDoesNotAllow) {
  // The bundled recording without its ECG column (the fourth).
  std::ifstream in(fs::path(CARDYX_EXAMPLES_DIR) / "mouse_lv_preload_reduction.txt");
  std::string text, line;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] != '#') line = line.substr(0, line.rfind('\t'));
    text += line + "\n";
  }
  const fs::path recording = Write("no_ecg.txt", text);
  const std::string leftOut =
      "vireonix render: left out settings-ecg: settings-ecg needs a channel titled ECG in the "
      "recording, or --ecg naming one\n";
  int run = 0;
  for (const std::vector<std::string>& what :
       {std::vector<std::string>{}, {"--what", "all"}, {"--what", "loop,all"}}) {
    const fs::path out = dir_ / ("every" + std::to_string(++run));
    std::vector<std::string> args{recording.string(), "--out", out.string(), "--size", "300x200"};
    args.insert(args.end(), what.begin(), what.end());
    const RunResult r = RunCommand("render", args);
    SCOPED_TRACE(::testing::PrintToString(what));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, leftOut);
    std::size_t wrote = 0;
    for (const std::string& name : Vireonix::RenderNames()) {
      const bool drawn = name != "settings-ecg";
      EXPECT_EQ(fs::exists(out / (name + ".png")), drawn) << name;
      const std::string announced = "Wrote " + (out / (name + ".png")).string() + "\n";
      EXPECT_EQ(r.out.find(announced) != std::string::npos, drawn) << name;
      wrote += drawn;
    }
    EXPECT_EQ(wrote, 14u);
  }
  for (const char* what : {"settings-ecg", "trace,settings-ecg"}) {
    const fs::path out = dir_ / "named";
    const RunResult r = RunCommand("render", {recording.string(), "--out", out.string(), "--what",
                                              what, "--size", "300x200"});
    EXPECT_EQ(r.exitCode, 1) << what;
    EXPECT_EQ(r.err,
              "vireonix render: settings-ecg needs a channel titled ECG in the recording, or --ecg "
              "naming one\n")
        << what;
    EXPECT_EQ(r.out, "") << what;
    EXPECT_FALSE(fs::exists(out / "trace.png")) << what;
  }
}

// Render's window table, each window on a recording without an ECG channel: a window the
// recording allows is drawn named alone, and beside "all" either way round (every other window
// written too, settings-ecg left out and said); one it does not allow (settings-ecg, the one
// window that needs more than the pressure and volume) fails named alone and fails as well
// named beside "all": exit 1, its reason as the one line, no picture written or announced.
class RenderWindowTable : public AnalyzeRun, public ::testing::WithParamInterface<std::string> {};

TEST_P(RenderWindowTable, ANamedWindowIsWantedBesideAll) {
  const std::string& name = GetParam();
  std::ifstream in(fs::path(CARDYX_EXAMPLES_DIR) / "mouse_lv_preload_reduction.txt");
  std::string text, line;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] != '#') line = line.substr(0, line.rfind('\t'));
    text += line + "\n";
  }
  const fs::path recording = Write("no_ecg.txt", text);
  const std::string reason =
      "settings-ecg needs a channel titled ECG in the recording, or --ecg naming one";
  const bool allowed = name != "settings-ecg";
  int run = 0;
  for (const std::string& what : {name, "all," + name, name + ",all"}) {
    SCOPED_TRACE(what);
    const fs::path out = dir_ / ("out" + std::to_string(++run));
    const RunResult r = RunCommand(
        "render", {recording.string(), "--out", out.string(), "--what", what, "--size", "100x100"});
    if (!allowed) {
      EXPECT_EQ(r.exitCode, 1);
      EXPECT_EQ(r.err, "vireonix render: " + reason + "\n");
      EXPECT_EQ(r.out, "");
      EXPECT_TRUE(!fs::exists(out) || fs::is_empty(out));
      continue;
    }
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const bool every = what != name;
    EXPECT_EQ(r.err, every ? "vireonix render: left out settings-ecg: " + reason + "\n" : "");
    for (const std::string& n : Vireonix::RenderNames()) {
      const bool drawn = n == name || (every && n != "settings-ecg");
      EXPECT_EQ(fs::exists(out / (n + ".png")), drawn) << n;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryWindow, RenderWindowTable,
                         ::testing::ValuesIn(Vireonix::RenderNames()),
                         [](const auto& info) {
                           std::string n = info.param;
                           for (char& c : n)
                             if (c == '-') c = '_';
                           return n;
                         });

// settings-ecg detects from the channel --ecg names, as analyze does, whatever its title: the
// bundled recording with its ECG channel (the third) titled "Lead II" draws with --ecg 3 the
// picture the original draws from its channel titled ECG, named in --what and among every window
// (nothing left out, with --edp ecg too); without --ecg it needs the title, named or not.
TEST_F(AnalyzeRun, RenderDetectsQrsEventsOnTheChannelEcgNames) {
  const fs::path original = fs::path(CARDYX_EXAMPLES_DIR) / "mouse_lv_preload_reduction.txt";
  std::string text = ReadText(original);
  const std::size_t title = text.find("ECG [mV]");
  ASSERT_NE(title, std::string::npos);
  text.replace(title, 3, "Lead II");
  const fs::path lead = Write("lead.txt", text);
  const auto picture = [](const fs::path& file) {
    const std::string bytes = ReadText(file);
    auto decoded = img::DecodePng(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    return decoded ? decoded->pixels : decltype(decoded->pixels){};
  };
  const RunResult byTitle = RunCommand(
      "render", {original.string(), "--out", (dir_ / "title").string(), "--what", "settings-ecg"});
  ASSERT_EQ(byTitle.exitCode, 0) << byTitle.err;
  const auto expected = picture(dir_ / "title" / "settings-ecg.png");
  ASSERT_FALSE(expected.empty());
  const RunResult named = RunCommand("render", {lead.string(), "--out", (dir_ / "named").string(),
                                                "--what", "settings-ecg", "--ecg", "3"});
  ASSERT_EQ(named.exitCode, 0) << named.err;
  EXPECT_EQ(named.err, "");
  EXPECT_TRUE(picture(dir_ / "named" / "settings-ecg.png") == expected);
  const RunResult every = RunCommand("render", {lead.string(), "--out", (dir_ / "every").string(),
                                                "--edp", "ecg", "--ecg", "3", "--size", "300x200"});
  ASSERT_EQ(every.exitCode, 0) << every.err;
  EXPECT_EQ(every.err, "");
  EXPECT_TRUE(picture(dir_ / "every" / "settings-ecg.png") == expected);
  const std::string noTitle =
      "settings-ecg needs a channel titled ECG in the recording, or --ecg naming one\n";
  const RunResult unnamed = RunCommand(
      "render", {lead.string(), "--out", (dir_ / "unnamed").string(), "--what", "settings-ecg"});
  EXPECT_EQ(unnamed.exitCode, 1);
  EXPECT_EQ(unnamed.err, "vireonix render: " + noTitle);
  const RunResult all = RunCommand("render", {lead.string(), "--out", (dir_ / "all").string(),
                                              "--what", "loop,all", "--size", "300x200"});
  EXPECT_EQ(all.exitCode, 0);
  EXPECT_EQ(all.err, "vireonix render: left out settings-ecg: " + noTitle);
}

// The dialogs are pictures of their own windows: the settings dialog with its preview (loops
// from the pressure signal, and from the R peaks of a host channel on the ECG) and the channel
// calculation dialog, at 96 and at 144 DPI, where the same layout is half as large again.
TEST_F(AnalyzeRun, RenderDrawsTheDialogsInTheirOwnSizeAtEitherDpi) {
  const fs::path recording = fs::path(CARDYX_EXAMPLES_DIR) / "mouse_lv_preload_reduction.txt";
  const char* names[] = {"settings", "settings-ecg", "channel-calc", "copy-choice"};
  std::map<std::string, gdi::Surface> pictures;
  for (const char* dpi : {"96", "144"}) {
    const fs::path out = dir_ / ("dialogs" + std::string(dpi));
    const RunResult r =
        RunCommand("render", {recording.string(), "--out", out.string(), "--what",
                              "settings,settings-ecg,channel-calc,copy-choice", "--dpi", dpi});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const char* name : names) {
      const std::string bytes = ReadText(out / (std::string(name) + ".png"));
      auto picture = img::DecodePng(std::span<const std::uint8_t>(
          reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
      ASSERT_TRUE(picture.has_value()) << name << " " << dpi;
      imagecheck::WritePicture(*picture, std::string("vireonix_render_") + name + "_" + dpi + "dpi");
      pictures.emplace(std::string(name) + dpi, std::move(*picture));
    }
  }
  for (const char* name : names) {
    const gdi::Surface& small = pictures.at(std::string(name) + "96");
    const gdi::Surface& large = pictures.at(std::string(name) + "144");
    EXPECT_GT(small.width, 200) << name;
    EXPECT_LT(small.width, 1200) << name;  // the dialog, not the 1200 x 600 window behind it
    // copy-choice is its content's size with 8 pixels around it at either DPI: the content
    // scales, the margin does not. (Heights scale by the dialog font's vertical base unit, 19 / 13
    // at 144 against 96 DPI: within the 6 % allowed of 1.5.)
    const int margins = std::string(name) == "copy-choice" ? 16 : 0;
    EXPECT_NEAR(large.width - margins, (small.width - margins) * 1.5,
                (small.width - margins) * 0.06)
        << name;
    EXPECT_NEAR(large.height - margins, (small.height - margins) * 1.5,
                (small.height - margins) * 0.06)
        << name;
  }
  // Both settings pictures show the same dialog; only the detection differs.
  const gdi::Surface& pressure = pictures.at("settings96");
  const gdi::Surface& ecg = pictures.at("settings-ecg96");
  ASSERT_EQ(pressure.width, ecg.width);
  ASSERT_EQ(pressure.height, ecg.height);
  EXPECT_NE(pressure.pixels, ecg.pixels);
}

// The preview samples the first 5 s of the recording: at every interval the README accepts it
// shows them, the sample at 0 at least, though at 100 s or 1000 s 5 s is less than a sample.
// Where samples lie far apart each is a square of a few pixels scaled by the DPI (5 px at 96, 7
// at 144), not a one-pixel dot; the record's first sample stands at the record's first column,
// where the pane draws nothing left of it: its square is still whole, moved into the record.
TEST_F(AnalyzeRun, ThePreviewShowsTheSamplesOfItsFirstSecondsAtAnyInterval) {
  for (const double interval : {0.001, 0.7, 3.0, 100.0, 1000.0}) {
    for (const int dpi : {96, 144}) {
      SCOPED_TRACE(std::to_string(interval) + " s at " + std::to_string(dpi) + " DPI");
      std::ostringstream text;
      text << "Time [s]\tPressure [mmHg]\tVolume [uL]\n";
      const int count = std::max(12, static_cast<int>(std::ceil(8.0 / interval)));
      for (int k = 0; k < count; ++k) {
        text << k * interval << '\t' << 80 + 40 * std::sin(k * 0.9) << '\t'
             << 30 + 10 * std::cos(k * 0.9) << '\n';
      }
      const fs::path recording = Write("slow.txt", text.str());
      const fs::path out = dir_ / "preview";
      const RunResult render = RunCommand("render", {recording.string(), "--out", out.string(),
                                                     "--what", "preview", "--dpi",
                                                     std::to_string(dpi)});
      ASSERT_EQ(render.exitCode, 0) << render.err;
      const std::string bytes = ReadText(out / "preview.png");
      const auto picture = img::DecodePng(std::span<const std::uint8_t>(
          reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
      ASSERT_TRUE(picture.has_value());
      // The pressure trace's red (200, 0, 0) in the upper lane: how much, and its box.
      int red = 0, left = picture->width, right = -1, top = picture->height, bottom = -1;
      for (int y = 0; y < picture->height / 2; ++y)
        for (int x = 0; x < picture->width; ++x) {
          const COLORREF c = picture->ColorAt(x, y);
          if (GetRValue(c) > 150 && GetGValue(c) < 60 && GetBValue(c) < 60) {
            ++red;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
          }
        }
      EXPECT_GT(red, 0);
      if (interval >= 3.0) {
        // Half a square's side: 2 px at 96 DPI, 3 at 144.
        const int half = dpi == 96 ? 2 : 3;
        // At 100 s and 1000 s the lane shows the first sample alone: its square, whole.
        if (interval >= 100.0) {
          EXPECT_EQ(bottom - top + 1, 2 * half + 1);
          EXPECT_EQ(right - left + 1, 2 * half + 1);
          EXPECT_EQ(red, (2 * half + 1) * (2 * half + 1));
        } else {
          EXPECT_GE(bottom - top + 1, 2 * half + 1);
          EXPECT_GE(right - left + 1, 2 * half + 1);
        }
      }
      if (interval == 1000.0 || interval == 100.0 || interval == 3.0)
        imagecheck::WritePicture(*picture, "vireonix_render_preview_" +
                                               std::to_string(static_cast<int>(interval)) + "s_" +
                                               std::to_string(dpi));
    }
  }
}

// The preview at every size `render` accepts keeps its lanes room for the first sample's square
// whole: from 100 to 400 px a side, at 96 and 144 DPI, at 100 s and 1000 s the pressure lane
// shows the sample at 0 as its square of 5 px (96 DPI) or 7 px (144 DPI), and the volume lane
// its own in blue. Narrow windows once gave the lanes 6 px or none at all.
TEST_F(AnalyzeRun, ThePreviewKeepsItsLanesAndTheFirstSquareAtEverySize) {
  struct Size {
    int width, height;
  };
  const Size sizes[] = {{100, 100}, {137, 113}, {100, 400}, {400, 100}, {170, 200},
                        {211, 157}, {263, 171}, {400, 400}};
  for (const double interval : {100.0, 1000.0}) {
    std::ostringstream text;
    text << "Time [s]\tPressure [mmHg]\tVolume [uL]\n";
    for (int k = 0; k < 12; ++k)
      text << k * interval << '\t' << 80 + 40 * std::sin(k * 0.9) << '\t'
           << 30 + 10 * std::cos(k * 0.9) << '\n';
    const fs::path recording = Write("slow.txt", text.str());
    for (const int dpi : {96, 144}) {
      for (const Size& size : sizes) {
        const std::string name = std::to_string(static_cast<int>(interval)) + "s_" +
                                 std::to_string(size.width) + "x" +
                                 std::to_string(size.height) + "_" + std::to_string(dpi);
        SCOPED_TRACE(name);
        const fs::path out = dir_ / "sized";
        const RunResult render = RunCommand(
            "render", {recording.string(), "--out", out.string(), "--what", "preview", "--dpi",
                       std::to_string(dpi), "--size",
                       std::to_string(size.width) + "x" + std::to_string(size.height)});
        ASSERT_EQ(render.exitCode, 0) << render.err;
        const std::string bytes = ReadText(out / "preview.png");
        const auto picture = img::DecodePng(std::span<const std::uint8_t>(
            reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
        ASSERT_TRUE(picture.has_value());
        ASSERT_EQ(picture->width, size.width);
        // The box of each trace's colour: pressure red (200, 0, 0), volume blue.
        const auto box = [&](bool red) {
          int count = 0, left = picture->width, right = -1, top = picture->height, bottom = -1;
          for (int y = 0; y < picture->height; ++y)
            for (int x = 0; x < picture->width; ++x) {
              const COLORREF c = picture->ColorAt(x, y);
              const int r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
              if (red ? (r > 150 && g < 60 && b < 60) : (b > 150 && r < 60 && g < 60)) {
                ++count;
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
              }
            }
          return std::array<int, 3>{count, right - left + 1, bottom - top + 1};
        };
        const int side = dpi == 96 ? 5 : 7;
        const auto pressure = box(true);
        EXPECT_EQ(pressure[0], side * side);
        EXPECT_EQ(pressure[1], side);
        EXPECT_EQ(pressure[2], side);
        const auto volume = box(false);
        EXPECT_GE(volume[1], side);
        EXPECT_GE(volume[2], 1);
        if (interval == 100.0 && (size.width <= 137 || size.height <= 113))
          imagecheck::WritePicture(*picture, "vireonix_render_preview_" + name);
      }
    }
  }
}

// A time label of the trace window's axis in seconds ("5", "0.5", "4:00", "1:00:00"); false for
// any other text.
bool TimeLabelSeconds(const std::string& text, double* seconds) {
  double total = 0;
  std::size_t start = 0;
  for (;;) {
    const std::size_t colon = text.find(':', start);
    const std::string part = text.substr(start, colon == std::string::npos ? std::string::npos
                                                                             : colon - start);
    double value = 0;
    const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (part.empty() || ec != std::errc() || end != part.data() + part.size()) return false;
    total = total * 60 + value;
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  *seconds = total;
  return true;
}

// At long sample intervals the preview's samples stand across the lane where their times are on
// the time axis (read from the axis's own labels), the zoom control's ratio is the pixels a
// sample takes there, and the seconds shown are not squeezed into the lane's end. Drawn in this
// process at 640 x 480 and 96 DPI, its texts observed.
TEST_F(AnalyzeRun, ThePreviewSpreadsItsSamplesAtTheirTimesAtLongIntervals) {
  const int dpi = gdi::ScreenCaps().dpiX;
  for (const double interval : {2.0, 100.0, 1000.0}) {
    SCOPED_TRACE(interval);
    std::ostringstream text;
    text << "Time [s]\tPressure [mmHg]\tVolume [uL]\n";
    for (int k = 0; k < 12; ++k) {
      text << k * interval << '\t' << 80 + 40 * std::sin(k * 0.9) << '\t'
           << 30 + 10 * std::cos(k * 0.9) << '\n';
    }
    const fs::path recording = Write("slow.txt", text.str());
    struct Label {
      double seconds, x;
    };
    struct Placed {
      std::string text;
      double x, y;
    };
    std::map<const gdi::Surface*, std::vector<Placed>> pending;
    std::map<int, std::map<double, double>> rows;  // top -> seconds -> x, as drawn last
    std::string ratio;
    gdi::SetOpObserver([&](const gdi::Op& op, gdi::DcKind kind, const gdi::Surface* target) {
      if (target == nullptr) return;
      // The axis draws its labels into a buffer copied onto the window: a text is placed where
      // the copy of its buffer puts it.
      if (op.kind == gdi::OpKind::kText) {
        const std::string t = Utf16ToUtf8(op.text);
        if (t.size() > 1 && t[0] == 'x' && std::isdigit(static_cast<unsigned char>(t[1]))) ratio = t;
        pending[target].push_back({t, op.surfaceOrigin.x + (op.rect.left + op.rect.right) / 2.0,
                                   static_cast<double>(op.surfaceOrigin.y + op.rect.top)});
      }
      if (kind == gdi::DcKind::kMemory || target->width != 640 || target->height != 480) return;
      std::vector<Placed> placed;
      if (op.kind == gdi::OpKind::kText) {
        placed.push_back(pending[target].back());
        pending[target].clear();
      } else if (op.kind == gdi::OpKind::kBlit && op.sourceSurface != nullptr) {
        const double dx = op.surfaceOrigin.x + op.rect.left - op.sourceRect.left;
        const double dy = op.surfaceOrigin.y + op.rect.top - op.sourceRect.top;
        for (const Placed& p : pending[op.sourceSurface]) placed.push_back({p.text, p.x + dx, p.y + dy});
        pending[op.sourceSurface].clear();
      }
      double seconds = 0;
      for (const Placed& p : placed)
        // The time axis runs under the lanes, above the control row.
        if (p.y > 400 && p.y < 445 && TimeLabelSeconds(p.text, &seconds))
          rows[static_cast<int>(p.y)][seconds] = p.x;
    });
    Vireonix::RenderOptions options;
    options.analysis.recording = recording;
    options.analysis.outDir = dir_ / "spread";
    options.names = {"preview"};
    options.width = 640;
    options.height = 480;
    options.dpi = 96;
    std::ostringstream out, err;
    const int code = Vireonix::RunRender(options, CARDYX_MODULE_PATH, out, err, false);
    gdi::SetOpObserver(nullptr);
    Vireonix::SetScreenDpi(static_cast<unsigned>(dpi));
    ASSERT_EQ(code, 0) << err.str();
    const std::string bytes = ReadText(dir_ / "spread" / "preview.png");
    const auto picture = img::DecodePng(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    ASSERT_TRUE(picture.has_value());
    imagecheck::WritePicture(*picture, "vireonix_render_preview_spread_" +
                                           std::to_string(static_cast<int>(interval)) + "s");
    // The axis's row of labels (each where it was drawn last; a window may paint more than
    // once): two at least, the first and the last giving the pixels of a second.
    std::map<double, double> at;
    for (const auto& [top, row] : rows)
      if (row.size() > at.size()) at = row;
    ASSERT_GE(at.size(), 2u);
    const Label first{at.begin()->first, at.begin()->second};
    const Label last{at.rbegin()->first, at.rbegin()->second};
    const double perSecond = (last.x - first.x) / (last.seconds - first.seconds);
    const double x0 = first.x - perSecond * first.seconds;
    // The ten seconds the preview follows take half the lane or more, not a sliver.
    EXPECT_GT(perSecond * std::max(10.0, interval), 250.0);
    // The ratio reads the pixels of one sample: "xN".
    ASSERT_FALSE(ratio.empty());
    const double shown = std::stod(ratio.substr(1));
    EXPECT_NEAR(shown, perSecond * interval, perSecond * interval * 0.02) << ratio;
    // The pressure trace (200, 0, 0) runs from the first sample's time to the last sampled one
    // (those of the first 5 s, the one at 0 at least), 3 pixels either side; on the right a
    // sample's square may reach a marker's width (5 px at 96 DPI) past its time, the first
    // sample's square standing whole from the record's first column on.
    int left = INT32_MAX, right = -1;
    for (int y = 0; y < picture->height / 2; ++y)
      for (int x = 0; x < picture->width; ++x) {
        const COLORREF c = picture->ColorAt(x, y);
        if (GetRValue(c) > 150 && GetGValue(c) < 60 && GetBValue(c) < 60) {
          left = std::min(left, x);
          right = std::max(right, x);
        }
      }
    ASSERT_GE(right, 0) << "no pressure drawn";
    const double lastSampled = std::floor(5.0 / interval + 1e-9) * interval;
    EXPECT_NEAR(left, x0, 3.0);
    EXPECT_NEAR(right, x0 + perSecond * lastSampled, 5.0);
  }
}

// A first record of a few samples at other levels than the next record's (a calibration level of
// ten samples at 100, or a single sample) leaves no sample in view off its lane's scale: the
// trace picture shows the second record's trace beside the first record, the preview the sampled
// seconds of the second record, and the preview's zoom control reads its ratio, a lone sample
// taking the whole lane ("x1.1k": a thousand pixels and more, fewer than the picture's 1200).
// Drawn in this process at 1200 x 600 and 96 DPI, the ratio's text observed.
TEST_F(AnalyzeRun, AShortFirstRecordLeavesTheSamplesInViewOnTheirScales) {
  const int dpi = gdi::ScreenCaps().dpiX;
  for (const int first : {10, 1}) {
    SCOPED_TRACE(std::to_string(first) + " samples in the first record");
    std::ostringstream text;
    text << "Time [s]\tPressure [mmHg]\tVolume [uL]\n";
    for (int k = 0; k < first; ++k) text << k * 0.001 << "\t100\t100\n";
    // The second record between 10 and 70 mmHg and 10 and 50 uL: far below the first's level.
    text << "#record\n";
    for (int k = 0; k < 8000; ++k)
      text << k * 0.001 << '\t' << 40 + 30 * std::sin(k * 2 * M_PI / 500) << '\t'
           << 30 + 20 * std::cos(k * 2 * M_PI / 500) << '\n';
    const fs::path recording = Write("short-first.txt", text.str());
    std::string ratio;
    gdi::SetOpObserver([&](const gdi::Op& op, gdi::DcKind, const gdi::Surface*) {
      if (op.kind != gdi::OpKind::kText) return;
      const std::string t = Utf16ToUtf8(op.text);
      if ((t.size() > 1 && t[0] == 'x' && std::isdigit(static_cast<unsigned char>(t[1]))) ||
          (t.size() > 2 && t.substr(t.size() - 2) == ":1"))
        ratio = t;
    });
    // The preview first, alone, so that the ratio observed is its own.
    for (const char* name : {"preview", "trace"}) {
      Vireonix::RenderOptions options;
      options.analysis.recording = recording;
      options.analysis.outDir = dir_ / name;
      options.names = {name};
      options.dpi = 96;
      std::ostringstream out, err;
      const int code = Vireonix::RunRender(options, CARDYX_MODULE_PATH, out, err, false);
      gdi::SetOpObserver(nullptr);
      Vireonix::SetScreenDpi(static_cast<unsigned>(dpi));
      ASSERT_EQ(code, 0) << err.str();
    }
    for (const char* name : {"preview", "trace"}) {
      SCOPED_TRACE(name);
      const std::string bytes = ReadText(dir_ / name / (std::string(name) + ".png"));
      const auto picture = img::DecodePng(std::span<const std::uint8_t>(
          reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
      ASSERT_TRUE(picture.has_value());
      imagecheck::WritePicture(*picture, "vireonix_render_short_first_" + std::to_string(first) +
                                             "_" + name);
      // The columns holding the pressure trace's red (200, 0, 0) and the volume trace's blue.
      std::set<int> red, blue;
      for (int y = 0; y < picture->height; ++y)
        for (int x = 0; x < picture->width; ++x) {
          const COLORREF c = picture->ColorAt(x, y);
          const int r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
          if (r > 150 && g < 60 && b < 60) red.insert(x);
          if (b > 150 && r < 60 && g < 60) blue.insert(x);
        }
      if (std::string(name) == "trace") {
        // The first record (its squares) and most of the lane's width after it: the second
        // record's trace, not its first record alone.
        EXPECT_GT(red.size(), 600u);
        EXPECT_GT(blue.size(), 600u);
      } else {
        // The sampled seconds shown: one sample at least in each lane.
        EXPECT_GE(red.size(), 2u);
        EXPECT_GE(blue.size(), 2u);
      }
    }
    // The preview's ratio: ten samples over the lane as "x" and the pixels of one sample (a
    // hundred and more), a lone sample in thousands.
    ASSERT_FALSE(ratio.empty());
    ASSERT_EQ(ratio[0], 'x') << ratio;
    const bool thousands = ratio.back() == 'k';
    const double pixels = std::stod(ratio.substr(1)) * (thousands ? 1000 : 1);
    EXPECT_EQ(thousands, first == 1) << ratio;
    EXPECT_GT(pixels * first, 1000) << ratio;
    EXPECT_LT(pixels * first, 1200) << ratio;
  }
}

TEST_F(AnalyzeRun, RenderRefusesAMissingRecordingAndAnUnknownName) {
  const fs::path missing = dir_ / "missing.txt";
  const fs::path out = dir_ / "render";
  const RunResult render = RunCommand("render", {missing.string(), "--out", out.string()});
  EXPECT_EQ(render.exitCode, 1);
  EXPECT_EQ(render.err, "vireonix render: " + missing.string() +
                            ": cannot open (No such file or directory)\n");
  EXPECT_EQ(render.out, "");
  EXPECT_FALSE(fs::exists(out / "trace.png"));
  const RunResult usage = RunCommand("render", {missing.string(), "--what", "nonsense"});
  EXPECT_EQ(usage.exitCode, 2);
  EXPECT_EQ(usage.err,
            "vireonix render: --what: unknown name \"nonsense\" (see vireonix render "
            "--help)\n");
  const RunResult help = RunCommand("render", {"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.out, Vireonix::RenderUsage());
}

}  // namespace
