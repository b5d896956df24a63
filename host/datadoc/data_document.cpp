// data_document.cpp — channels, records, sampling state and recording files.
#include "host/datadoc/data_document.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>

#include "host/datadoc/channel_reader.h"
#include "platform/base/utf.h"

namespace HostDoc {

namespace {

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : line) {
    if (c == '\t') {
      parts.push_back(cur);
      cur.clear();
    } else if (c != '\r') {
      cur.push_back(c);
    }
  }
  parts.push_back(cur);
  return parts;
}

}  // namespace

int DataDocument::AddChannel(std::u16string title, std::u16string unit) {
  channels_.push_back({std::move(title), std::move(unit)});
  for (auto& r : records_) r.samples.emplace_back();
  return ChannelCount() - 1;
}

int DataDocument::AddRecord() {
  Record r;
  r.samples.resize(channels_.size());
  records_.push_back(std::move(r));
  return RecordCount() - 1;
}

void DataDocument::SetSamples(int record, int channel, std::vector<float> samples) {
  records_.at(static_cast<std::size_t>(record)).samples.at(static_cast<std::size_t>(channel)) =
      std::move(samples);
}

const std::vector<float>& DataDocument::Samples(int record, int channel) const {
  return RecordAt(record).samples.at(static_cast<std::size_t>(channel));
}

std::int32_t DataDocument::RecordLength(int record) const {
  std::size_t n = 0;
  for (const auto& s : RecordAt(record).samples) n = std::max(n, s.size());
  return static_cast<std::int32_t>(n);
}

void DataDocument::StartSampling(int record, std::int32_t available) {
  Record& r = records_.at(static_cast<std::size_t>(record));
  r.sampling = true;
  r.available = available;
}

void DataDocument::SetAvailable(int record, std::int32_t available) {
  records_.at(static_cast<std::size_t>(record)).available = available;
}

void DataDocument::EndSampling(int record) {
  records_.at(static_cast<std::size_t>(record)).sampling = false;
}

bool DataDocument::IsSampling(int record) const { return RecordAt(record).sampling; }

std::int32_t DataDocument::Available(int record) const {
  const Record& r = RecordAt(record);
  return r.sampling ? r.available : RecordLength(record);
}

IEnumFloatEx* DataDocument::CreateReader(int record, int channel) const {
  const std::vector<float>* samples = nullptr;
  if (record >= 0 && record < RecordCount() && channel >= 0 && channel < ChannelCount()) {
    samples = &Samples(record, channel);
  }
  return new ChannelReader(this, record, samples);
}

std::unique_ptr<DataDocument> DataDocument::ParseRecording(std::string_view utf8) {
  std::istringstream in{std::string(utf8)};
  in.imbue(std::locale::classic());
  std::string line;
  int lineNo = 0;
  bool haveHeader = false;
  std::vector<ChannelInfo> channels;
  std::vector<std::vector<std::vector<float>>> records;  // record, channel, samples
  double firstTime = 0.0;
  double interval = 0.0;  // the time step between the first two samples of the first record
  bool newRecordPending = true;
  auto fail = [&](const std::string& what) {
    throw std::runtime_error("recording line " + std::to_string(lineNo) + ": " + what);
  };
  while (std::getline(in, line)) {
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("#record", 0) == 0) {
      newRecordPending = true;
      continue;
    }
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string> parts = SplitTabs(line);
    if (!haveHeader) {
      if (parts.size() < 2) fail("the header needs a time column and at least one channel");
      for (std::size_t i = 1; i < parts.size(); ++i) {
        const std::string& h = parts[i];
        const std::size_t open = h.rfind('[');
        const std::size_t close = h.rfind(']');
        ChannelInfo ch;
        if (open != std::string::npos && close != std::string::npos && close > open) {
          std::string title = h.substr(0, open);
          while (!title.empty() && title.back() == ' ') title.pop_back();
          ch.title = Utf8ToUtf16(title);
          ch.unit = Utf8ToUtf16(h.substr(open + 1, close - open - 1));
        } else {
          ch.title = Utf8ToUtf16(h);
        }
        channels.push_back(std::move(ch));
      }
      haveHeader = true;
      continue;
    }
    if (parts.size() != channels.size() + 1)
      fail("expected " + std::to_string(channels.size() + 1) + " columns");
    if (newRecordPending) {
      records.emplace_back(channels.size());
      newRecordPending = false;
    }
    std::vector<double> values;
    for (const std::string& p : parts) {
      std::istringstream v(p);
      v.imbue(std::locale::classic());
      double d;
      if (!(v >> d)) fail("not a number: " + p);
      values.push_back(d);
    }
    auto& rec = records.back();
    if (records.size() == 1 && rec[0].empty()) firstTime = values[0];
    if (records.size() == 1 && rec[0].size() == 1) interval = values[0] - firstTime;
    for (std::size_t c = 0; c < channels.size(); ++c)
      rec[c].push_back(static_cast<float>(values[c + 1]));
  }
  if (!haveHeader) throw std::runtime_error("recording has no header line");
  auto doc = std::make_unique<DataDocument>(interval > 0 ? interval : 0.001);
  for (auto& ch : channels) doc->AddChannel(ch.title, ch.unit);
  for (auto& rec : records) {
    const int r = doc->AddRecord();
    for (std::size_t c = 0; c < rec.size(); ++c)
      doc->SetSamples(r, static_cast<int>(c), std::move(rec[c]));
  }
  return doc;
}

}  // namespace HostDoc
