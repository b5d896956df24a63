// fuzz_support.h — what the harnesses share: their seeds, written by the project's own writers,
// and the check that ends a run when a reader breaks its promise.
//
// Each harness defines CARDYX_FUZZ_SEEDS(WriteSeeds): when the environment names a folder in
// CARDYX_FUZZ_SEEDS, the harness writes its seed inputs there (one file each) and exits before
// fuzzing; scripts/fuzz.sh makes every corpus that way.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace FuzzSupport {

// Ends the process with the message, as libFuzzer reports any abort: the input is kept as a crash.
[[noreturn]] inline void Fail(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

#define FUZZ_CHECK(condition) \
  ((condition) ? (void)0 : ::FuzzSupport::Fail(#condition " (" __FILE__ ")"))

class SeedWriter {
 public:
  explicit SeedWriter(std::filesystem::path folder) : folder_(std::move(folder)) {
    std::filesystem::create_directories(folder_);
  }
  void Write(const std::string& name, std::string_view bytes) const {
    std::ofstream out(folder_ / ("seed-" + name), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) Fail("a seed could not be written");
  }
  // Copies a fixture of the source tree (a path from the repository root), at most `limit` bytes.
  void Copy(const std::string& name, const std::string& fixture,
            std::size_t limit = std::string::npos) const {
    std::ifstream in(std::filesystem::path(CARDYX_SOURCE_DIR) / fixture, std::ios::binary);
    if (!in) Fail("a fixture of the source tree could not be read");
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() > limit) bytes.resize(limit);
    Write(name, bytes);
  }

 private:
  std::filesystem::path folder_;
};

}  // namespace FuzzSupport

#define CARDYX_FUZZ_SEEDS(writeSeeds)                                         \
  extern "C" int LLVMFuzzerInitialize(int*, char***) {                        \
    if (const char* folder = std::getenv("CARDYX_FUZZ_SEEDS")) {              \
      writeSeeds(::FuzzSupport::SeedWriter(folder));                          \
      std::exit(0);                                                           \
    }                                                                         \
    return 0;                                                                 \
  }
