// recording_file.cpp — line-by-line parser of text recordings.
#include "host/recording_file.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <utility>

#include "platform/base/utf.h"
#include "platform/win/kernel/code_pages.h"

namespace Vireonix {

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

std::vector<std::string_view> SplitTabs(std::string_view line) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    if (tab == std::string_view::npos) {
      parts.push_back(line.substr(start));
      return parts;
    }
    parts.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
}

// A finite number in the classic format (optional sign, digits, point, exponent).
bool ParseNumber(std::string_view text, double& value) {
  text = Trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end && std::isfinite(value);
}

// Shortest round-trip text of a number, independent of the process locale.
std::string NumberText(double value) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

// Bytes of the UTF-8 sequence that starts at `at`, or 0 when none does (a stray byte, a cut or
// malformed sequence).
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const std::size_t n = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2
                        : lead >= 0xE0 && lead <= 0xEF               ? 3
                        : lead >= 0xF0 && lead <= 0xF4               ? 4
                                                                     : 0;
  if (n == 0 || at + n > text.size()) return 0;
  for (std::size_t i = 1; i < n; ++i)
    if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 0;
  return n;
}

// A field for a message: its first 40 bytes, then "..." when it is longer. The message stays one
// line of text: control characters and bytes that are not UTF-8 are written as \xHH, and a UTF-8
// character is never cut.
std::string Quote(std::string_view field) {
  constexpr std::size_t kMax = 40;
  std::string s;
  std::size_t at = 0;
  while (at < field.size() && at < kMax) {
    const auto byte = static_cast<unsigned char>(field[at]);
    const std::size_t n = Utf8SequenceLength(field, at);
    if (n == 0 || byte < 0x20 || byte == 0x7F) {
      static const char kHex[] = "0123456789ABCDEF";
      s += "\\x";
      s += kHex[byte >> 4];
      s += kHex[byte & 0xF];
      ++at;
    } else {
      s.append(field.substr(at, n));
      at += n;
    }
  }
  if (at < field.size()) s += "...";
  return "\"" + s + "\"";
}

class Parser {
 public:
  explicit Parser(std::string_view name) : name_(name) {}

  void Line(std::string_view line) {
    ++lineNo_;
    if (lineNo_ == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
    const std::string_view trimmed = Trim(line);
    if (trimmed.empty()) return;
    if (trimmed.front() == '#') {
      if (trimmed == "#record") newRecord_ = true;
      return;
    }
    if (!haveHeader_) {
      Header(line);
      haveHeader_ = true;
      return;
    }
    Sample(line);
  }

  Recording Finish() {
    if (!haveHeader_) throw RecordingError(name_ + ": no header line (\"Time [s]\" ...)", 0);
    if (recording_.records.empty()) throw RecordingError(name_ + ": no samples", 0);
    if (recording_.records.front().front().size() >= 2 && !(interval_ > 0.0)) {
      throw RecordingError(name_ + ": the first two samples do not advance in time", 0);
    }
    if (interval_ > 0.0) recording_.sampleInterval = interval_;
    return std::move(recording_);
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    throw RecordingError(name_ + ":" + std::to_string(lineNo_) + ": " + what, lineNo_);
  }

  // "Title [unit]": false when the field has no bracketed unit at its end or no title.
  bool SplitTitle(std::string_view field, RecordingChannel& channel) const {
    field = Trim(field);
    if (field.empty() || field.back() != ']') return false;
    const std::size_t open = field.rfind('[');
    if (open == std::string_view::npos) return false;
    const std::string_view title = Trim(field.substr(0, open));
    const std::string_view unit = Trim(field.substr(open + 1, field.size() - open - 2));
    if (title.empty()) return false;
    channel.title.clear();
    channel.unit.clear();
    if (!DecodeUtf8(title, channel.title) || !DecodeUtf8(unit, channel.unit)) {
      Fail("malformed header: not UTF-8 text");
    }
    return true;
  }

  void Header(std::string_view line) {
    const std::vector<std::string_view> fields = SplitTabs(line);
    RecordingChannel time;
    if (!SplitTitle(fields[0], time) || time.title != u"Time" || time.unit != u"s") {
      Fail("malformed header: the first column must be \"Time [s]\", found " + Quote(fields[0]));
    }
    if (fields.size() < 2) Fail("malformed header: no channel after \"Time [s]\"");
    if (fields.size() - 1 > kMaxRecordingChannels) {
      Fail("malformed header: more than " + std::to_string(kMaxRecordingChannels) + " channels");
    }
    recording_.channels.resize(fields.size() - 1);
    for (std::size_t i = 1; i < fields.size(); ++i) {
      if (!SplitTitle(fields[i], recording_.channels[i - 1])) {
        Fail("malformed header: column " + std::to_string(i + 1) + " " + Quote(fields[i]) +
             " is not \"Title [unit]\"");
      }
    }
    values_.resize(fields.size());
  }

  void Sample(std::string_view line) {
    const std::vector<std::string_view> fields = SplitTabs(line);
    if (fields.size() != values_.size()) {
      Fail("expected " + std::to_string(values_.size()) + " tab-separated values, found " +
           std::to_string(fields.size()));
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (!ParseNumber(fields[i], values_[i])) {
        Fail("column " + std::to_string(i + 1) + ": " + Quote(fields[i]) + " is not a number");
      }
    }
    auto& records = recording_.records;
    if (newRecord_ || records.empty()) {
      records.emplace_back(recording_.channels.size());
      newRecord_ = false;
    } else if (values_[0] < previousTime_) {
      Fail("time runs backwards (" + NumberText(values_[0]) + " s after " +
           NumberText(previousTime_) + " s)");
    }
    auto& record = records.back();
    if (record.front().size() >= kMaxRecordSamples) {
      Fail("the record has more than " + std::to_string(kMaxRecordSamples) + " samples");
    }
    if (records.size() == 1 && record.front().size() == 1) interval_ = values_[0] - previousTime_;
    previousTime_ = values_[0];
    for (std::size_t c = 0; c < record.size(); ++c) {
      record[c].push_back(static_cast<float>(values_[c + 1]));
    }
  }

  std::string name_;
  int lineNo_ = 0;
  bool haveHeader_ = false;
  bool newRecord_ = false;
  double previousTime_ = 0.0;
  double interval_ = 0.0;
  std::vector<double> values_;  // one line's fields
  Recording recording_;
};

}  // namespace

std::size_t Recording::SampleCount() const {
  std::size_t n = 0;
  for (const auto& record : records) n += record.empty() ? 0 : record.front().size();
  return n;
}

std::unique_ptr<HostDoc::DataDocument> Recording::TakeDataDocument() {
  auto document = std::make_unique<HostDoc::DataDocument>(sampleInterval);
  for (const RecordingChannel& channel : channels)
    document->AddChannel(channel.title, channel.unit);
  for (auto& record : records) {
    const int r = document->AddRecord();
    for (std::size_t c = 0; c < record.size(); ++c) {
      document->SetSamples(r, static_cast<int>(c), std::move(record[c]));
      record[c] = {};
    }
  }
  return document;
}

Recording ParseRecording(std::string_view utf8, std::string_view name) {
  Parser parser(name);
  while (!utf8.empty()) {
    const std::size_t end = utf8.find('\n');
    parser.Line(utf8.substr(0, end));
    if (end == std::string_view::npos) break;
    utf8.remove_prefix(end + 1);
  }
  return parser.Finish();
}

Recording ReadRecordingFile(const std::filesystem::path& path) {
  const std::string name = path.string();
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    throw RecordingError(name + ": is a directory, not a recording", 0);
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw RecordingError(name + ": cannot open (" + std::strerror(errno) + ")", 0);
  }
  Parser parser(name);
  std::string line;
  while (std::getline(in, line)) parser.Line(line);
  if (in.bad()) throw RecordingError(name + ": read error", 0);
  return parser.Finish();
}

}  // namespace Vireonix
