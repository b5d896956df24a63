// fuzz_bin_stream.cpp — the typed binary input streams (foundation/bin_stream.h): BinIStream over a
// byte buffer and StorageBinIStreamLite over a COM IStream, every counted string and array.
//
// Input: one byte L, then L bytes of a read program, then the stream's bytes. The program is run
// over both streams, which must read the same bytes the same way: their logs (results, values,
// positions, refused records) must be equal. Checks beyond "no crash": a damaged string record
// throws XQor(QOR_E_BADSTRINGRECORD) and leaves the target string unchanged; a count ReadCount
// accepts can be read in full; nothing read is longer than the stream; a failed stream stays
// failed.
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/bin_stream.h"
#include "fuzz/fuzz_support.h"
#include "platform/com/mem_stream.h"

namespace {

std::string Written(void (*write)(Qor::BinOStream&)) {
  std::stringbuf buffer;
  Qor::BinOStream out(&buffer);
  out.WriteHeader();
  write(out);
  FUZZ_CHECK(out.Good());
  return buffer.str();
}

void WriteSeeds(const FuzzSupport::SeedWriter& seeds) {
  // A program that reads a little of everything: see Run for the operations.
  const std::string program("\x10\x00\x01\x02\x03\x04\x05\x06\x08\x07\x08\x09\x04\x0a\x0b\x08\x08", 17);
  seeds.Write("strings", program + Written([](Qor::BinOStream& out) {
                out << std::int8_t{-3} << std::int16_t{300} << std::int32_t{-70000} << 1.5f
                    << 2.25 << std::int64_t{1} << 3 << Qor::String(u"") << Qor::String(u"Pressure")
                    << Qor::String(u"\u00b5L \U0001F600") << std::uint32_t{2} << 1.0 << 2.0
                    << true << Qor::String(u"x") << Qor::String(u"end");
              }));
  // A stream without the header word: version 1, 8-bit counted strings.
  std::string old;
  old.push_back('\x06');
  old.append("\x08\x08\x08\x02\x09\x01", 6);
  const char legacy[] = "\x03\x00\x00\x00" "abc" "\x00\x00\x00\x00" "\x02\x00\x00\x00" "hi"
                        "\x02\x00\x00\x00" "\x07\x08";
  seeds.Write("version1", old + std::string(legacy, sizeof legacy - 1));
}

// Runs the program over `in`, appending what happens to `log`.
void Run(Qor::BinIStream& in, std::string_view program, std::size_t streamBytes, std::string& log) {
  auto note = [&log](const void* p, std::size_t n) {
    log.append(static_cast<const char*>(p), n);
  };
  for (std::size_t pc = 0; pc < program.size(); ++pc) {
    const bool wasGood = in.Good();
    const auto op = static_cast<std::uint8_t>(program[pc]);
    const std::uint8_t arg = pc + 1 < program.size() ? static_cast<std::uint8_t>(program[pc + 1]) : 0;
    HRESULT hr = S_OK;
    switch (op % 12) {
      case 0: { std::int8_t v = 0; hr = in.ReadByte(&v); note(&v, sizeof v); break; }
      case 1: { std::int16_t v = 0; hr = in.ReadShort(&v); note(&v, sizeof v); break; }
      case 2: { std::int32_t v = 0; hr = in.ReadLong(&v); note(&v, sizeof v); break; }
      case 3: { float v = 0; hr = in.ReadFloat(&v); note(&v, sizeof v); break; }
      case 4: { double v = 0; hr = in.ReadDouble(&v); note(&v, sizeof v); break; }
      case 5: { std::uint64_t v = 0; hr = in.ReadUInt64(&v); note(&v, sizeof v); break; }
      case 6: {
        std::vector<char> bytes(arg);
        hr = in.ReadBytes(bytes.data(), arg);
        if (SUCCEEDED(hr)) note(bytes.data(), bytes.size());
        ++pc;
        break;
      }
      case 7: {
        IQorString* s = nullptr;
        try {
          hr = in.ReadString(&s);
        } catch (const XQor& e) {
          FUZZ_CHECK(e.Code() == QOR_E_BADSTRINGRECORD);
          log += "refused";
          break;
        }
        FUZZ_CHECK(s != nullptr);
        const Qor::String text = Qor::String::StringFromInterface(s);
        s->Release();
        FUZZ_CHECK(text.Length() <= streamBytes);
        note(text.View().data(), 2 * text.Length());
        break;
      }
      case 8: {
        Qor::String target(u"unchanged");
        try {
          in.ReadBinString(target);
        } catch (const XQor& e) {
          FUZZ_CHECK(e.Code() == QOR_E_BADSTRINGRECORD);
          FUZZ_CHECK(target.View() == u"unchanged");
          log += "refused";
          break;
        }
        FUZZ_CHECK(target.Length() <= streamBytes);
        note(target.View().data(), 2 * target.Length());
        break;
      }
      case 9: {
        const std::uint32_t elementBytes = arg % 16 + 1;
        std::uint32_t count = 0;
        hr = in.ReadCount(&count, elementBytes);
        if (hr == S_OK) {
          const std::uint64_t bytes = std::uint64_t{count} * elementBytes;
          FUZZ_CHECK(bytes <= streamBytes);
          std::vector<char> array(bytes);
          FUZZ_CHECK(in.ReadBytes(array.data(), static_cast<std::uint32_t>(bytes)) == S_OK);
          note(array.data(), array.size());
        } else {
          FUZZ_CHECK(!in.Good());
        }
        ++pc;
        break;
      }
      case 10: { bool v = false; in >> v; log += v ? 'T' : 'F'; break; }
      default: {
        std::int32_t position = 0;
        hr = in.GetPosition(&position);
        note(&position, sizeof position);
        FUZZ_CHECK(FAILED(hr) || static_cast<std::size_t>(position) <= streamBytes);
        break;
      }
    }
    note(&hr, sizeof hr);
    // The state is sticky: a failed stream never reads again.
    if (!wasGood) FUZZ_CHECK(!in.Good());
  }
  const std::int32_t state = in.State();
  note(&state, sizeof state);
}

}  // namespace

CARDYX_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t programBytes = std::min<std::size_t>(data[0], size - 1);
  const std::string_view program(reinterpret_cast<const char*>(data) + 1, programBytes);
  const std::string stream(reinterpret_cast<const char*>(data) + 1 + programBytes,
                           size - 1 - programBytes);

  std::string plainLog;
  {
    std::stringbuf buffer(stream, std::ios::in | std::ios::binary);
    Qor::BinIStream in(&buffer);
    Run(in, program, stream.size(), plainLog);
  }
  std::string liteLog;
  {
    IStream* memory = SHCreateMemStream(reinterpret_cast<const BYTE*>(stream.data()),
                                        static_cast<UINT>(stream.size()));
    FUZZ_CHECK(memory != nullptr);
    {
      Qor::StorageBinIStreamLite in(memory);
      Run(in, program, stream.size(), liteLog);
    }
    memory->Release();
  }
  FUZZ_CHECK(plainLog == liteLog);
  return 0;
}
