// data_document.cpp — channels, records and sampling state.
#include "host/datadoc/data_document.h"

#include <algorithm>

#include "foundation/prefix_letters.h"
#include "host/datadoc/channel_reader.h"

namespace HostDoc {

// The prefix letters, their codes and exponents are the one table units are read by
// (foundation/prefix_letters.h); a code's letter is the held one (U+00B5 for 6).
char16_t PrefixCodeLetter(long code) {
  // Linear search of the table; a code that no row carries falls out of the loop and gives 0.
  for (const WrittenPrefixLetter& r : kWrittenPrefixLetters)
    if (r.hostCode == code) return r.held;
  return 0;
}

// The character 0 is answered before the table is asked, so PrefixCodeLetter's "none" maps back to
// code 1.
long PrefixLetterCode(char16_t letter) {
  if (letter == 0) return 1;
  const WrittenPrefixLetter* r = FindWrittenPrefixLetter(letter);
  return r ? r->hostCode : 1;
}

double PrefixCodeFactor(long code) {
  for (const WrittenPrefixLetter& r : kWrittenPrefixLetters) {
    if (r.hostCode != code) continue;
    double p = 1.0;
    // The power is built by whole multiplications and inverted at most once: exponent -3 gives p =
    // 1000 and then 1.0 / 1000, so only that one division rounds.
    for (int k = 0; k < (r.exponent < 0 ? -r.exponent : r.exponent); ++k) p *= 10.0;
    return r.exponent < 0 ? 1.0 / p : p;
  }
  return 1.0;
}

RecordedUnit SplitRecordedUnit(const std::u16string& unit) {
  static const std::u16string kBase[] = {u"V", u"A", u"S", u"L", u"Pa", u"Hz", u"g", u"s", u"ohm"};
  // A prefix needs a unit after it, so a single character such as "g" or "s" is kept whole.
  if (unit.size() >= 2) {
    const long code = PrefixLetterCode(unit[0]);
    const std::u16string rest = unit.substr(1);
    if (code != 1)
      for (const std::u16string& b : kBase)
        if (rest == b) return RecordedUnit{rest, code};
  }
  return RecordedUnit{unit, 1};
}

int DataDocument::AddChannel(std::u16string title, std::u16string unit) {
  channels_.push_back({std::move(title), std::move(unit)});
  // Every record keeps one sample list per channel, which is what lets Samples index a record by
  // channel number. The new list is empty, so no record's length changes.
  for (auto& r : records_) {
    r.samples.emplace_back();
    ++r.version;
  }
  return ChannelCount() - 1;
}

void DataDocument::SetSampleInterval(double seconds) {
  sampleInterval_ = seconds;
  for (auto& r : records_) ++r.version;
  // The interval applies to every record, so the change is noted at record 0 and anything kept per
  // record is remade from the start.
  NoteLayoutChange(0);
}

// Repeated changes of one record only move the newest entry's version forward: changes of record 3
// at versions 5, 6 and 7 leave the single entry {7, 3}.
void DataDocument::NoteLayoutChange(int record) {
  ++layoutVersion_;
  if (changeCount_ > 0 && changes_[changeNewest_].record == record) {
    changes_[changeNewest_].version = layoutVersion_;
    return;
  }
  // In a full list the slot after the newest holds the oldest entry. Its version must be saved in
  // forgottenUpTo_ before the assignment at the end overwrites it.
  changeNewest_ = (changeNewest_ + 1) % kKeptChanges;
  if (changeCount_ == kKeptChanges)
    forgottenUpTo_ = changes_[changeNewest_].version;  // the oldest entry makes room
  else
    ++changeCount_;
  changes_[changeNewest_] = {layoutVersion_, record};
}

int DataDocument::FirstRecordChangedSince(std::uint64_t version) const {
  if (version == layoutVersion_) return RecordCount();
  // A version below forgottenUpTo_ may have missed a dropped entry, and one above layoutVersion_
  // was not counted here, so both answer 0.
  if (version < forgottenUpTo_ || version > layoutVersion_) return 0;
  int first = RecordCount();
  for (std::size_t i = 0; i < changeCount_; ++i) {
    // Walks from the newest entry back. Adding kKeptChanges first keeps the unsigned subtraction
    // from passing below zero: newest 0 with i = 1 gives slot 63.
    const LayoutChange& c = changes_[(changeNewest_ + kKeptChanges - i) % kKeptChanges];
    if (c.version <= version) break;  // older entries are older still
    first = std::min(first, c.record);
  }
  return first;
}

int DataDocument::AddRecord() {
  Record r;
  r.samples.resize(channels_.size());
  records_.push_back(std::move(r));
  // Noted after the push, so RecordCount() - 1 is already the new record's index.
  NoteLayoutChange(RecordCount() - 1);
  return RecordCount() - 1;
}

int DataDocument::AddRecord(std::vector<std::vector<float>> samples) {
  Record r;
  // One change per list given, as setting each channel's samples counts.
  r.version = samples.size();
  r.samples = std::move(samples);
  r.samples.resize(channels_.size());
  records_.push_back(std::move(r));
  NoteLayoutChange(RecordCount() - 1);
  return RecordCount() - 1;
}

void DataDocument::SetSamples(int record, int channel, std::vector<float> samples) {
  // Both at() calls throw std::out_of_range for a bad index; a negative one becomes a huge size_t
  // and throws too.
  records_.at(static_cast<std::size_t>(record)).samples.at(static_cast<std::size_t>(channel)) =
      std::move(samples);
  Changed(record);
}

void DataDocument::AppendSamples(int record, int channel, const float* values, std::size_t count) {
  std::vector<float>& samples =
      records_.at(static_cast<std::size_t>(record)).samples.at(static_cast<std::size_t>(channel));
  // `values` must not point into this same list, since the insertion may reallocate it.
  samples.insert(samples.end(), values, values + count);
  Changed(record);
}

void DataDocument::ReserveSamples(int record, std::size_t count) {
  for (std::vector<float>& samples : records_.at(static_cast<std::size_t>(record)).samples)
    samples.reserve(count);
}

const std::vector<float>& DataDocument::Samples(int record, int channel) const {
  return RecordAt(record).samples.at(static_cast<std::size_t>(channel));
}

std::int32_t DataDocument::RecordLength(int record) const {
  std::size_t n = 0;
  // Channels may differ in length; a record without channels has length 0.
  for (const auto& s : RecordAt(record).samples) n = std::max(n, s.size());
  return static_cast<std::int32_t>(n);
}

void DataDocument::StartSampling(int record, std::int32_t available) {
  Record& r = records_.at(static_cast<std::size_t>(record));
  r.sampling = true;
  r.available = available;
  samplingRecords_.insert(record);
  ++r.version;
  NoteLayoutChange(record);
}

void DataDocument::SetAvailable(int record, std::int32_t available) {
  // The count is stored whether or not the record is sampling, but Available uses it only while
  // `sampling` is set.
  records_.at(static_cast<std::size_t>(record)).available = available;
  Changed(record);
}

void DataDocument::EndSampling(int record) {
  // `available` keeps its last value; with the flag cleared, Available goes back to the full
  // record length.
  records_.at(static_cast<std::size_t>(record)).sampling = false;
  samplingRecords_.erase(record);
  Changed(record);
}

bool DataDocument::IsSampling(int record) const { return RecordAt(record).sampling; }

std::int32_t DataDocument::Available(int record) const {
  const Record& r = RecordAt(record);
  return r.sampling ? r.available : RecordLength(record);
}

IEnumFloatEx* DataDocument::CreateReader(int record, int channel) const {
  // Stays null for a record or channel outside the document. The range test comes first because
  // Samples would throw for such an index.
  const std::vector<float>* samples = nullptr;
  if (record >= 0 && record < RecordCount() && channel >= 0 && channel < ChannelCount()) {
    samples = &Samples(record, channel);
  }
  return new ChannelReader(this, record, samples);
}

}  // namespace HostDoc
