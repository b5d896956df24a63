// analyze_command.h — `vireonix analyze`: pressure–volume loop analysis of a text recording with
// the module's own calculations, run the way the host runs them.
//
//   vireonix analyze RECORDING [--out DIR] [--table FILE] [--pressure N] [--volume N] [--ecg N]
//                    [--edp pressure|ecg] [--tau 0|1|2|3] [--es-mode 0|1] [--sv-mode 0|1]
//                    [--ef-method 0|1] [--timings]
// (`vireonix analyze --help` says what each option and each value does.)
//
// The job:
//  1. reads RECORDING (recording_file.h) into a host data document; its channels keep the units of
//     the file's header (mmHg, uL, mL, mV …), which are their display units: samples are kept as
//     written and every channel's units conversion is the identity (scale 1, offset 0);
//  2. picks the channels (1-based): pressure is --pressure, else the channel titled "Pressure",
//     else 1; volume --volume, else "Volume", else 2; ECG --ecg, else "ECG", else 3 (needed only
//     with --edp ecg); the same channel for pressure and volume is a usage error;
//  3. loads the module (libcardyx.so), has it register its classes with the host (its
//     DllRegisterClassObjects) and opens the recording with the module's document ("Cardyx
//     Document") as the host opens a recording;
//  4. sets the document's set-up model (1) and Tau model (13) through ICardyxSettingsText: the
//     pressure and volume channels, the whole channel, loops from pressure peaks (minimum peak
//     height 20 in pressure units, minimum period 0) or, with --edp ecg, from the ECG's R peaks
//     (the host offers its peak detector "CMPeakDet(chE, h, 0)", h half the ECG's range over the
//     whole recording, as a named event source; settings 28 = 1 and 29 = that name); Tau type
//     --tau, stroke-volume mode --sv-mode, end-systole mode --es-mode, ejection-fraction method
//     --ef-method (all 0 by default); then runs the document's Analyze menu command, which reads
//     every loop record by record under a host progress object (drawn as a bar on stderr when
//     stderr is a terminal) and installs the pressure–volume-area calculation;
//  5. writes DIR/loops.tsv and DIR/relations.txt (analysis/results_export.h gives their formats),
//     each first under a temporary name in DIR and renamed into place only when both are
//     complete; DIR is created when missing. DIR defaults to "out/" followed by the recording's
//     file name without extension. With --table FILE also the Hemodynamics Table as CSV, written
//     by the table window's own Export (the document's settings and visible columns);
//  6. prints a summary on stdout: the recording, loops found, mean heart rate, the linear ESPVR's
//     slope and V0 (its volume intercept), and "Wrote PATH" for each file; with --timings then
//     one line "Stages: read X s, analyse X s, relations X s, write X s" (wall-clock seconds:
//     reading the recording into the data document; loading the module, the analysis and the
//     pressure–volume area; the relations and the summary, while loops.tsv is written on a
//     helper thread; the loop table and the other files).
//     With no loop found it says why on stderr (the minimum peak height in the pressure
//     channel's unit against the channel's peak value) and still writes the files.
//
// Exit codes: 0 done; 1 the job failed (missing or unreadable recording, malformed header or line,
// a default channel the recording does not have, no samples, the module cannot be loaded or
// refuses the analysis, the outputs cannot be written) with one line "vireonix analyze: <reason>"
// on stderr and no output file written or changed; 2 a usage error (unknown option, bad value, a
// channel option naming a channel the recording does not have: "--pressure 7: The pressure
// channel (setting 1.1) is channel 7, which the recording does not have: it has 3 channels.", the
// words of the setting's rule, as `document --set 1.1=6` gives them), one line naming the option.
#pragma once
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "hostclient/recording_interfaces.h"
#include "hostclient/results_interfaces.h"

struct ICustomDocument;
namespace CLI {
class App;
}
namespace Kiv {
class Host;
class HostCommand;
class HostDataDocument;
}

namespace Vireonix {

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A failure of a job: one line for stderr, exit code 1.
class JobError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Settings a run would use that their own rule refuses (a settings file's, restored as saved):
// refused as a door refuses the value, exit code 2, without the usage hint.
class SettingsRefused : public JobError {
 public:
  using JobError::JobError;
};

struct Recording;

// A point of a recording: a record (from 1) and a time from its start in seconds.
struct RecordTime {
  int record = 1;
  double seconds = 0;
};
using RecordSelection = std::pair<RecordTime, RecordTime>;

// The text of --select, "R:T-R:T": the ends split at the '-' around which both read (a time may
// hold an exponent's '-': "1:1e-3-1:2"). Throws UsageError "--select takes R:T-R:T (record from
// 1, time in seconds), not "TEXT"" (TEXT escaped, host/message_text.h).
RecordSelection ParseRecordSelection(std::string_view text);
// The host positions of a selection, checked against the recording: each end at the nearest
// sample within its record (an end may be the record's length). A selection the recording does
// not hold is a usage error: "--select: record R does not exist: the recording has N record(s)",
// "--select: record R is X s long, shorter than T s", "--select: the selection ends before it
// starts". One check for every command that takes --select.
std::pair<HostPosition, HostPosition> SelectionPositions(const Recording& recording,
                                                         const RecordSelection& selection);

struct AnalyzeOptions {
  std::filesystem::path recording;
  std::optional<std::filesystem::path> outDir;     // default: out/<recording stem>
  int pressureChannel = 0;                         // 1-based; 0: by title, else 1
  int volumeChannel = 0;                           // 1-based; 0: by title, else 2
  int ecgChannel = 0;                              // 1-based; 0: by title, else 3
  bool edpFromEcg = false;                         // --edp ecg
  int tauType = 0;                                 // 0..3
  int endSystolicMode = 0;                         // 0..1
  int strokeVolumeMode = 0;                        // 0..1
  int ejectionFractionMethod = 0;                  // 0..1
  bool timings = false;                            // --timings
  std::optional<std::filesystem::path> tableFile;  // --table: the Hemodynamics Table as CSV
};

// How a job opens the module's document beyond the analysis options (the macro run's set-up).
struct DocumentSetUp {
  // A document file (host/document_file.h) whose settings streams of the module's document load
  // as it opens; the options then set only the channels they name (--pressure, --volume, --edp
  // ecg with its ECG channel) and the selection. Errors: "--settings FILE: …" (the file's own
  // errors, "it holds no Cardyx Document settings", "Cardyx Document settings (kind K) refused:
  // 0x…").
  std::optional<std::filesystem::path> settingsFile;
  // A selection from record R at T seconds to record R at T seconds, checked against the
  // recording ("--select: record R does not exist: …", "--select: record R is X s long, shorter
  // than T s", "--select: the selection ends before it starts"): it becomes the host's selection
  // (at the nearest samples) and the analysis region (setting 27 = 0).
  std::optional<RecordSelection> selection;
  // Whether the job runs the Analyze menu command.
  bool analyze = true;
  // Whether the job will write the relations: the analysis then begins the longest of them
  // while it computes the rest (ICardyxResultsExport::FitRelationsAhead).
  bool relations = false;
};

// The host data document that every face (analyze, run, plot, render, document, workflow) opens
// the module's document on: the recording's samples moved into a data document with the host's
// record-data faces (host/record_writer.h), as the host opens a recording from a file. The
// module reads a channel's mean over a selection through them. One reference, the caller's.
Kiv::HostDataDocument* OpenRecordingData(Recording& recording);

// Steps 1 to 4 of the job (reading, channels, the module's document, the analysis), kept for the
// job that goes on with them: the analyze job's outputs, the plot job's picture, the macro run.
// Throws JobError for every failure those steps meet. The module's document stays open on the
// data document (its internal calculated channels hold the loop events) until the job is
// destroyed.
class AnalysisJob {
 public:
  AnalysisJob(const AnalyzeOptions& options, const std::filesystem::path& modulePath,
              std::ostream& err, bool progressOnTerminal, const DocumentSetUp& setUp = {});
  ~AnalysisJob();
  AnalysisJob(const AnalysisJob&) = delete;
  AnalysisJob& operator=(const AnalysisJob&) = delete;

  Kiv::HostDataDocument& DataDocument();
  // The module's document on the recording and its results model's export face.
  ICustomDocument& Document();
  // The results model's export face; JobError when the document has none.
  ICardyxResultsExport& Results();
  // Whether the document holds an analysis (setting 39 of model 1).
  bool AnalysisExists();
  // Why the analysis found no loop, as far as the settings and the recording tell
  // (NoLoopsReason below).
  std::string NoLoopsReason();
  int PressureChannel() const;  // 0-based; -1 when a settings file chose it
  int VolumeChannel() const;    // 0-based; -1 when a settings file chose it
  std::size_t SampleCount() const;
  std::size_t RecordCount() const;
  // Wall-clock seconds of reading the recording and of the analysis (module load included).
  double ReadSeconds() const;
  double AnalyseSeconds() const;

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

// The help text (`vireonix analyze --help`).
std::string AnalyzeUsage();

// The module document class's menu entry with the path ("Cardyx|Analyze^ANALYZE") among the
// host's registered commands (no added reference), or null.
Kiv::HostCommand* FindMenuEntry(Kiv::Host& host, const std::u16string& path);

// Step 5 of the job for any results model: DIR/loops.tsv and DIR/relations.txt (the formats
// above) from `results`, DIR the set's folder, each written under a temporary name into `set`
// (result_set.h), whose Commit renames them into place with the run's other files. Throws
// JobError when either cannot be made; the set then leaves every earlier file as it was.
class ResultSet;
struct NamedOutput;
struct ResultFiles {
  LONG loops = 0;  // rows of loops.tsv
  std::filesystem::path loopsFile, relationsFile;
  double relationsSeconds = 0;  // getting the relations' text
  double writeSeconds = 0;      // getting the loop table, writing and renaming the files
};
ResultFiles WriteResultFiles(ICardyxResultsExport& results, ResultSet& set);
// The files WriteResultFiles writes into `dir`, named for a clash's message ("(of --out)" when
// the folder was given).
std::vector<NamedOutput> ResultFileOutputs(const std::filesystem::path& dir, bool given);
// The files every job over a recording reads, named for a clash with an output (run_inputs.h):
// the recording and the module library.
struct NamedInput;
std::vector<NamedInput> RecordingInputs(const std::filesystem::path& recording,
                                        const std::filesystem::path& modulePath);
// The loop table of loops.tsv as UTF-8 text; `rows` receives its number of loops. Throws JobError
// when the results model gives none.
std::string LoopTableText(ICardyxResultsExport& results, LONG* rows);

// Why an analysis with the settings of `settings` (the module document's) over `data` found no
// loop, in one phrase: online mode before the host sampled (`sampled` false); no analysis (none
// run, or cleared); an empty analysis region (the selection); no R peak from the ECG's event
// source; or the minimum peak height (setting 30 of model 1) in the pressure channel's unit
// against the channel's highest value as the channel shows it.
std::string NoLoopsReason(const Kiv::HostDataDocument& data, ICardyxSettingsText& settings,
                          bool sampled = false);

// Runs a job: 0 when it returns; a UsageError becomes one line naming the option and the exit
// code 2; a JobError, an allocation failure or any other exception becomes
// one line "vireonix <command>: <reason>" on `err` (`failure` when the exception tells none) and
// the exit code 1. Never throws.
int RunJob(const char* command, std::ostream& err, const char* failure,
           const std::function<void()>& job);

// Seconds of a job's stage as the summaries print them ("0.123 s").
std::string StageSeconds(double seconds);

// A number of the summary with its unit ("5.9671 mmHg/µL"), "n/a" when it is not finite:
// `decimals` digits after the point; below 0.1 in magnitude decimals + 1 significant digits
// ("-2e-06 L"); wider than a view's axis writes a number in full, in the axis's scientific form
// ("3.399999952144360e38 µL").
std::string SummaryNumber(double value, int decimals, const std::string& unit);

// Declares analyze's options on `app` (cli_options.h), writing into `options`.
void DeclareAnalyzeOptions(CLI::App& app, AnalyzeOptions& options);
// Parses the arguments that follow "analyze". Throws UsageError for an unknown option, a missing
// or malformed value, a value outside its range, or a missing or second RECORDING; the message
// names the option.
AnalyzeOptions ParseAnalyzeOptions(const std::vector<std::string>& args);

// The 0-based channel of a role: the option's (1-based), else the one titled `title`, else
// `fallback` (1-based); not checked against the recording's channels.
int PickChannel(const Recording& recording, int option, const char16_t* title, int fallback);
// The same, checked: a channel beyond the recording's is refused in the words of a channel
// setting's rule (RoleChannelRefusal, "The ECG channel is channel 7, which the recording does not
// have: it has 3 channels."): a UsageError naming the option (--ROLE N, the role in lower case)
// when the option gave it, else a JobError.
int ChooseChannel(const Recording& recording, int option, const char16_t* title, int fallback,
                  const char* role);

// Runs the job. `modulePath` is the module library to load. Progress goes to `err` only when
// `progressOnTerminal` is set (the caller decides whether stderr is a terminal). Returns the exit
// code described above; never throws.
int RunAnalyze(const AnalyzeOptions& options, const std::filesystem::path& modulePath,
               std::ostream& out, std::ostream& err, bool progressOnTerminal);

}  // namespace Vireonix
