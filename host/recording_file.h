// recording_file.h — the vireonix command's reader of text recordings.
//
// Format (UTF-8, an optional byte-order mark, LF or CR LF line ends):
//   - a line whose first character is '#' is a comment, except a line "#record" (trailing blanks
//     allowed), which starts a new record; the first record starts by itself;
//   - the first line that is neither blank nor a comment is the header: the tab-separated fields
//     "Time [s]" and then "Title [unit]" for each channel (at least one channel; the title must not
//     be empty, the unit may be: "Index []"; neither holds a control character, U+0000 to U+001F
//     or U+007F to U+009F, and a unit holds nothing a unit setting refuses either (a line or
//     paragraph separator, a bidirectional control, an invisible character such as U+200B or
//     U+FEFF, U+FFFD), refused as "<file>:<line>:<byte column>: malformed header: …");
//   - every further non-blank, non-comment line is one sample: the time in seconds from the start
//     of its record, then one value per channel, tab-separated, numbers in the classic locale
//     (point as decimal separator). Every field must be a finite number and a record's time must
//     not run backwards.
// Channels keep their header order (channel 1 is the first after the time). The sample interval
// is the time step between the first two samples of the first record, from 1 µs to 1000 s
// (kShortestSampleInterval, kLongestSampleInterval below); a recording whose first record holds a
// single sample gets 0.001 s. A "#record" line directly after another one, or
// before the first sample, adds no empty record.
//
// Failures throw RecordingError with one line of text: "<file>: <what>" for the file as a whole
// (cannot be opened or read, no header, no samples) and "<file>:<line>: <what>" for a malformed
// header or sample line (lines counted from 1). The first record's sample lists are reserved
// from the size of the text that remains (at most one sample per two bytes of it per channel:
// address space, taken as the samples arrive); a later record's grow as vectors do until 65536
// samples, then eight times at a time within the same bound; never from a count the text states; a record longer than
// 2147483646 samples (the host's tick range) or a header with more than 4096 channels is refused
// before more memory is taken.
//
// A NUL byte, which no text recording holds, ends the text: the lines before its own are read,
// then "<file>:<line>: a NUL byte: this is not a text recording" (nothing after it is read, so
// a device such as /dev/zero is refused after its first window). A line longer than 16 MiB is
// refused as "<file>:<line>: the line is longer than 16 MiB" once that much of it was read, so
// the reader never holds more than two such windows beside the samples it keeps. A FIFO is read
// as it comes.
//
// Reading is one pass over the file in windows, parsing each line in place; an ordinary sample
// line (plain decimals separated by tabs) is read in one pass over its bytes, its digits eight at
// a time. The plain decimals are read without allocation and give the same doubles as
// std::from_chars, which reads every other form. A large file is read on several threads, kept
// for the whole file: each window (512 KiB per thread) is cut at line starts into four pieces
// per thread, the threads take the pieces as they finish and read their ordinary sample lines
// into buffers (two sets, kept from window to window, with room for a line per 16 bytes, grown
// for shorter lines), and the samples are appended in file order,
// one window's while the threads read the next; a piece's first line that is not an
// ordinary sample line (a comment, a "#record" line, a malformed line, a sample beyond a float's
// range, time running backwards), and everything after it in the window, is read one line after
// the other as before.
// The result, errors and their line numbers included, is the same whatever the threads.
#pragma once
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/datadoc/data_document.h"

namespace Vireonix {

class RecordingError : public std::runtime_error {
 public:
  // line 0: the error concerns the file as a whole.
  RecordingError(const std::string& message, int line) : std::runtime_error(message), line_(line) {}
  int Line() const { return line_; }

 private:
  int line_;
};

struct RecordingChannel {
  std::u16string title;
  std::u16string unit;
};

struct Recording {
  double sampleInterval = 0.001;                         // seconds per sample
  std::vector<RecordingChannel> channels;                // in header order
  std::vector<std::vector<std::vector<float>>> records;  // [record][channel][sample]

  std::size_t SampleCount() const;  // time points over every record (0 once taken)
  // A host data document with the same channels, records and sample interval. The samples are
  // moved into it: `records` keeps its shape but its sample lists are left empty.
  std::unique_ptr<HostDoc::DataDocument> TakeDataDocument();
};

// The sample intervals a recording may have: 1 µs to 1000 s (1 MHz to 1 mHz). Outside them the
// file is refused as "<file>: the sample interval of X s is outside 1e-06 s to 1000 s (1 MHz to
// 1 mHz), the range the analysis carries". Why these ends:
//  - the analysis differentiates the samples (the derivative filter divides by the interval
//    once per order, up to the second order) and keeps the results as floats: at 1 µs a second
//    difference is multiplied by 1e12, so every sample up to 8e25 in magnitude (far beyond any
//    pressure or volume in any unit) keeps dP/dt, dV/dt and their landmarks inside float range
//    (3.4e38); shorter intervals let them overflow and the loop columns taken at them go wrong;
//  - a record holds up to 2147483646 samples: at 1000 s it lasts 2.1e12 s, whose hours still fit
//    the time axis's 32-bit hour count (that limit lies at 3600 s), and a tick's time, the loops'
//    durations, heart rates and relaxation times stay ordinary doubles and floats.
inline constexpr double kShortestSampleInterval = 1e-6;
inline constexpr double kLongestSampleInterval = 1e3;

inline constexpr std::size_t kMaxRecordingChannels = 4096;
inline constexpr std::size_t kMaxRecordSamples = 2147483646;

// Parses the text of a recording; `name` is the file name used in messages.
Recording ParseRecording(std::string_view utf8, std::string_view name);

// Reads and parses a recording file.
Recording ReadRecordingFile(const std::filesystem::path& path);

// How ReadRecordingFile splits its work: `threads` readers (1: one pass on the calling thread),
// windows of `pieceBytes` per thread. The default: one thread per processor this process may run
// on that the machine's load (its one-minute load average) leaves idle, at most 4 (more add
// little against the rest of a job) and one per 2 MiB of the file (one thread for a file under
// 4 MiB), windows of 512 KiB per thread: small windows stay in the processors' caches between
// the file's reading and its parsing, and take little fresh memory.
struct RecordingReadPlan {
  unsigned threads = 1;
  std::size_t pieceBytes = std::size_t{512} << 10;
  // For tests: called by the thread that reads a piece of a window, with the piece's number in
  // its window, before it reads it (to hold up one thread or another).
  void (*beforePiece)(std::size_t piece) = nullptr;
};
RecordingReadPlan DefaultReadPlan(std::size_t fileBytes);
// Reads with a given plan (for tests and benchmarks: the same result with any plan).
Recording ReadRecordingFile(const std::filesystem::path& path, const RecordingReadPlan& plan);
// Reads an input already open (host/input_file.h: a look at its first bytes comes again first);
// `name` is the file name used in messages.
class InputFile;
Recording ReadRecordingFile(InputFile& in, const std::string& name);
Recording ReadRecordingFile(InputFile& in, const std::string& name, const RecordingReadPlan& plan);

// The readers' quick reading of a plain decimal ([-]digits[.digits][e[+-]digits]) at the start of
// [p, end): where it ends and its value, the double std::from_chars gives; nullptr when what
// starts there is no number that reading takes (the field is then read the general way). With
// `wide` the reading of the threads that read a file's pieces, sixteen bytes at a time where the
// processor can (WideRecordingDecimals): the same end and the same double. For tests.
const char* ReadRecordingDecimal(const char* p, const char* end, double& value, bool wide);
bool WideRecordingDecimals();

// The text of a data document in this format, which ParseRecording reads back to the same
// channels, records, samples and sample interval: samples with 9 significant digits (every float
// comes back exactly), times as sample index x interval in the shortest text that reads back as
// the same double. Throws RecordingError ("<what>", line 0) for a document the format cannot
// hold: no records, a record without samples or whose channels differ in length, a sample that is
// not finite, a title or unit that would not read back (empty title, a control character, leading
// or trailing blank, '[' in a unit, what the reader refuses in a unit), a first record of one
// sample at an interval other than 0.001 s.
std::string FormatRecording(const HostDoc::DataDocument& document);

}  // namespace Vireonix
