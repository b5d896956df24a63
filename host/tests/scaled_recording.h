#pragma once
// A text recording with its pressure and volume columns scaled, for the tests that draw the views
// at extreme magnitudes, or cut to its first samples, for the tests of a few loops.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace HostTests {

// The recording at `from` written to `to` with its pressure and volume columns (the second and
// third) multiplied by `factor`; comments, the header and the other columns as they are.
inline void WriteScaledRecording(const std::filesystem::path& from, const std::filesystem::path& to,
                                 double factor) {
  std::ifstream in(from);
  std::ofstream out(to);
  std::string line;
  char number[40];
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#' || line.rfind("Time", 0) == 0) {
      out << line << "\n";
      continue;
    }
    std::istringstream fields(line);
    std::string field;
    for (int column = 0; std::getline(fields, field, '\t'); ++column) {
      if (column > 0) out << '\t';
      if (column == 1 || column == 2) {
        std::snprintf(number, sizeof number, "%.9g", std::stod(field) * factor);
        out << number;
      } else {
        out << field;
      }
    }
    out << "\n";
  }
}

// The recording at `from` written to `to` with its comments and header and only its first
// `samples` sample lines (a few beats of the bundled recording: 250 samples hold one loop, 350
// two, 450 three).
inline void WriteRecordingHead(const std::filesystem::path& from, const std::filesystem::path& to,
                               int samples) {
  std::ifstream in(from);
  std::ofstream out(to);
  std::string line;
  int written = 0;
  while (written < samples && std::getline(in, line)) {
    const bool sample = !(line.empty() || line[0] == '#' || line.rfind("Time", 0) == 0);
    out << line << "\n";
    written += sample ? 1 : 0;
  }
}

}  // namespace HostTests
