// fuzz_recording.cpp — the vireonix command's reader of text recordings (host/recording_file.h).
//
// Checks beyond "no crash": a parse either gives a recording whose every record holds one sample
// list per header channel, all of one length, every sample finite, or throws RecordingError with
// one line of text naming the file (no control character: quoted fields are escaped); nothing
// else escapes. Handing the samples to a data document keeps the channel and record counts. The
// same bytes read from a file on three threads in pieces of a few bytes give the same recording,
// or the same error for the same line. The threads' wide reading of a number and the scalar one
// agree at every byte of the input (the same end, the same double to the bit), with the input's
// end as the field's end and sixteen bytes or fewer before it.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "host/recording_file.h"

namespace {

void WriteSeeds(const FuzzSupport::SeedWriter& seeds) {
  seeds.Write("plain", "Time [s]\tPressure [mmHg]\tVolume [uL]\n0\t1.5\t20\n0.001\t2\t21\n");
  seeds.Write("crlf-bom", "\xEF\xBB\xBFTime [s]\tP [mmHg]\r\n0\t1\r\n0.001\t2\r\n");
  seeds.Write("records",
              "# comment\nTime [s]\tP [mmHg]\tV [uL]\tIndex []\n0\t1\t2\t3\n0.5\t1e3\t-2\t0\n"
              "#record\n0\t4\t5\t6\n#record  \n#record\n0\t7\t8\t9\n");
  seeds.Write("refused", "Time [s]\tP [mmHg]\n0\tnan\n1\tinf\n");
  // Signs and the ends of a sample's range.
  seeds.Write("signs", "Time [s]\tP [mmHg]\n0\t+1\n1\t-1\n2\t+-1\n3\t-+1\n");
  seeds.Write("range-ends", "Time [s]\tP [mmHg]\n0\t3.4028234663852886e+38\n1\t1e-400\n"
                            "2\t-1e-50\n3\t1e400\n");
  // The bundled recording's header and first samples.
  seeds.Copy("example", "examples/mouse_lv_preload_reduction.txt", 4000);
}

}  // namespace

CARDYX_FUZZ_SEEDS(WriteSeeds)

namespace {

// The text read from a file (an anonymous memory file) on three threads in small pieces: the
// recording, or the error message after the file's name and the line.
std::optional<Vireonix::Recording> ReadOnThreads(std::string_view text, std::string* error) {
  const int fd = memfd_create("fuzz-recording", MFD_CLOEXEC);
  if (fd < 0) return std::nullopt;
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) {
      ::close(fd);
      return std::nullopt;
    }
    done += static_cast<std::size_t>(n);
  }
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  std::optional<Vireonix::Recording> r;
  try {
    r = Vireonix::ReadRecordingFile(path, {3, 16});
  } catch (const Vireonix::RecordingError& e) {
    *error = std::to_string(e.Line()) + std::string(e.what()).substr(path.size());
  }
  ::close(fd);
  return r;
}

// Both readings of a number at every byte of `text`, with the text's end as the field's end and
// with an end a few bytes on (the wide reading needs sixteen bytes, and falls back short of them).
void ReadingsAgree(std::string_view text) {
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  for (const char* p = begin; p < end; ++p) {
    for (const char* stop : {end, std::min(end, p + 15), std::min(end, p + 16)}) {
      double wide = -1, scalar = -1;
      const char* const w = Vireonix::ReadRecordingDecimal(p, stop, wide, true);
      const char* const s = Vireonix::ReadRecordingDecimal(p, stop, scalar, false);
      FUZZ_CHECK(w == s);
      if (w != nullptr) FUZZ_CHECK(std::memcmp(&wide, &scalar, sizeof wide) == 0);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  ReadingsAgree(text);
  std::string threadedError;
  const std::optional<Vireonix::Recording> threaded = ReadOnThreads(text, &threadedError);
  try {
    Vireonix::Recording r = Vireonix::ParseRecording(text, "fuzz.txt");
    FUZZ_CHECK(threadedError.empty());  // the threads refuse nothing one thread reads
    if (threaded.has_value()) {
      FUZZ_CHECK(threaded->records == r.records);
      FUZZ_CHECK(threaded->sampleInterval == r.sampleInterval);
    }
    FUZZ_CHECK(!r.channels.empty());
    FUZZ_CHECK(r.channels.size() <= Vireonix::kMaxRecordingChannels);
    FUZZ_CHECK(!r.records.empty());
    FUZZ_CHECK(r.SampleCount() > 0);
    FUZZ_CHECK(std::isfinite(r.sampleInterval));
    std::size_t samples = 0;
    for (const auto& record : r.records) {
      FUZZ_CHECK(record.size() == r.channels.size());
      for (const auto& channel : record) {
        FUZZ_CHECK(channel.size() == record.front().size());
        for (float v : channel) FUZZ_CHECK(std::isfinite(v));
      }
      samples += record.front().size();
    }
    FUZZ_CHECK(samples == r.SampleCount());
    // No sample without its line: every sample takes at least two bytes ("0\n").
    FUZZ_CHECK(samples * 2 <= size);
    for (const auto& channel : r.channels) FUZZ_CHECK(!channel.title.empty());
    const std::size_t channels = r.channels.size();
    const std::size_t records = r.records.size();
    auto document = r.TakeDataDocument();
    FUZZ_CHECK(document != nullptr);
    FUZZ_CHECK(static_cast<std::size_t>(document->ChannelCount()) == channels);
    FUZZ_CHECK(static_cast<std::size_t>(document->RecordCount()) == records);
  } catch (const Vireonix::RecordingError& e) {
    const std::string_view message = e.what();
    FUZZ_CHECK(message.rfind("fuzz.txt", 0) == 0);
    // The same fault at the same line, unless the file could not be made.
    if (threaded.has_value() || !threadedError.empty()) {
      FUZZ_CHECK(threadedError == std::to_string(e.Line()) + std::string(message.substr(8)));
    }
    // One line of text: no line end nor any other control character.
    for (char c : message) FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
  }
  return 0;
}
