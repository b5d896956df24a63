// main_job_bench.cpp — `vireonix analyze` end to end on one hour of a 2 kHz pressure/volume
// recording at 500 beats/min, and the tangent ESPVR fit against the number of loops.
//
// MainJob: pvgen writes the recording (--duration 3600 --rate 2000 --heart-rate 500 --no-ecg,
// about 180 MB of text) once into the scratch folder ($CARDYX_BENCH_SCRATCH, else
// /tmp/cardyx-bench) and it is kept there for later runs. Each iteration runs the built vireonix on
// it as a child process (the child inherits the benchmark's processor affinity: pin the benchmark
// with taskset) and reports the wall time, the stages vireonix prints with --timings (read,
// analyse, relations, write), the child's CPU time and its peak resident memory against the
// samples' size (2 channels x 7.2 M floats). MainJobAfterIdle/<seconds>: seven such runs, each
// after <seconds> of idle: the medians of their wall and CPU time.
//
// LoopReadback/<minutes>/<job>: `vireonix plot` and `vireonix render --what loop` on steady
// recordings of 10, 45 and 180 minutes in one record: the draw stage per loop.
//
// TangentFit/<loops>: FitCommonTangentLine over that many end-systolic segments (from each beat's
// peak pressure until the pressure falls below 60 % of it) of a generated recording at 1 kHz and
// 480 beats/min whose venous pressure falls slowly, so the corners spread along the line: the time
// per fit, the solver's evaluations and the time per evaluation and loop.
// TangentFitThreads/<loops>/<threads>: the same fit with its residuals on that many threads (the
// outcome is the same; TangentFit takes the threads the fit chooses for itself).
// The project headers come first: <fcntl.h> defines LOCK_WRITE, a name the platform's COM
// header uses.
#include "analysis/tangent_espvr.h"
#include "host/recording_file.h"
#include "platform/base/utf.h"
#include "testsuite/pvgen/pv_generator.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

fs::path Scratch() {
  const char* dir = std::getenv("CARDYX_BENCH_SCRATCH");
  return dir != nullptr && *dir != 0 ? fs::path(dir) : fs::path("/tmp/cardyx-bench");
}

struct Child {
  int status = -1;
  double wallSeconds = 0, userSeconds = 0, systemSeconds = 0;
  long peakKiB = 0;
};

// Runs a program with stdout to `output`; its exit status and resource use.
Child Spawn(const std::vector<std::string>& args, const fs::path& output) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  Child child;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) return child;
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  child.wallSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  child.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  child.userSeconds = static_cast<double>(usage.ru_utime.tv_sec) + usage.ru_utime.tv_usec * 1e-6;
  child.systemSeconds = static_cast<double>(usage.ru_stime.tv_sec) + usage.ru_stime.tv_usec * 1e-6;
  child.peakKiB = usage.ru_maxrss;
  return child;
}

// The hour's recording in the scratch folder, written on first use.
const fs::path& HourRecording() {
  static const fs::path path = [] {
    const fs::path dir = Scratch();
    fs::create_directories(dir);
    const fs::path recording = dir / "hour_2khz_500bpm_pv.txt";
    if (!fs::exists(recording)) {
      std::fprintf(stderr, "writing %s with pvgen (about a minute, once)\n", recording.c_str());
      const fs::path temp = dir / "hour.tmp";
      const Child gen = Spawn({PVGEN_PATH, "--duration", "3600", "--rate", "2000", "--heart-rate",
                               "500", "--no-ecg", temp.string(), (dir / "hour_truth.txt").string()},
                              dir / "pvgen.log");
      if (gen.status != 0) return fs::path();
      fs::rename(temp, recording);
    }
    return recording;
  }();
  return path;
}

// "Stages: read X s, analyse X s, relations X s, write X s" of vireonix --timings.
bool ReadStages(const fs::path& output, double stages[4]) {
  std::ifstream in(output);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("Stages:", 0) != 0) continue;
    return std::sscanf(line.c_str(), "Stages: read %lf s, analyse %lf s, relations %lf s, write %lf s",
                       &stages[0], &stages[1], &stages[2], &stages[3]) == 4;
  }
  return false;
}

// One `vireonix analyze --timings` of the hour's recording; false (the benchmark skipped) when it
// failed.
bool RunHour(benchmark::State& state, const fs::path& recording, Child& child, double stages[4]) {
  child = Spawn({VIREONIX_PATH, "analyze", recording.string(), "--out", (Scratch() / "out").string(),
                 "--timings"},
                Scratch() / "summary.txt");
  if (child.status != 0 || !ReadStages(Scratch() / "summary.txt", stages)) {
    state.SkipWithError("vireonix analyze failed");
    return false;
  }
  return true;
}

void MainJob(benchmark::State& state) {
  const fs::path& recording = HourRecording();
  if (recording.empty()) {
    state.SkipWithError("pvgen could not write the recording");
    return;
  }
  Child last;
  double stages[4] = {0, 0, 0, 0};
  for (auto _ : state) {
    if (!RunHour(state, recording, last, stages)) return;
    state.SetIterationTime(last.wallSeconds);
  }
  constexpr double kSampleMiB = 2.0 * 3600 * 2000 * sizeof(float) / (1024.0 * 1024.0);
  state.counters["read_s"] = stages[0];
  state.counters["analyse_s"] = stages[1];
  state.counters["relations_s"] = stages[2];
  state.counters["write_s"] = stages[3];
  state.counters["user_s"] = last.userSeconds;
  state.counters["sys_s"] = last.systemSeconds;
  state.counters["peak_MiB"] = static_cast<double>(last.peakKiB) / 1024.0;
  state.counters["samples_MiB"] = kSampleMiB;
}
BENCHMARK(MainJob)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// MainJobAfterIdle/<seconds>: the job as a user runs it, once, after the machine has been idle:
// each run follows <seconds> of sleep (not timed). On a virtual machine whose guest hands the
// memory freed by the last run back to the host, the job's first writes then cost the host's
// page faults and its code runs slower than run after run. The medians of the runs' wall time,
// CPU time (user + system) and read stage, and the slowest run.
void MainJobAfterIdle(benchmark::State& state) {
  const fs::path& recording = HourRecording();
  if (recording.empty()) {
    state.SkipWithError("pvgen could not write the recording");
    return;
  }
  std::vector<double> walls, cpus, reads;
  for (auto _ : state) {
    std::this_thread::sleep_for(std::chrono::seconds(state.range(0)));
    Child child;
    double stages[4] = {0, 0, 0, 0};
    if (!RunHour(state, recording, child, stages)) return;
    state.SetIterationTime(child.wallSeconds);
    walls.push_back(child.wallSeconds);
    cpus.push_back(child.userSeconds + child.systemSeconds);
    reads.push_back(stages[0]);
  }
  state.counters["wall_median_s"] = Median(walls);
  state.counters["wall_max_s"] = *std::max_element(walls.begin(), walls.end());
  state.counters["cpu_median_s"] = Median(cpus);
  state.counters["read_median_s"] = Median(reads);
}
BENCHMARK(MainJobAfterIdle)->Arg(10)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(7);

// A steady recording of `seconds` at 2 kHz and 500 beats/min in one record (about 8.3 loops a
// second) in the scratch folder, written by pvgen on first use.
fs::path SteadyRecording(long seconds) {
  const fs::path dir = Scratch();
  fs::create_directories(dir);
  const fs::path recording = dir / ("steady_" + std::to_string(seconds) + "s_2khz_500bpm.txt");
  if (fs::exists(recording)) return recording;
  std::fprintf(stderr, "writing %s with pvgen (once)\n", recording.c_str());
  const fs::path temp = dir / "steady.tmp";
  const Child gen =
      Spawn({PVGEN_PATH, "--duration", std::to_string(seconds), "--rate", "2000", "--heart-rate",
             "500", "--no-ecg", temp.string(), (dir / "steady_truth.txt").string()},
            dir / "pvgen.log");
  if (gen.status != 0) return fs::path();
  fs::rename(temp, recording);
  return recording;
}

// "Stages: read X s, analyse X s, draw X s, write X s" of plot and render --timings.
bool ReadDrawStage(const fs::path& output, double& draw, long& loops) {
  std::ifstream in(output);
  std::string line;
  bool found = false;
  while (std::getline(in, line)) {
    double read = 0, analyse = 0;
    if (std::sscanf(line.c_str(), "Loops plotted: %ld", &loops) == 1) continue;
    if (std::sscanf(line.c_str(), "Stages: read %lf s, analyse %lf s, draw %lf s", &read, &analyse,
                    &draw) == 3)
      found = true;
  }
  return found;
}

// LoopReadback/<minutes>/<job>: `vireonix plot` (job 0) or `vireonix render --what loop` (job 1)
// on a steady recording of that many minutes in one record (10, 45 and 180 minutes: about 5,000,
// 22,500 and 90,000 loops). Drawing reads every loop back from the results model (its event and
// the event after it, then its samples): the draw stage per loop is the figure to compare across
// the lengths (flat when reading a loop back costs the same wherever it lies in the record).
void LoopReadback(benchmark::State& state) {
  const long minutes = state.range(0);
  const bool render = state.range(1) == 1;
  const fs::path recording = SteadyRecording(minutes * 60);
  if (recording.empty()) {
    state.SkipWithError("pvgen could not write the recording");
    return;
  }
  const fs::path out = Scratch() / "readback";
  std::vector<std::string> args = {VIREONIX_PATH,      render ? "render" : "plot",
                                   recording.string(), "--out",
                                   out.string(),       "--timings"};
  if (render) args.insert(args.end(), {"--what", "loop"});
  double draw = 0;
  long loops = 0;
  Child child;
  for (auto _ : state) {
    child = Spawn(args, Scratch() / "readback.txt");
    if (child.status != 0 || !ReadDrawStage(Scratch() / "readback.txt", draw, loops)) {
      state.SkipWithError("vireonix failed");
      return;
    }
    state.SetIterationTime(child.wallSeconds);
  }
  // render prints no loop count: 500 beats a minute less the first and the last.
  if (loops == 0) loops = minutes * 500 - 2;
  state.counters["loops"] = static_cast<double>(loops);
  state.counters["draw_s"] = draw;
  state.counters["draw_us_per_loop"] = draw / static_cast<double>(loops) * 1e6;
  state.counters["wall_us_per_loop"] = child.wallSeconds / static_cast<double>(loops) * 1e6;
  state.counters["cpu_s"] = child.userSeconds + child.systemSeconds;
}
BENCHMARK(LoopReadback)
    ->ArgsProduct({{10, 45, 180}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

// CPU seconds of this process so far, every thread's.
double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// ReadRecording/<threads>/<KiB>: the reader alone on the hour's recording with that many threads
// and windows of that many KiB per thread (0: the default plan's): wall time per read, the
// process's CPU time per read (every thread) and the samples read.
void ReadRecording(benchmark::State& state) {
  const fs::path& recording = HourRecording();
  if (recording.empty()) {
    state.SkipWithError("pvgen could not write the recording");
    return;
  }
  Vireonix::RecordingReadPlan plan;
  plan.threads = static_cast<unsigned>(state.range(0));
  if (state.range(1) > 0) plan.pieceBytes = static_cast<std::size_t>(state.range(1)) << 10;
  double cpu = 0;
  std::size_t samples = 0;
  for (auto _ : state) {
    const double cpuBefore = ProcessCpuSeconds();
    const auto begin = std::chrono::steady_clock::now();
    Vireonix::Recording read = Vireonix::ReadRecordingFile(recording, plan);
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
    cpu += ProcessCpuSeconds() - cpuBefore;
    samples = read.SampleCount();
    benchmark::DoNotOptimize(read.records.data());
  }
  state.counters["cpu_s"] = cpu / static_cast<double>(state.iterations());
  state.counters["samples"] = static_cast<double>(samples);
}
BENCHMARK(ReadRecording)
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({4, 0})
    ->Args({2, 256})
    ->Args({2, 2048})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// End-systolic segments of 10 000 generated beats.
const std::vector<Cardyx::TangentSegment>& Segments() {
  static const std::vector<Cardyx::TangentSegment> segments = [] {
    Cardyx::PvGen::Parameters p;
    p.sampleRateHz = 1000;
    p.heartRateBpm = 480;
    p.durationS = 1252;
    p.occlusionStartS = 50;
    p.occlusionEndS = 1200;
    const Cardyx::PvGen::Recording rec = Cardyx::PvGen::Generate(p);
    std::vector<Cardyx::TangentSegment> out;
    const std::size_t period = 125;  // samples per beat
    for (const Cardyx::PvGen::BeatTruth& beat : rec.beats) {
      const auto onset = static_cast<std::size_t>(beat.onsetS * p.sampleRateHz);
      if (onset + period > rec.pressure.size()) break;
      std::size_t top = onset;
      for (std::size_t i = onset; i < onset + period; ++i)
        if (rec.pressure[i] > rec.pressure[top]) top = i;
      Cardyx::TangentSegment s;
      for (std::size_t i = top; i < onset + period && rec.pressure[i] >= 0.6f * rec.pressure[top];
           ++i) {
        s.pressures.push_back(rec.pressure[i]);
        s.volumes.push_back(rec.volume[i]);
      }
      s.loopIndex = static_cast<std::int32_t>(out.size());
      out.push_back(std::move(s));
    }
    return out;
  }();
  return segments;
}

// The fit over `loops` segments on `threads` threads (0: as the fit chooses them).
void RunTangentFit(benchmark::State& state, std::size_t loops, unsigned threads) {
  const std::vector<Cardyx::TangentSegment>& all = Segments();
  if (all.size() < loops) {
    state.SkipWithError("too few generated beats");
    return;
  }
  const std::span<const Cardyx::TangentSegment> segments(all.data(), loops);
  // The fit's start: 1000 times the first segment's first step, through its second sample.
  const Cardyx::TangentSegment& s0 = segments.front();
  double start[2];
  start[0] = 1000.0 * ((static_cast<double>(s0.pressures[0]) - s0.pressures[1]) /
                       (static_cast<double>(s0.volumes[0]) - s0.volumes[1]));
  start[1] = s0.pressures[1] - start[0] * s0.volumes[1];
  double params[2] = {0, 0};
  std::vector<Cardyx::TangentTouch> touches;
  int evaluations = 0;
  double seconds = 0;
  for (auto _ : state) {
    const auto begin = std::chrono::steady_clock::now();
    if (!Cardyx::FitCommonTangentLine(segments, start, params, &touches, &evaluations,
                                      Cardyx::kTangentFitIterations, threads)) {
      state.SkipWithError("the fit failed");
      return;
    }
    benchmark::DoNotOptimize(params);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  }
  // The solver's evaluations differ from problem to problem (it stops on its own test): the
  // time per evaluation and loop is what grows, or not, with the loops.
  state.counters["evaluations"] = evaluations;
  state.counters["ns_per_eval_loop"] =
      seconds * 1e9 /
      (static_cast<double>(state.iterations()) * evaluations * static_cast<double>(loops));
}
void TangentFit(benchmark::State& state) {
  RunTangentFit(state, static_cast<std::size_t>(state.range(0)), 0);
}
BENCHMARK(TangentFit)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void TangentFitThreads(benchmark::State& state) {
  RunTangentFit(state, static_cast<std::size_t>(state.range(0)),
                static_cast<unsigned>(state.range(1)));
}
BENCHMARK(TangentFitThreads)
    ->Args({10000, 1})
    ->Args({10000, 2})
    ->Args({10000, 3})
    ->Unit(benchmark::kMillisecond);

constexpr std::size_t kFreshBytes = std::size_t{128} << 20;

// Maps 128 MiB advised for huge pages and writes the first byte of every 4 KiB page; returns the
// seconds the writes took (negative when no memory could be mapped). The pages are freed after.
double WriteFreshMemory() {
  constexpr std::size_t kHuge = std::size_t{2} << 20;
  void* mapped = ::mmap(nullptr, kFreshBytes + kHuge, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return -1;
  auto* begin = reinterpret_cast<char*>(
      (reinterpret_cast<std::uintptr_t>(mapped) + kHuge - 1) & ~std::uintptr_t{kHuge - 1});
  ::madvise(begin, kFreshBytes, MADV_HUGEPAGE);
  const auto start = std::chrono::steady_clock::now();
  for (std::size_t at = 0; at < kFreshBytes; at += 4096) begin[at] = 1;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  benchmark::DoNotOptimize(begin[kFreshBytes - 4096]);
  ::munmap(mapped, kFreshBytes + kHuge);
  return seconds;
}

// WriteFreshMemory timed in each iteration. With idleAfterFree at 0 or more, the same amount is
// first written and freed, then that many milliseconds pass idle.
void MeasureFreshMemory(benchmark::State& state, std::int64_t idleAfterFree) {
  for (auto _ : state) {
    double seconds = 0;
    if (idleAfterFree >= 0) {
      seconds = WriteFreshMemory();
      if (seconds >= 0) std::this_thread::sleep_for(std::chrono::milliseconds(idleAfterFree));
    }
    if (seconds >= 0) seconds = WriteFreshMemory();
    if (seconds < 0) {
      state.SkipWithError("no memory");
      return;
    }
    state.SetIterationTime(seconds);
  }
  state.counters["MiB"] = static_cast<double>(kFreshBytes >> 20);
}

// FreshMemory: the time to write the first byte of every 4 KiB page of 128 MiB just mapped and
// advised for huge pages, as the job's heap is: the kernel's cost of handing out fresh memory,
// which the job pays for about 110 MiB. On a virtual machine whose host takes back the guest's
// free memory it moves from milliseconds (memory freed moments before, still backed) to hundreds
// of milliseconds, and the job's times move with it. The pages are freed afterwards, so a job
// run just after it finds memory warm: registered after the jobs.
void FreshMemory(benchmark::State& state) { MeasureFreshMemory(state, -1); }
BENCHMARK(FreshMemory)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// FreshMemoryAfterFree/<ms>: the same 128 MiB written again, that many milliseconds after the
// same amount was written and freed: how long freed memory stays cheap to take again. Where the
// guest reports its free memory to the host (free page reporting), the price jumps once the
// report has gone out, about two seconds after the free on the machines measured.
void FreshMemoryAfterFree(benchmark::State& state) { MeasureFreshMemory(state, state.range(0)); }
BENCHMARK(FreshMemoryAfterFree)
    ->Arg(0)
    ->Arg(1000)
    ->Arg(3000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

// RecordSplit/<records>: the bundled recording's 20,000 samples (examples/, 1 kHz) split into that
// many records of equal length (each record's time from 0), written once into the scratch folder,
// through `vireonix analyze --timings`: the wall time and the analyse stage per sample, the peak
// resident memory per sample, and both against the recording in one record (time_x, memory_x:
// the goal is at most 2 at every split), each the median of the runs, the one-record case run
// beside each.
struct SplitRun {
  double wallSeconds = 0, analyseSeconds = 0, peakBytes = 0;
};

bool RunSplit(benchmark::State& state, long records, SplitRun& run) {
  const fs::path dir = Scratch() / "record_split";
  fs::create_directories(dir);
  const fs::path file = dir / ("records_" + std::to_string(records) + ".txt");
  static const Vireonix::Recording bundled =
      Vireonix::ReadRecordingFile(EXAMPLES_DIR "/mouse_lv_preload_reduction.txt");
  const std::size_t samples = bundled.records.front().front().size();
  if (!fs::exists(file)) {
    std::string text = "Time [s]";
    for (const auto& c : bundled.channels)
      text += "\t" + Utf16ToUtf8(c.title) + " [" + Utf16ToUtf8(c.unit) + "]";
    text += "\n";
    char number[32];
    for (long r = 0; r < records; ++r) {
      if (r > 0) text += "#record\n";
      const std::size_t from = samples * r / records, to = samples * (r + 1) / records;
      for (std::size_t i = from; i < to; ++i) {
        std::snprintf(number, sizeof number, "%.9g", (i - from) * bundled.sampleInterval);
        text += number;
        for (const auto& channel : bundled.records.front()) {
          std::snprintf(number, sizeof number, "\t%.9g", channel[i]);
          text += number;
        }
        text += "\n";
      }
    }
    std::ofstream(file, std::ios::binary) << text;
  }
  double stages[4] = {0, 0, 0, 0};
  const Child child = Spawn({VIREONIX_PATH, "analyze", file.string(), "--out",
                             (dir / "out").string(), "--timings"},
                            dir / "summary.txt");
  if (!ReadStages(dir / "summary.txt", stages)) {
    state.SkipWithError("vireonix analyze failed");
    return false;
  }
  run.wallSeconds = child.wallSeconds;
  run.analyseSeconds = stages[1];
  run.peakBytes = static_cast<double>(child.peakKiB) * 1024.0;
  return true;
}

// The median of a case's runs (a single run swings by a fifth between runs on this kind of
// machine).
SplitRun MedianSplit(std::vector<SplitRun> runs) {
  const auto middle = [&runs](double SplitRun::*field) {
    std::vector<double> values;
    for (const SplitRun& r : runs) values.push_back(r.*field);
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
  };
  return {middle(&SplitRun::wallSeconds), middle(&SplitRun::analyseSeconds),
          middle(&SplitRun::peakBytes)};
}

void RecordSplit(benchmark::State& state) {
  // Each iteration runs the recording in one record and then in state.range(0) records, so that
  // both see the machine alike (its speed drifts by a fifth or more within a minute); the ratios
  // are those of the two cases' medians. Both cases are run once before they are measured (the
  // first runs of a file are slower).
  const long records = state.range(0);
  if (SplitRun warm; !RunSplit(state, 1, warm) || !RunSplit(state, records, warm)) return;
  std::vector<SplitRun> ones, splits;
  for (auto _ : state) {
    SplitRun one, split;
    if (!RunSplit(state, 1, one) || !RunSplit(state, records, split)) return;
    state.SetIterationTime(split.wallSeconds);
    ones.push_back(one);
    splits.push_back(split);
  }
  const SplitRun one = MedianSplit(ones), run = MedianSplit(splits);
  constexpr double kSamples = 20000;
  state.counters["wall_us_per_sample"] = run.wallSeconds / kSamples * 1e6;
  state.counters["analyse_us_per_sample"] = run.analyseSeconds / kSamples * 1e6;
  state.counters["peak_bytes_per_sample"] = run.peakBytes / kSamples;
  state.counters["time_x"] = run.wallSeconds / one.wallSeconds;
  state.counters["memory_x"] = run.peakBytes / one.peakBytes;
}
BENCHMARK(RecordSplit)
    ->Arg(1)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(5000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(9);

// WorkflowTyping/<characters>: `vireonix workflow` on the raw-signal recording typing that many
// digits into the pressure page's first value (the small-mammal set-up first, as the bundled
// script makes it): the run's wall time less that of the same script typing one digit. The edit
// takes 32,766 characters (the system's limit for a single-line edit); the rest are refused one by
// one, as a user's would be.
double TypingRun(benchmark::State& state, long characters) {
  const fs::path dir = Scratch() / "typing";
  fs::create_directories(dir);
  const fs::path script = dir / ("type_" + std::to_string(characters) + ".workflow");
  if (!fs::exists(script)) {
    std::ofstream(script) << "select 1070 3\nselect 1005 0\nselect 1006 1\nexpand 2\ntype 1078 \""
                          << std::string(static_cast<std::size_t>(characters), '1') << "\"\n";
  }
  const Child child = Spawn({VIREONIX_PATH, "workflow", EXAMPLES_DIR "/mouse_lv_raw_signals.txt",
                             "--script", script.string(), "--out", (dir / "out").string()},
                            dir / "summary.txt");
  if (child.status != 0) {
    state.SkipWithError("vireonix workflow failed");
    return -1;
  }
  return child.wallSeconds;
}

void WorkflowTyping(benchmark::State& state) {
  static double baseline = -1;
  if (baseline < 0 && (baseline = TypingRun(state, 1)) < 0) return;
  double typing = 0;
  for (auto _ : state) {
    const double wall = TypingRun(state, state.range(0));
    if (wall < 0) return;
    typing = std::max(0.0, wall - baseline);
    state.SetIterationTime(typing);
  }
  state.counters["typing_s"] = typing;
  state.counters["us_per_character"] = typing / static_cast<double>(state.range(0)) * 1e6;
}
BENCHMARK(WorkflowTyping)
    ->Arg(5000)
    ->Arg(20000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

BENCHMARK_MAIN();
