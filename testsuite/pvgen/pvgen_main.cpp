// pvgen_main.cpp — writes a synthetic recording and its truth:
//   pvgen RECORDING.txt TRUTH.txt
#include <cstdio>
#include <fstream>

#include "testsuite/pvgen/pv_generator.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: pvgen RECORDING TRUTH\n");
    return 2;
  }
  const Cardyx::PvGen::Parameters params;
  const Cardyx::PvGen::Recording rec = Cardyx::PvGen::Generate(params);
  std::ofstream(argv[1], std::ios::binary) << Cardyx::PvGen::FormatRecording(params, rec);
  std::ofstream(argv[2], std::ios::binary) << Cardyx::PvGen::FormatTruth(params, rec);
  return 0;
}
