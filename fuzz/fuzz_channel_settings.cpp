// fuzz_channel_settings.cpp — the settings-class stream of the parameter channel calculation
// (analysis/channel_calc_class.h: the settings class object's LoadSettings).
//
// Input: one byte choosing the stream's framing (even: the bare record, as the host hands it;
// odd: a typed stream with its header word), then the stream. Checks beyond "no crash": a refused
// or short stream gives an error and no settings object; a loaded one holds exactly the
// parameter and limits its bytes state, and saving it gives the same record back; a newer
// version read into an existing settings object leaves it unchanged.
#include <cstring>
#include <sstream>
#include <string>

#include "analysis/channel_calc_class.h"
#include "analysis/channel_calculation.h"
#include "fuzz/fuzz_support.h"

namespace {

using Settings = Cardyx::CardyxChannelCalculation::Settings;

std::string Saved(std::int32_t parameter, float low, float high) {
  std::stringbuf buffer;
  Qor::BinOStream out(&buffer);
  Settings s;
  s.parameter = parameter;
  s.low = low;
  s.high = high;
  FUZZ_CHECK(s.Save(&out) == S_OK);
  return buffer.str();
}

void WriteSeeds(const FuzzSupport::SeedWriter& seeds) {
  seeds.Write("bare", std::string(1, '\0') + Saved(9, -2.5f, 10.0f));
  seeds.Write("pva", std::string(1, '\0') + Saved(27, 0.0f, 1e6f));
  std::stringbuf buffer;
  Qor::BinOStream out(&buffer);
  out.WriteHeader();
  seeds.Write("header", std::string(1, '\1') + buffer.str() + Saved(1, -1.0f, 1.0f));
}

template <typename T>
T At(const std::string& bytes, std::size_t offset) {
  T v;
  std::memcpy(&v, bytes.data() + offset, sizeof v);
  return v;
}

}  // namespace

CARDYX_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool withHeader = (data[0] & 1) != 0;
  const std::string stream(reinterpret_cast<const char*>(data) + 1, size - 1);

  std::stringbuf buffer(stream, std::ios::in | std::ios::binary);
  Qor::BinIStream in(&buffer, false, withHeader);
  const std::size_t start = stream.size() - static_cast<std::size_t>(in.BytesRemaining());
  IUnknown* loaded = reinterpret_cast<IUnknown*>(0x1);
  const HRESULT hr = Cardyx::ChannelCalcSettingsClassObject()->LoadSettings(&in, &loaded);
  const std::size_t record = stream.size() - start;
  if (FAILED(hr)) {
    FUZZ_CHECK(loaded == nullptr);
    // Refused only when the record is short or of a newer version.
    FUZZ_CHECK(record < 16 || At<std::int32_t>(stream, start) > Cardyx::CardyxChannelCalculation::kSettingsVersion ||
               !in.Good());
  } else {
    FUZZ_CHECK(loaded != nullptr);
    FUZZ_CHECK(record >= 16);
    auto* s = dynamic_cast<Settings*>(static_cast<Cardyx::IPersistObject*>(loaded));
    FUZZ_CHECK(s != nullptr);
    FUZZ_CHECK(s->parameter == At<std::int32_t>(stream, start + 4));
    FUZZ_CHECK(std::memcmp(&s->low, stream.data() + start + 8, 4) == 0);
    FUZZ_CHECK(std::memcmp(&s->high, stream.data() + start + 12, 4) == 0);
    // Saved again, the record reads the same (its version is written as the current one).
    const std::string again = Saved(s->parameter, s->low, s->high);
    FUZZ_CHECK(again.compare(4, 12, stream, start + 4, 12) == 0);
    loaded->Release();
  }

  // Into an existing object: a newer version reads nothing more and changes nothing.
  std::stringbuf second(stream, std::ios::in | std::ios::binary);
  Qor::BinIStream in2(&second, false, withHeader);
  Settings existing;
  existing.parameter = 5;
  existing.low = 1.0f;
  existing.high = 2.0f;
  if (existing.Load(&in2) == QOR_E_NEWERVERSION) {
    FUZZ_CHECK(existing.parameter == 5 && existing.low == 1.0f && existing.high == 2.0f);
  }
  return 0;
}
