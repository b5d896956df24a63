// pvgen_main.cpp — writes a synthetic recording and its truth:
//   pvgen [--duration S] [--rate HZ] [--heart-rate BPM] [--emax X] [--noise X] [--seed N]
//         [--no-ecg] [--steady] RECORDING.txt TRUTH.txt
//   pvgen --raw [--heart-rate BPM] [--emax X] [--noise X] [--seed N] RECORDING.txt TRUTH.txt
// Without options the parameters are the defaults of pv_generator.h (the bundled recording).
// --noise sets the pressure and the volume noise amplitude together; --no-ecg leaves the ECG
// column out of the recording (a pressure–volume recording); --steady keeps the venous pressure
// at its start value throughout (a steady state, no preload reduction). --raw writes the raw
// signals of the instruments in three records (GenerateRaw: calibration levels, baseline, saline
// bolus) and their truth; its record lengths and sample rate are fixed.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "testsuite/pvgen/pv_generator.h"

namespace {

constexpr const char* kUsage =
    "usage: pvgen [--duration S] [--rate HZ] [--heart-rate BPM] [--emax X] [--noise X]\n"
    "             [--seed N] [--no-ecg] [--steady] RECORDING TRUTH\n"
    "       pvgen --raw [--heart-rate BPM] [--emax X] [--noise X] [--seed N] RECORDING TRUTH\n";

bool ParseDouble(const char* text, double& value) {
  const char* end = text + std::strlen(text);
  const auto [ptr, ec] = std::from_chars(text, end, value);
  return ec == std::errc() && ptr == end && *text != 0;
}

}  // namespace

int main(int argc, char** argv) {
  Cardyx::PvGen::Parameters params;
  const char* files[2] = {nullptr, nullptr};
  int fileCount = 0;
  bool raw = false, durationOrRate = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--no-ecg") {
      params.ecgColumn = false;
      durationOrRate = true;
      continue;
    }
    if (arg == "--steady") {
      params.pvEnd = params.pvStart;
      durationOrRate = true;
      continue;
    }
    if (arg == "--raw") {
      raw = true;
      continue;
    }
    if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
      double value = 0;
      if (i + 1 >= argc || !ParseDouble(argv[i + 1], value) || !(value >= 0)) {
        std::fprintf(stderr, "pvgen: %s needs a number of at least 0\n%s", arg.c_str(), kUsage);
        return 2;
      }
      ++i;
      if (arg == "--duration") {
        params.durationS = value;
        durationOrRate = true;
      } else if (arg == "--rate" && value > 0) {
        params.sampleRateHz = value;
        durationOrRate = true;
      } else if (arg == "--heart-rate" && value > 0) {
        params.heartRateBpm = value;
      } else if (arg == "--emax" && value > 0) {
        params.emax = value;
      } else if (arg == "--noise") {
        params.pressureNoise = params.volumeNoise = value;
      } else if (arg == "--seed" && value <= 4294967295.0) {
        params.seed = static_cast<std::uint32_t>(value);
      } else {
        std::fprintf(stderr, "pvgen: unknown option or value %s %s\n%s", arg.c_str(), argv[i],
                     kUsage);
        return 2;
      }
      continue;
    }
    if (fileCount == 2) {
      std::fputs(kUsage, stderr);
      return 2;
    }
    files[fileCount++] = argv[i];
  }
  if (fileCount != 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (raw) {
    if (durationOrRate) {
      std::fprintf(stderr, "pvgen: --raw takes no --duration, --rate, --no-ecg or --steady\n%s",
                   kUsage);
      return 2;
    }
    Cardyx::PvGen::RawParameters rawParams;
    rawParams.model = params;
    const Cardyx::PvGen::RawRecording rec = Cardyx::PvGen::GenerateRaw(rawParams);
    std::ofstream recording(files[0], std::ios::binary);
    recording << Cardyx::PvGen::FormatRawRecording(rawParams, rec);
    std::ofstream truth(files[1], std::ios::binary);
    truth << Cardyx::PvGen::FormatRawTruth(rawParams, rec);
    recording.close();
    truth.close();
    if (!recording || !truth) {
      std::fprintf(stderr, "pvgen: cannot write %s\n", !recording ? files[0] : files[1]);
      return 1;
    }
    return 0;
  }
  const Cardyx::PvGen::Recording rec = Cardyx::PvGen::Generate(params);
  std::ofstream recording(files[0], std::ios::binary);
  Cardyx::PvGen::WriteRecording(recording, params, rec);
  std::ofstream(files[1], std::ios::binary) << Cardyx::PvGen::FormatTruth(params, rec);
  recording.close();
  if (!recording) {
    std::fprintf(stderr, "pvgen: cannot write %s\n", files[0]);
    return 1;
  }
  return 0;
}
