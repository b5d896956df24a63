#pragma once
// Runs the built vireonix executable as a child process for the end-to-end tests: its standard
// output, its standard error (through a file in `folder`) and its exit code; metered, also the work
// it did (its peak resident size and the bytes it read).
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace HostTests {

// The whole content of the file at `path` (empty when it cannot be read).
inline std::string Read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// `text` quoted for the shell: in single quotes, each single quote of it written as '\''.
inline std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Keeps a picture a run wrote as $CARDYX_UI_OUT/<name>.png when CARDYX_UI_OUT is set, making the
// folder first (the test may be the first to write into it).
inline void KeepPicture(const std::filesystem::path& png, const std::string& name) {
  const char* keep = std::getenv("CARDYX_UI_OUT");
  if (keep == nullptr || *keep == 0) return;
  std::filesystem::create_directories(keep);
  std::filesystem::copy_file(png, std::filesystem::path(keep) / (name + ".png"),
                             std::filesystem::copy_options::overwrite_existing);
}

struct VireonixResult {
  std::string out, err;
  int code = -1;
  // Metered runs only: the process's peak resident size and the bytes its read calls returned.
  long long peakBytes = -1, readBytes = -1;
};

// Runs `command` through the shell; its standard error goes through a file of its own in `folder`
// (removed after), so that runs started at once from several threads keep theirs apart.
inline VireonixResult RunCommand(const std::string& command, const std::filesystem::path& folder) {
  static std::atomic<unsigned> runs{0};
  const std::filesystem::path errFile = folder / ("stderr-" + std::to_string(++runs) + ".txt");
  FILE* pipe = popen((command + " 2>'" + errFile.string() + "'").c_str(), "r");
  VireonixResult r;
  if (pipe == nullptr) return r;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) r.out.append(buffer, n);
  const int status = pclose(pipe);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  {
    std::ifstream in(errFile, std::ios::binary);
    r.err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::error_code ignored;
  std::filesystem::remove(errFile, ignored);
  return r;
}

// Calls job(0) … job(count - 1), as many at once as the machine has processors (at most eight):
// for a test whose cases are independent runs of the command, each in a folder of its own, so
// that the runs' waiting and their processes' start and end overlap. GoogleTest's EXPECT and
// ADD_FAILURE hold from any thread; an ASSERT there ends only that job.
template <class Job>
void InParallel(int count, const Job& job) {
  const int threads =
      std::max(1, std::min({count, 8, static_cast<int>(std::thread::hardware_concurrency())}));
  std::atomic<int> next{0};
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&] {
      for (int i; (i = next++) < count;) job(i);
    });
  for (std::thread& thread : pool) thread.join();
}

inline VireonixResult RunVireonix(const std::string& arguments,
                                  const std::filesystem::path& folder) {
  return RunCommand("'" VIREONIX_PATH "' " + arguments, folder);
}

#ifdef PROCESS_METER_PATH
// RunVireonix with the process metered by process_meter, whose own small process starts it: a
// process this test program started would report this program's peak as its own.
inline VireonixResult RunVireonixMetered(const std::string& arguments,
                                         const std::filesystem::path& folder) {
  const std::filesystem::path report = folder / "meter.txt";
  std::filesystem::remove(report);
  VireonixResult r = RunCommand(
      "'" PROCESS_METER_PATH "' '" + report.string() + "' '" VIREONIX_PATH "' " + arguments,
      folder);
  std::ifstream(report) >> r.peakBytes >> r.readBytes;
  return r;
}
#endif

}  // namespace HostTests
