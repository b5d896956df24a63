// recording_text.h — recording text for tests: fields of a line, a recording re-recorded with
// other units (the pressure and volume columns mapped sample by sample), and the host's two-point
// conversion that calibrates such a channel back.
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <istream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "hostclient/units_conversion.h"

namespace TestSuite {

inline std::vector<std::string> SplitFields(const std::string& line, char separator = '\t') {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, separator)) fields.push_back(field);
  return fields;
}

// The recording read from `in` (time, pressure, volume, ECG) with its header line replaced by
// `header` and each sample's pressure and volume replaced by what `map` makes of the line's
// fields (written with nine significant digits); comment and blank lines are kept.
inline std::string ReRecord(
    std::istream& in, const std::string& header,
    const std::function<std::pair<double, double>(const std::vector<std::string>&)>& map) {
  std::ostringstream out;
  bool headerSeen = false;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') {
      out << line << "\n";
      continue;
    }
    if (!headerSeen) {
      headerSeen = true;
      out << header << "\n";
      continue;
    }
    const std::vector<std::string> f = SplitFields(line);
    const auto [pressure, volume] = map(f);
    char text[96];
    std::snprintf(text, sizeof text, "\t%.9g\t%.9g\t", pressure, volume);
    out << f[0] << text << f[3] << "\n";
  }
  return out.str();
}

// The units change that makes a channel's conversion the two-point one of `description`
// ("500mV->0;1500mV->100 mmHg"), shown with `outputPrefix` ("u" for microlitres).
inline UnitsChangePayload TwoPointChange(std::int32_t channel, const std::u16string& description,
                                         const std::u16string& outputPrefix = u"") {
  UnitsChangePayload change;
  change.channel = channel;
  change.flag = 1;
  change.description = description;
  change.outputPrefix = outputPrefix;
  return change;
}

}  // namespace TestSuite
