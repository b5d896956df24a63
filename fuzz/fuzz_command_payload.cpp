// fuzz_command_payload.cpp — the reading of a scriptable command's message payload
// (hostclient/command_messages.h): the checked reader and the event-table adaptors through which
// the document's handlers receive their values.
//
// The input is {selector byte, payload bytes}: the selector picks the handler signature, the rest
// is handed to that entry's adaptor as the message's data. Checks beyond "no crash": a handler is
// reached only when the payload's data kind is its own and the payload holds every value; the
// values it receives are the bytes at their offsets; every message counts as taken (0). String
// payloads (kind 7) carry a pointer of the sender's process, which no reader can check; they are
// left out here.
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "hostclient/command_messages.h"

namespace {

using Cardyx::Commands::DataKind;

struct Handler {
  int calls = 0;
  std::optional<double> a, b;
  LONG None() { return ++calls, 0; }
  LONG Flag(bool v) { return ++calls, a = v ? 1.0 : 0.0, 0; }
  LONG Unsigned(std::uint32_t v) { return ++calls, a = v, 0; }
  LONG Signed(std::int32_t v) { return ++calls, a = v, 0; }
  LONG Real(double v) { return ++calls, a = v, 0; }
  LONG SignedReal(std::int32_t v, double w) { return ++calls, a = v, b = w, 0; }
  LONG RealReal(double v, double w) { return ++calls, a = v, b = w, 0; }
};

const DWORD* AnyId() {
  static const DWORD id = 0x00010100;
  return &id;
}

struct Signature {
  EventTableEntry entry;
  DataKind kind;
  DWORD size;            // payload bytes needed
  DWORD first, second;   // value offsets (second 0: none)
  bool integerFirst;
};

std::vector<Signature> Signatures() {
  using Cardyx::Commands::OnCommandMessage;
  return {{OnCommandMessage<Handler>(&AnyId, &Handler::None), DataKind::kNone, 0, 0, 0, false},
          {OnCommandMessage<Handler>(&AnyId, &Handler::Flag), DataKind::kUInt32, 8, 4, 0, true},
          {OnCommandMessage<Handler>(&AnyId, &Handler::Unsigned), DataKind::kUInt32, 8, 4, 0, true},
          {OnCommandMessage<Handler>(&AnyId, &Handler::Signed), DataKind::kInt32, 8, 4, 0, true},
          {OnCommandMessage<Handler>(&AnyId, &Handler::Real), DataKind::kDouble, 12, 4, 0, false},
          {OnCommandMessage<Handler>(&AnyId, &Handler::SignedReal), DataKind::kInt32Double, 16, 4,
           8, true},
          {OnCommandMessage<Handler>(&AnyId, &Handler::RealReal), DataKind::kDoubleDouble, 20, 4,
           12, false}};
}

template <class T>
void Append(std::string& bytes, const T& value) {
  bytes.append(reinterpret_cast<const char*>(&value), sizeof(T));
}

// Payloads as the command records lay them out (no host: the record's message code is not needed).
void WriteSeeds(const FuzzSupport::SeedWriter& seeds) {
  std::string bytes(1, '\x06');
  Append(bytes, std::int32_t{51});
  Append(bytes, 2.5);
  Append(bytes, 0.5);
  seeds.Write("cuvette", bytes);
  bytes.assign(1, '\x03');
  Append(bytes, std::int32_t{2});
  Append(bytes, std::int32_t{3});
  seeds.Write("select", bytes);
  bytes.assign(1, '\x05');
  Append(bytes, std::int32_t{50});
  Append(bytes, std::int32_t{2});
  Append(bytes, 7.0);
  seeds.Write("edit", bytes);
  seeds.Write("short", std::string("\x05\x32\x00\x00\x00\x01", 6));
}

}  // namespace

CARDYX_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const std::vector<Signature> signatures = Signatures();
  const Signature& s = signatures[data[0] % signatures.size()];
  const std::vector<BYTE> payload(data + 1, data + size);
  const DWORD n = static_cast<DWORD>(payload.size());
  Handler handler;
  const auto adaptor = reinterpret_cast<MessageAdaptor>(s.entry.adaptor);
  FUZZ_CHECK(adaptor(payload.empty() ? nullptr : payload.data(), n, &handler, s.entry.member) == 0);
  std::int32_t kind = -1;
  if (n >= 4) std::memcpy(&kind, payload.data(), 4);
  const bool reached = s.kind == DataKind::kNone || (kind == static_cast<std::int32_t>(s.kind) && n >= s.size);
  FUZZ_CHECK(handler.calls == (reached ? 1 : 0));
  if (!reached || s.first == 0) return 0;
  FUZZ_CHECK(handler.a.has_value());
  if (s.integerFirst) {
    std::int32_t v = 0;
    std::memcpy(&v, payload.data() + s.first, 4);
    if (s.entry.adaptor == signatures[1].entry.adaptor)
      FUZZ_CHECK(*handler.a == (v != 0 ? 1.0 : 0.0));
    else if (s.entry.adaptor == signatures[2].entry.adaptor)
      FUZZ_CHECK(*handler.a == static_cast<double>(static_cast<std::uint32_t>(v)));
    else
      FUZZ_CHECK(*handler.a == static_cast<double>(v));
  } else {
    double v = 0;
    std::memcpy(&v, payload.data() + s.first, 8);
    FUZZ_CHECK(std::memcmp(&*handler.a, &v, 8) == 0);
  }
  if (s.second != 0) {
    double w = 0;
    std::memcpy(&w, payload.data() + s.second, 8);
    FUZZ_CHECK(handler.b.has_value() && std::memcmp(&*handler.b, &w, 8) == 0);
  }
  return 0;
}
