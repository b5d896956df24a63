// data_document.h — the stand-in host's data document: channels of float samples in records.
//
// A recording has channels (title and unit) and records (blocks); each record holds, per channel,
// its samples at the document's sample interval (seconds per tick). A record that is being sampled
// has only its first Available(record) samples so far; the simulated sampler advances that count
// and finally ends the record. Readers (ChannelReader, an IEnumFloatEx) deliver a channel's samples
// of one record and see the same availability: while the record is sampled a reader answers
// S_OK with fewer values than asked (more will come), afterwards S_FALSE at the end.
//
// Recording files are read by the vireonix command's one reader (host/recording_file.h), which
// builds a document through AddChannel, AddRecord and SetSamples.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "hostclient/calc_interfaces.h"

namespace HostDoc {

// A recorded unit text as a prefix code (the host's codes: 2 a, 3 f, 4 p, 5 n, 6 micro, 7 m, 9 k,
// 10 M, 11 G; 1 none) and the unit without its prefix: "mV" is {"V", 7}, "uL" {"L", 6}. A text
// whose remainder after a prefix letter is not one of the base units V, A, S, L, Pa, Hz, g, s and
// ohm stays whole ("mmHg" is {"mmHg", 1}).
struct RecordedUnit {
  std::u16string unit;
  long prefixCode = 1;
};
RecordedUnit SplitRecordedUnit(const std::u16string& unit);
// 10^exponent of a prefix code, exact (1 / 10^n for negative exponents); 1 for any other code.
double PrefixCodeFactor(long code);
// The prefix letter of a code (U+00B5 for 6), 0 for none.
char16_t PrefixCodeLetter(long code);
// The code of a prefix letter ("u", U+00B5 and U+03BC are all 6); 1 for 0 or any other letter.
long PrefixLetterCode(char16_t letter);

struct ChannelInfo {
  std::u16string title;
  std::u16string unit;
};

class DataDocument {
 public:
  explicit DataDocument(double sampleInterval = 0.001) : sampleInterval_(sampleInterval) {}

  // Appends a channel (0-based index returned); existing records get an empty sample list for it.
  int AddChannel(std::u16string title, std::u16string unit);
  // Gives a channel a new title.
  void SetChannelTitle(int channel, std::u16string title) {
    channels_.at(static_cast<std::size_t>(channel)).title = std::move(title);
  }
  // Appends a record (0-based index returned) with no samples.
  int AddRecord();
  // Appends a complete record holding `samples`, one list per channel (as many as the channels;
  // a missing one is empty, extra ones are dropped).
  int AddRecord(std::vector<std::vector<float>> samples);
  // Room for `count` records in all.
  void ReserveRecords(std::size_t count) { records_.reserve(count); }
  // Replaces a channel's samples in a record; the record counts as complete.
  void SetSamples(int record, int channel, std::vector<float> samples);
  // Appends samples to a channel of a record (the record writer's online path).
  void AppendSamples(int record, int channel, const float* values, std::size_t count);
  // Makes room for `count` samples in every channel of a record, so that appending up to that
  // many neither moves nor copies what is stored (a sampler that knows the record's length says
  // so before it writes). Nothing a reader sees changes.
  void ReserveSamples(int record, std::size_t count);
  // Changes the sample interval (seconds per tick) of every record.
  void SetSampleInterval(double seconds);
  const std::vector<float>& Samples(int record, int channel) const;

  int ChannelCount() const { return static_cast<int>(channels_.size()); }
  int RecordCount() const { return static_cast<int>(records_.size()); }
  const ChannelInfo& Channel(int channel) const {
    return channels_.at(static_cast<std::size_t>(channel));
  }
  double SampleInterval() const { return sampleInterval_; }
  // Number of ticks of a record (the longest channel).
  std::int32_t RecordLength(int record) const;

  // Simulated sampling: the record shows only `available` ticks and readers report that more may
  // come, until EndSampling(record).
  void StartSampling(int record, std::int32_t available);
  void SetAvailable(int record, std::int32_t available);
  void EndSampling(int record);
  bool IsSampling(int record) const;
  // Whether any record is being sampled, and the last such record (-1 when none): kept as the
  // records start and end sampling, so that asking costs the same however many records there are
  // (a view asks at every refresh, several times).
  bool AnySampling() const { return !samplingRecords_.empty(); }
  int LastSampledRecord() const {
    return samplingRecords_.empty() ? -1 : *samplingRecords_.rbegin();
  }
  // How many times the state of a single record was looked up since construction: the work a
  // reader does per record, which tests compare between recordings of few and many records.
  std::uint64_t RecordLookups() const { return recordLookups_.load(std::memory_order_relaxed); }
  std::int32_t Available(int record) const;
  // A number that changes whenever anything a calculation over the record reads changes: its
  // samples, its availability or sampling state, the channels, the sample interval.
  std::uint64_t DataVersion(int record) const { return RecordAt(record).version; }
  // A number that changes whenever any record changes or a record is added: what is kept of the
  // records' lengths (their places on a time axis) is good while it stays the same.
  std::uint64_t LayoutVersion() const { return layoutVersion_; }
  // The first record that changed or was added after LayoutVersion() was `version`: RecordCount()
  // when none did, 0 when that is no longer known (what was kept is then made again whole). A
  // reader that keeps something per record remakes it from there on.
  int FirstRecordChangedSince(std::uint64_t version) const;

  // A new reader (count 1) over a channel of a record, positioned at tick 0. A channel index
  // outside the document gives a reader without data: it delivers nothing and reports the end.
  IEnumFloatEx* CreateReader(int record, int channel) const;

 private:
  struct Record {
    std::vector<std::vector<float>> samples;  // per channel
    bool sampling = false;
    std::int32_t available = 0;
    std::uint64_t version = 0;
  };
  void Changed(int record) {
    ++records_.at(static_cast<std::size_t>(record)).version;
    NoteLayoutChange(record);
  }
  // Counts a change of `record` in the layout version and in the short list of the latest
  // changes, a run of changes of one record kept as one entry.
  void NoteLayoutChange(int record);
  const Record& RecordAt(int record) const {
    recordLookups_.fetch_add(1, std::memory_order_relaxed);
    return records_.at(static_cast<std::size_t>(record));
  }

  double sampleInterval_;
  std::vector<ChannelInfo> channels_;
  std::vector<Record> records_;
  std::set<int> samplingRecords_;  // the records whose `sampling` is set
  // Counted from any thread (sources produced ahead read their records' state on their own).
  mutable std::atomic<std::uint64_t> recordLookups_{0};
  std::uint64_t layoutVersion_ = 0;
  struct LayoutChange {
    std::uint64_t version;  // of the entry's latest change
    int record;
  };
  static constexpr std::size_t kKeptChanges = 64;
  std::array<LayoutChange, kKeptChanges> changes_{};
  std::size_t changeCount_ = 0;     // entries in use (the newest at changeCount_ - 1, circular)
  std::size_t changeNewest_ = 0;    // index of the newest entry
  std::uint64_t forgottenUpTo_ = 0;  // changes up to this version are no longer listed
};

}  // namespace HostDoc
