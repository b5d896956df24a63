// analyze_command.cpp — the `vireonix analyze` job.
#include "host/analyze_command.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <iostream>
#include <limits>
#include <memory>
#include <new>
#include <sstream>
#include <string_view>
#include <system_error>

#include "analysis/cardyx_data.h"
#include "analysis/formula_texts.h"
#include "analysis/host_results_adapter.h"
#include "analysis/loop_parameters.h"
#include "analysis/pva_formula.h"
#include "analysis/settings_source.h"
#include "host/host_data_document.h"
#include "host/kiv_host.h"
#include "host/pending_file.h"
#include "host/recording_file.h"
#include "hostclient/kiv_guids.h"
#include "platform/com/com_object.h"
#include "platform/win/kernel/code_pages.h"

namespace Vireonix {

namespace {

// Shortest round-trip text of a number in the classic format.
std::string ShortestNumber(double value) {
  // The longest text of this form has 24 characters, so 32 are enough. to_chars writes no
  // terminating zero, which is why the string is cut at the returned pointer.
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

// A value with its unit for the summary, "n/a" when there is none.
std::string FixedNumber(double value, int decimals, const std::string& unit) {
  if (!std::isfinite(value)) return "n/a";
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  return std::string(buffer, result.ptr) + " " + unit;
}

// ---- The host side of the module's internal calculated channels -----------------------------
//
// The results model reaches the recording through the host's data document
// (host/host_data_document.h) and the module's adapter (analysis/host_results_adapter.h): the
// data document keeps each registered calculation type with the text installed on it, expands
// the names of other installed types in a text when it is evaluated and hands it to the host's
// formula engine. Every channel keeps its samples in its display units, so every units
// conversion is the identity.

// ---- Progress ---------------------------------------------------------------------------------

// The host's progress object of the run, drawn as a bar on a terminal.
class RunProgress {
 public:
  RunProgress(Kiv::Host& host, std::ostream& terminal, bool draw)
      : terminal_(terminal), draw_(draw) {
    // The factory is needed only to make the progress object and is released at once. Without the
    // service progress_ stays null: the bar can still be drawn, but Update never reports a cancel.
    IProgressFactory* factory = nullptr;
    host.ServiceProvider()->GetService(host.ProgressServiceNumber(), IID_IProgressFactory,
                                       reinterpret_cast<void**>(&factory));
    if (factory != nullptr) {
      factory->CreateProgress(0, u"Processing", u"", u"", 0, &progress_);
      factory->Release();
    }
  }
  ~RunProgress() {
    if (progress_ != nullptr) progress_->Release();
    // The bar rewrites one line with a carriage return, so a line break is owed at the end, but
    // only if something was drawn.
    if (draw_ && drawn_) terminal_ << "\n" << std::flush;
  }
  // Copying would make two owners of the one progress reference, and both would release it.
  RunProgress(const RunProgress&) = delete;
  RunProgress& operator=(const RunProgress&) = delete;

  void SetText(const std::u16string& text) {
    text_ = Utf16ToUtf8(text);
    if (progress_ != nullptr) progress_->SetText(text.c_str());
  }
  // Sets the fraction done; true when the user asked to cancel.
  bool Update(double done) {
    if (progress_ != nullptr) progress_->SetFraction(done);
    if (draw_) Draw(done);
    // Only S_OK means cancel. S_FALSE is a success code as well, so a SUCCEEDED test would stop
    // runs nobody cancelled.
    return progress_ != nullptr && progress_->QueryCancel() == S_OK;
  }

 private:
  void Draw(double done) {
    constexpr int kWidth = 30;
    // Half done gives 15 of 30 cells and 50%. The cells and the percentage are rounded separately,
    // so the percentage can move while the bar stands still.
    const int filled = static_cast<int>(std::lround(std::clamp(done, 0.0, 1.0) * kWidth));
    const int percent = static_cast<int>(std::lround(std::clamp(done, 0.0, 1.0) * 100));
    // Small steps that change neither number write nothing, which keeps the terminal output short
    // on long recordings. The starting values of -1 can't match a real state.
    if (drawn_ && filled == lastFilled_ && percent == lastPercent_) return;
    terminal_ << "\rProcessing " << text_ << " ["
              << std::string(static_cast<std::size_t>(filled), '#')
              << std::string(static_cast<std::size_t>(kWidth - filled), ' ') << "] " << percent
              << "%" << std::flush;
    drawn_ = true;
    lastFilled_ = filled;
    lastPercent_ = percent;
  }

  std::ostream& terminal_;
  bool draw_;
  bool drawn_ = false;
  int lastFilled_ = -1;
  int lastPercent_ = -1;
  std::string text_;
  IProgress* progress_ = nullptr;
};

// ---- Options and channels ---------------------------------------------------------------------

int ParseInt(const std::string& option, const std::string& value, int lowest, int highest) {
  int n = 0;
  const char* end = value.data() + value.size();
  // from_chars takes no leading blank or plus sign and reports overflow through ec. Comparing ptr
  // with the end rejects trailing text, so "3x" is refused rather than read as 3.
  const auto [ptr, ec] = std::from_chars(value.data(), end, n);
  if (value.empty() || ec != std::errc() || ptr != end || n < lowest || n > highest) {
    throw UsageError(
        option + " takes " +
        (highest == std::numeric_limits<int>::max()
             ? "a channel number from " + std::to_string(lowest)
             : "an integer from " + std::to_string(lowest) + " to " + std::to_string(highest)) +
        ", not \"" + value + "\"");
  }
  return n;
}


// The ECG's R-peak source: the host's peak detector with a hysteresis of half the ECG's range.
std::u16string EcgEventSource(const HostDoc::DataDocument& document, int ecgChannel) {
  float lowest = std::numeric_limits<float>::infinity();
  float highest = -lowest;
  for (int r = 0; r < document.RecordCount(); ++r) {
    for (float v : document.Samples(r, ecgChannel)) {
      // The running value must stay the first argument: a comparison with NaN is false, so min and
      // max then return it and a NaN sample is passed over. With the arguments swapped, a NaN
      // would replace the running value.
      lowest = std::min(lowest, v);
      highest = std::max(highest, v);
    }
  }
  // Written as a negation, the test catches a channel without usable samples too, where lowest is
  // still plus and highest minus infinity.
  if (!(highest > lowest)) {
    throw JobError("ECG channel " + std::to_string(ecgChannel + 1) +
                   " is flat: there are no R peaks to find loops from");
  }
  // For an ECG on channel index 2 that runs from -0.5 to 1.5, h is 1 and the text is
  // "CMPeakDet(ch3, 1, 0)". Formula texts count channels from 1, hence the added one.
  const double h = 0.5 * (static_cast<double>(highest) - static_cast<double>(lowest));
  return u"CMPeakDet(ch" + Utf8ToUtf16(std::to_string(ecgChannel + 1)) + u", " +
         Utf8ToUtf16(ShortestNumber(h)) + u", 0)";
}

// ---- Output -----------------------------------------------------------------------------------

bool Finite(double v) { return std::isfinite(v); }

// Loops of status 0 whose (x, y) are both finite, as the results model's fits take them.
struct PointCounts {
  std::int32_t endSystolic = 0;
  std::int32_t endDiastolic = 0;
  std::int32_t pvaEndSystolic = 0;  // with a PVA as well
};

// Writes loops.tsv to `file` (in pieces of about 1 MB); the number of loops written.
std::int32_t WriteLoopTable(Cardyx::CardyxData& data, PointCounts& counts, std::ostream& file) {
  // Goes through the loop events once, writing a row for each and counting the points the
  // relations will cite. The counts must therefore be complete before BuildRelations prints them.
  std::int32_t written = 0;
  std::string t = "Record\tLoop\tFirst sample\tStatus";
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  // The extra 4096 characters leave room for the row that crosses the limit, because the size is
  // tested only after a whole row was added.
  t.reserve(kPiece + 4096);
  auto flush = [&] {
    file.write(t.data(), static_cast<std::streamsize>(t.size()));
    t.clear();
  };
  // The rows below run over the same numbers in the same order, which is what keeps values under
  // their headings. Parameter numbers start at 1.
  for (int n = 1; n <= Cardyx::kLoopParameterCount; ++n) {
    t += '\t';
    t += Utf16ToUtf8(Cardyx::GetParameterName(n, true).View());
  }
  t += '\n';
  const double pf = data.PressureFactor(), vf = data.VolumeFactor();
  Cardyx::VChanData& loops = data.First();
  std::int32_t currentRecord = -1, loopInRecord = 0;
  for (std::int32_t e = 0; e < loops.EventCount(); ++e) {
    Cardyx::CardyxEvent event;
    std::int32_t record = 0;
    if (!loops.GetLoopByEventIndex(e, event, &record)) {
      throw JobError("loop event " + std::to_string(e + 1) + " cannot be read back");
    }
    // Events with the closing status get no row and don't advance the loop numbers, so a row's
    // loop number can't be used as an event index.
    if (event.status == Cardyx::kLoopStatusClosing) continue;
    // Loop numbers restart with each record: two loops in the first record and one in the second
    // are listed as 1/1, 1/2 and 2/1.
    if (record != currentRecord) {
      currentRecord = record;
      loopInRecord = 0;
    }
    ++loopInRecord;
    ++written;
    t += std::to_string(record + 1) + '\t' + std::to_string(loopInRecord) + '\t' +
         std::to_string(event.firstSample) + '\t' + std::to_string(event.status);
    // PVA, PE and CE come from the PVA event of the loop, scaled as the results model scales
    // them; without one (no relations to compute it from) they stay empty.
    Cardyx::PVAEvent pva;
    const bool havePva = loops.GetPvaByEventIndex(e, pva);
    for (int n = 1; n <= Cardyx::kLoopParameterCount; ++n) {
      t += '\t';
      // A value that stays NaN becomes an empty cell after its tab, so every row keeps the same
      // number of columns.
      double value = NAN;
      if (!Cardyx::IsPvaParameter(n)) {
        value = Cardyx::LoopParameterValue(event, n, pf, vf);
      } else if (havePva) {
        value = Cardyx::PvaParameterValue(pva, n, pf, vf);
      }
      t += FormatTableNumber(value);
    }
    t += '\n';
    if (t.size() >= kPiece) flush();
    // Rows are written for other statuses as well, but only computed loops count as points. The
    // three counts are independent: a loop with a finite end-diastolic pair and no finite pes
    // raises only endDiastolic.
    if (event.status == Cardyx::kLoopStatusComputed) {
      if (Finite(event.ves) && Finite(event.pes)) ++counts.endSystolic;
      if (Finite(event.ved) && Finite(event.ped)) ++counts.endDiastolic;
      if (havePva && Finite(pva.pva) && Finite(event.pes)) ++counts.pvaEndSystolic;
    }
  }
  // Writes what is left below the 1 MB limit; for a small table this is the only write.
  flush();
  return written;
}

std::string Field(const char* name, double value) {
  return std::string(" ") + name + "=" + FormatTableNumber(value);
}

std::string BuildRelations(Cardyx::CardyxData& data, const PointCounts& counts, double& espvrSlope,
                           double& espvrIntercept) {
  // Tries seven fits in a fixed order and gives each one line, with "not computable" for a fit
  // that fails, so the text has the same seven lines for any recording. The variables are shared
  // between the fits and are printed only after the fit that filled them has succeeded.
  std::string s;
  const std::string es = " n=" + std::to_string(counts.endSystolic) + "\n";
  const std::string ed = " n=" + std::to_string(counts.endDiastolic) + "\n";
  double intercept = NAN, slope = NAN, r = NAN;
  // The two outputs come from the linear fit alone. They start as NaN so that the summary shows
  // "n/a" when that fit fails.
  espvrSlope = espvrIntercept = NAN;
  if (data.FitEspvrLinear(intercept, slope, r)) {
    s += "ESPVR linear:" + Field("slope", slope) + Field("intercept", intercept) + Field("r2", r) +
         es;
    espvrSlope = slope;
    espvrIntercept = intercept;
  } else {
    s += "ESPVR linear: not computable\n";
  }
  std::vector<double> c;
  // The size test guards the three subscripts that follow; a fit that returns another number of
  // coefficients is reported as not computable.
  if (data.FitEspvrQuadratic(false, c, &r) && c.size() == 3) {
    s += "ESPVR quadratic:" + Field("c0", c[0]) + Field("c1", c[1]) + Field("c2", c[2]) +
         Field("r2", r) + es;
  } else {
    s += "ESPVR quadratic: not computable\n";
  }
  if (data.FitEspvrPerpendicular(intercept, slope, r)) {
    s += "ESPVR perpendicular:" + Field("slope", slope) + Field("intercept", intercept) +
         Field("r", r) + es;
  } else {
    s += "ESPVR perpendicular: not computable\n";
  }
  if (data.FitTangentEspvr(intercept, slope, r)) {
    // This fit uses end-systolic points of its own, so the count from the loop table doesn't
    // apply. Computed loops for which GetTangentEsPoint answers 0 or more are counted here
    // instead.
    std::int32_t n = 0;
    Cardyx::VChanData& loops = data.First();
    for (std::int32_t i = 0; i < loops.LoopCount(); ++i) {
      Cardyx::CardyxEvent event;
      std::int32_t record = 0;
      float v = 0, p = 0;
      if (loops.GetLoop(i, event, &record) && event.status == Cardyx::kLoopStatusComputed &&
          data.GetTangentEsPoint(record, event.firstSample, v, p) >= 0) {
        ++n;
      }
    }
    s += "ESPVR tangent:" + Field("slope", slope) + Field("intercept", intercept) + Field("r2", r) +
         " n=" + std::to_string(n) + "\n";
  } else {
    s += "ESPVR tangent: not computable\n";
  }
  if (data.FitEdpvrLinear(intercept, slope, r)) {
    s += "EDPVR linear:" + Field("slope", slope) + Field("intercept", intercept) + Field("r2", r) +
         ed;
  } else {
    s += "EDPVR linear: not computable\n";
  }
  double a = NAN, k = NAN;
  if (data.FitEdpvrExponential(false, a, k, &r)) {
    s += "EDPVR exponential:" + Field("A", a) + Field("k", k) + Field("r2", r) + ed;
  } else {
    s += "EDPVR exponential: not computable\n";
  }
  if (data.FitPvaVsEsp(intercept, slope, r)) {
    s += "PVA-ESP linear:" + Field("slope", slope) + Field("intercept", intercept) +
         Field("r2", r) + " n=" + std::to_string(counts.pvaEndSystolic) + "\n";
  } else {
    s += "PVA-ESP linear: not computable\n";
  }
  return s;
}

// ---- The run ----------------------------------------------------------------------------------

// Wall-clock seconds of the job's stages.
class StageClock {
 public:
  // Each lap starts where the last one ended, so no time between stages is lost. The steady clock
  // is not moved by changes of the system time.
  double Lap() {
    const auto now = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(now - last_).count();
    last_ = now;
    return seconds;
  }

 private:
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};


}  // namespace

// What the analysis keeps alive: the results model reads through the adapter and the settings.
struct AnalysisJob::Parts {
  // The order of these members matters, because they are destroyed from last to first. The results
  // model points to the adapter and the settings, and the adapter to the data document, so each
  // must be declared after what it uses.
  ComPtr<Kiv::HostDataDocument> dataDocument;
  Cardyx::SettingsSource settings;
  std::unique_ptr<Cardyx::HostResultsAdapter> analysisHost;
  std::unique_ptr<Cardyx::CardyxData> data;
  // Channel indices count from 0, one less than the numbers used in options and formula texts.
  int pressure = 0;
  int volume = 0;
  std::size_t samples = 0;
  std::size_t records = 0;
  double readSeconds = 0;
  double analyseSeconds = 0;
};

AnalysisJob::AnalysisJob(const AnalyzeOptions& options, const std::filesystem::path& modulePath,
                         std::ostream& err, bool progressOnTerminal)
    : parts_(std::make_unique<Parts>()) {
  StageClock clock;
  // The lambda lets the recording be initialised in one step while a reading error is turned into
  // the job's own error type.
  Recording recording = [&] {
    try {
      return ReadRecordingFile(options.recording);
    } catch (const RecordingError& e) {
      throw JobError(e.what());
    }
  }();
  const int pressure =
      ChooseChannel(recording, options.pressureChannel, u"Pressure", 1, "pressure");
  const int volume = ChooseChannel(recording, options.volumeChannel, u"Volume", 2, "volume");
  // Without ECG detection the index is -1 and must not be used to look up a channel; the code
  // below reads it only under the same option.
  const int ecg =
      options.edpFromEcg ? ChooseChannel(recording, options.ecgChannel, u"ECG", 3, "ECG") : -1;
  parts_->pressure = pressure;
  parts_->volume = volume;
  // The counts and channel choices are taken before TakeDataDocument hands the recording's
  // contents to the data document.
  parts_->samples = recording.SampleCount();
  parts_->records = recording.records.size();
  // The recording as the host's data document; the results model reaches it through the
  // adapter, as the module's document does.
  parts_->dataDocument = ComPtr<Kiv::HostDataDocument>(
      new Kiv::HostDataDocument(recording.TakeDataDocument()), false);
  Kiv::HostDataDocument* dataDocument = parts_->dataDocument.Get();
  const HostDoc::DataDocument* document = &dataDocument->Document();
  parts_->readSeconds = clock.Lap();

  Kiv::Host& host = Kiv::Host::Instance();
  // The host is shared by the process, so an earlier job may have loaded the module already. The
  // class is looked up again after loading because a module can load without error and still not
  // offer it.
  if (host.CalcClasses().FindCalcClass(u"CardyxAnalyzer") == nullptr) {
    const HRESULT hr = host.LoadAndRegisterModule(Utf8ToUtf16(modulePath.string()));
    if (FAILED(hr)) {
      std::ostringstream s;
      s << "cannot load the module " << modulePath.string() << " (0x" << std::hex
        << static_cast<unsigned>(hr) << ")";
      throw JobError(s.str());
    }
    if (host.CalcClasses().FindCalcClass(u"CardyxAnalyzer") == nullptr) {
      throw JobError("the module " + modulePath.string() + " offers no loop analyzer");
    }
  }

  // The analysis settings: the module's defaults, the options, the whole channel.
  Cardyx::SetupSettings setup;
  setup.pressureChannel = pressure;
  setup.volumeChannel = volume;
  setup.wholeChannel = 1;
  setup.minimumPeakHeight = 20.0;
  setup.minimumPeriod = 0.0;
  setup.analysisStart = {0, 0};
  setup.analysisEnd = {0, 0};
  setup.strokeVolumeMode = options.strokeVolumeMode;
  setup.endSystolicMode = options.endSystolicMode;
  setup.ejectionFractionMethod = options.ejectionFractionMethod;
  if (options.edpFromEcg) {
    setup.loopDetectionFromEcg = 1;
    setup.ecgEventSource = Qor::String(EcgEventSource(*document, ecg));
  }
  Cardyx::TauSettings tau;
  tau.tauType = options.tauType;
  const std::u16string analyzer =
      Cardyx::BuildAnalyzerFormula(setup, tau, false, Cardyx::kNoPosition, Cardyx::kNoPosition)
          .ToStdString();
  const std::u16string volumeText = u"ch" + Utf8ToUtf16(std::to_string(volume + 1));

  Cardyx::SettingsSource& settings = parts_->settings;
  // The results model reads its channels from these settings, while the analyzer gets them through
  // its formula text. Both must name the same pair.
  settings.SetInt(Cardyx::kModelSetup, Cardyx::kSettingPressureChannel, pressure);
  settings.SetInt(Cardyx::kModelSetup, Cardyx::kSettingVolumeChannel, volume);
  parts_->analysisHost = std::make_unique<Cardyx::HostResultsAdapter>(dataDocument);
  parts_->data = std::make_unique<Cardyx::CardyxData>(parts_->analysisHost.get(), &settings);
  Cardyx::CardyxData& data = *parts_->data;
  // The internal channels have to be registered before calculation texts can be installed on them.
  data.RegisterInternalChannels();
  if (!data.First().InstallAnalysisCalculations(analyzer, volumeText, u"")) {
    throw JobError("the host refused the analysis calculation");
  }

  // Pull every loop of every record, block by block, as the document's analysis run does.
  constexpr std::int32_t kBlockTicks = 4096;
  // Added up in 64 bits, since the lengths of many records together can exceed a 32-bit count.
  std::int64_t totalTicks = 0;
  for (int r = 0; r < document->RecordCount(); ++r) totalTicks += document->RecordLength(r);
  std::int64_t doneTicks = 0;
  {
    // The braces end the progress object's life before the later steps. When an error is thrown,
    // its destructor also ends the bar's line before the message is printed.
    RunProgress progress(host, err, progressOnTerminal);
    data.BeginAnalysis();
    for (int r = 0; r < document->RecordCount(); ++r) {
      progress.SetText(u"Channel " + document->Channel(pressure).title + u", Block " +
                       Utf8ToUtf16(std::to_string(r + 1)));
      if (!data.StartLoopEventReader(data.First().LoopType(), r, 0)) {
        throw JobError("the analysis cannot start: " + dataDocument->LastError());
      }
      const std::int32_t length = document->RecordLength(r);
      // A record of 10000 ticks is read up to 4096, then 8192, and the third call passes
      // kNoPositionRecord in place of a tick. A record no longer than one block, even an empty
      // one, goes straight to that last call. Progress and cancelling are handled between blocks,
      // so the block size sets how quickly a cancel takes effect.
      for (std::int32_t end = kBlockTicks;; end += kBlockTicks) {
        const bool last = end >= length;
        data.ReadNewLoopEvents(last ? Cardyx::kNoPositionRecord : end);
        // The last block counts the record's real length instead of the rounded-up end, so the
        // fraction reaches exactly 1 after the last record.
        const std::int64_t done = doneTicks + (last ? length : end);
        if (progress.Update(static_cast<double>(done) / static_cast<double>(totalTicks))) {
          throw JobError("the analysis was cancelled");
        }
        if (last) break;
      }
      // Each record has its own reader, released before the next one is started.
      data.ReleaseLoopEventReader();
      doneTicks += length;
    }
  }

  // The pressure–volume area of every loop, from the relations of the loops just read.
  data.SetPvaFormulaBuilder(Cardyx::MakePvaFormulaBuilder(settings));
  data.InstallPvaCalculation();
  // This time covers everything since the recording was read, including loading the module and
  // installing the pressure–volume area.
  parts_->analyseSeconds = clock.Lap();
}

// Defined here because destroying the unique_ptr needs the complete Parts type.
AnalysisJob::~AnalysisJob() = default;
Kiv::HostDataDocument& AnalysisJob::DataDocument() { return *parts_->dataDocument.Get(); }
Cardyx::CardyxData& AnalysisJob::Results() { return *parts_->data; }
int AnalysisJob::PressureChannel() const { return parts_->pressure; }
int AnalysisJob::VolumeChannel() const { return parts_->volume; }
std::size_t AnalysisJob::SampleCount() const { return parts_->samples; }
std::size_t AnalysisJob::RecordCount() const { return parts_->records; }
double AnalysisJob::ReadSeconds() const { return parts_->readSeconds; }
double AnalysisJob::AnalyseSeconds() const { return parts_->analyseSeconds; }

namespace {

void Run(const AnalyzeOptions& options, const std::filesystem::path& modulePath, std::ostream& out,
         std::ostream& err, bool progressOnTerminal) {
  AnalysisJob job(options, modulePath, err, progressOnTerminal);
  StageClock clock;
  const double readTime = job.ReadSeconds(), analyseTime = job.AnalyseSeconds();
  double relationsTime = 0, writeTime = 0;
  Cardyx::CardyxData& data = job.Results();
  const HostDoc::DataDocument* document = &job.DataDocument().Document();
  const int pressure = job.PressureChannel(), volume = job.VolumeChannel();
  const std::size_t samples = job.SampleCount(), records = job.RecordCount();

  // Without a folder option, a recording "data/run7.bin" writes to "out/run7", relative to the
  // current folder.
  const std::filesystem::path dir =
      options.outDir ? *options.outDir : std::filesystem::path("out") / options.recording.stem();
  std::error_code ec;
  // A folder that already exists is not an error here, so a repeated run can write to the same
  // place.
  std::filesystem::create_directories(dir, ec);
  if (ec) throw JobError("cannot create the folder " + dir.string() + ": " + ec.message());
  // Both names must be free for files before either is replaced.
  for (const char* name : {"loops.tsv", "relations.txt"}) {
    if (std::filesystem::is_directory(dir / name, ec)) {
      throw JobError("cannot write " + (dir / name).string() + ": it is a folder");
    }
  }
  // The loop table goes to its temporary file as it is made (it is the largest output); the
  // counts of the relations' points come with it.
  PointCounts counts;
  std::int32_t loops = 0;
  // The callback fills both loops and counts, so this must come before BuildRelations, which
  // prints the counts.
  PendingFile loopsFile(dir / "loops.tsv", [&](std::ostream& file) {
    loops = WriteLoopTable(data, counts, file);
  });
  writeTime = clock.Lap();
  double slope = NAN, intercept = NAN;
  const std::string relations = BuildRelations(data, counts, slope, intercept);
  double hrMin = NAN, hrMax = NAN, hrMean = NAN;
  std::int32_t hrCount = 0;
  data.GetParameterSummary(Cardyx::kParamHR, hrMin, hrMax, hrMean, hrCount);
  // Without any heart rate the mean is set back to NaN, so that the summary prints "n/a" whatever
  // the call left in it.
  if (hrCount == 0) hrMean = NAN;
  relationsTime = clock.Lap();
  PendingFile relationsFile(dir / "relations.txt", relations);
  // Neither file is committed until both have been written in full, so an error while making the
  // relations doesn't put a new loop table next to old relations.
  loopsFile.Commit();
  relationsFile.Commit();
  // Adds the relations file and both commits to the time already taken by the loop table.
  writeTime += clock.Lap();

  const std::string pressureUnit = Utf16ToUtf8(document->Channel(pressure).unit);
  const std::string volumeUnit = Utf16ToUtf8(document->Channel(volume).unit);
  out << "Recording: " << options.recording.string() << " (" << records
      << (records == 1 ? " record, " : " records, ") << samples << " samples at "
      << ShortestNumber(1.0 / document->SampleInterval()) << " Hz)\n";
  out << "Loops found: " << loops << "\n";
  out << "Mean heart rate: " << FixedNumber(hrMean, 1, "beats/min") << "\n";
  out << "ESPVR slope: " << FixedNumber(slope, 4, pressureUnit + "/" + volumeUnit) << "\n";
  out << "ESPVR intercept: " << FixedNumber(intercept, 4, pressureUnit) << "\n";
  out << "Wrote " << loopsFile.Target().string() << "\n";
  out << "Wrote " << relationsFile.Target().string() << "\n";
  if (options.timings) {
    out << "Stages: read " << StageSeconds(readTime) << ", analyse " << StageSeconds(analyseTime)
        << ", relations " << StageSeconds(relationsTime) << ", write " << StageSeconds(writeTime) << "\n";
  }
}

}  // namespace

int ChooseChannel(const Recording& recording, int option, const char16_t* title, int fallback,
                  const char* role) {
  int number = option;
  // A number of 0 means the channel is found by title. With the titles ECG, Pressure and Volume,
  // the pressure becomes number 2 and index 1 is returned. The first exact match wins, and the
  // fallback number is used when there is none.
  if (number == 0) {
    number = fallback;
    for (std::size_t i = 0; i < recording.channels.size(); ++i) {
      if (recording.channels[i].title == title) {
        number = static_cast<int>(i) + 1;
        break;
      }
    }
  }
  const int count = static_cast<int>(recording.channels.size());
  // The test covers the fallback as well, so a recording with one channel and no matching title
  // fails for the volume, whose fallback is 2.
  if (number > count) {
    throw JobError(std::string(role) + " channel " + std::to_string(number) +
                   " does not exist: the recording has " + std::to_string(count) +
                   (count == 1 ? " channel" : " channels"));
  }
  return number - 1;
}

std::string StageSeconds(double seconds) { return FixedNumber(seconds, 3, "s"); }

const char* AnalyzeUsage() {
  return "usage: vireonix analyze RECORDING [--out DIR] [--pressure N] [--volume N] [--ecg N]\n"
         "                        [--edp pressure|ecg] [--tau 0|1|2|3] [--es-mode 0|1]\n"
         "                        [--sv-mode 0|1] [--ef-method 0|1] [--timings]\n";
}

AnalyzeOptions ParseAnalyzeOptions(const std::vector<std::string>& args) {
  AnalyzeOptions options;
  bool haveRecording = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--timings") {
      // The length test leaves a bare "--" to the last branch, which takes it as the recording's
      // name, like text with a single dash.
      options.timings = true;
    } else if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
      // Each option except --timings takes the next argument as its value, whatever it looks like,
      // and does so before its own name is checked. An unknown option at the end is therefore
      // reported as lacking a value.
      if (i + 1 >= args.size()) throw UsageError(arg + " needs a value");
      const std::string& value = args[++i];
      // The recording isn't open yet, so only the lower limit of a channel number can be checked
      // here; ChooseChannel checks the upper one.
      constexpr int kAny = std::numeric_limits<int>::max();
      if (arg == "--out") {
        if (value.empty()) throw UsageError("--out needs a folder");
        options.outDir = value;
      } else if (arg == "--pressure") {
        options.pressureChannel = ParseInt(arg, value, 1, kAny);
      } else if (arg == "--volume") {
        options.volumeChannel = ParseInt(arg, value, 1, kAny);
      } else if (arg == "--ecg") {
        options.ecgChannel = ParseInt(arg, value, 1, kAny);
      } else if (arg == "--edp") {
        if (value != "pressure" && value != "ecg") {
          throw UsageError("--edp takes pressure or ecg, not \"" + value + "\"");
        }
        options.edpFromEcg = value == "ecg";
      } else if (arg == "--tau") {
        options.tauType = ParseInt(arg, value, 0, 3);
      } else if (arg == "--es-mode") {
        options.endSystolicMode = ParseInt(arg, value, 0, 1);
      } else if (arg == "--sv-mode") {
        options.strokeVolumeMode = ParseInt(arg, value, 0, 1);
      } else if (arg == "--ef-method") {
        options.ejectionFractionMethod = ParseInt(arg, value, 0, 1);
      } else {
        throw UsageError("unknown option " + arg);
      }
    } else {
      // A repeated option replaces its earlier value, but a second recording is refused.
      if (haveRecording) throw UsageError("more than one recording: " + arg);
      if (arg.empty()) throw UsageError("the recording's name is empty");
      options.recording = arg;
      haveRecording = true;
    }
  }
  if (!haveRecording) throw UsageError("no recording given");
  return options;
}

std::string FormatTableNumber(double value) {
  // Non-finite values give an empty text and others up to nine significant digits: a third becomes
  // 0.333333333 and 1234567890 becomes 1.23456789e+09.
  if (!std::isfinite(value)) return {};
  char buffer[40];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 9);
  return std::string(buffer, result.ptr);
}

int RunJob(const char* command, std::ostream& err, const char* failure,
           const std::function<void()>& job) {
  // Turns every exception into one line on err and the result 1, so nothing is thrown out of a
  // job. The bad_alloc handler must stand before the one for std::exception, its base class, or
  // its message would never be used.
  const std::string prefix = std::string("vireonix ") + command + ": ";
  try {
    job();
    return 0;
  } catch (const JobError& e) {
    err << prefix << e.what() << "\n";
  } catch (const std::bad_alloc&) {
    err << prefix << "out of memory\n";
  } catch (const std::exception& e) {
    err << prefix << e.what() << "\n";
  } catch (...) {
    err << prefix << failure << "\n";
  }
  return 1;
}

int RunAnalyze(const AnalyzeOptions& options, const std::filesystem::path& modulePath,
               std::ostream& out, std::ostream& err, bool progressOnTerminal) {
  return RunJob("analyze", err, "the analysis failed",
                [&] { Run(options, modulePath, out, err, progressOnTerminal); });
}

int AnalyzeMain(const std::vector<std::string>& args, const std::filesystem::path& modulePath) {
  AnalyzeOptions options;
  try {
    options = ParseAnalyzeOptions(args);
  } catch (const UsageError& e) {
    std::cerr << "vireonix analyze: " << e.what() << "\n" << AnalyzeUsage();
    // Wrong arguments give 2 and also print the usage, which sets them apart from a job that
    // started and failed with 1.
    return 2;
  }
  // The terminal test is for the error stream, where the bar is drawn, so redirecting standard
  // output to a file keeps the bar visible and the file free of it.
  return RunAnalyze(options, modulePath, std::cout, std::cerr, ::isatty(STDERR_FILENO) != 0);
}

}  // namespace Vireonix
