// units_conversion.h — the host's units conversions as calibrations use them: the conversion's
// queries (unit, two-point, two-point flag), the conversion service of the host's units service
// (default and two-point conversions, their stream blob, the 192-byte conversion record), the data
// document's per-channel conversions (per block, for new data, setting a channel's), and the
// payload of the units-change message 0x800C0083 that applies a conversion to a calculated
// channel.
//
// Header-only: the host includes it too (it links no module library). Plain COM as in
// recording_interfaces.h: out pointers carry one reference, BSTR outputs are the caller's to free.
//
// How the faces are reached:
//   any IHostUnitsConversion of the host      QI  IHostUnitsConversionEx
//   the units service (GetUnitsService)       QI  IHostConversionService
//   ITrellDataDocument                        QI  IHostChannelConversions
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "hostclient/recording_interfaces.h"

struct IBinInStream;
struct IBinOutStream;

// The input side's description record of a conversion; a caller creating a conversion from
// another passes it on whole.
struct UnitsInputDescription {
  LONG prefixCode = 1;  // the input unit's host prefix code (1: no prefix)
  LONG decimals = 3;    // digits the host shows
  double low = 0.0;     // the input range the host shows (informative)
  double high = 0.0;
};

// The output side of a conversion's unit query. A stored sample s of input factor g shows as
// (scale x s x g + offset) / D (hostclient/units_map.h) while `converting` is non-zero; without it
// the input values show unchanged.
struct UnitsOutputSide {
  double scale = 1.0;
  double offset = 0.0;
  LONG passThrough = 0;  // the host's own number, passed on unchanged by creators
  LONG prefixCode = 1;   // the output unit's host prefix code
  SHORT converting = 0;
};

// The queries every conversion of the host answers.
struct IHostUnitsConversionEx : IHostUnitsConversion {
  // The unit query: input description and unit text; output side and unit text.
  virtual HRESULT QueryUnits(UnitsInputDescription* input, BSTR* inputUnit, UnitsOutputSide* output,
                             BSTR* outputUnit) = 0;
  // The two-point query: the four texts as given at creation (raw 1, raw 2, calibrated 1,
  // calibrated 2) and the flag (1 for a two-point conversion, 0 otherwise with empty texts).
  virtual HRESULT GetTwoPoint(BSTR* raw1, BSTR* raw2, BSTR* calibrated1, BSTR* calibrated2,
                              SHORT* flag) = 0;
  virtual HRESULT GetTwoPointFlag(SHORT* flag) = 0;
};

// The conversion record (192 bytes) the units service copies a conversion into. The BSTR fields
// are the caller's to free (FreeUnitsConversionRecord).
struct UnitsConversionRecord {
  double scale;                  // 0
  double offset;                 // 8
  UnitsInputDescription input;   // 16
  BSTR inputUnit;                // 40
  BYTE reserved1[24];            // 48
  WCHAR inputPrefix;             // 72: the input unit's prefix character (0: none)
  WCHAR reserved2[3];            // 74
  BYTE reserved3[24];            // 80
  LONG passThrough;              // 104
  LONG outputPrefixCode;         // 108
  DWORD stateWord;               // 112: high 16 bits the two-point flag, low 16 converting
  DWORD reserved4;               // 116
  BYTE reserved5[8];             // 120
  BSTR unit;                     // 128: the output unit text
  WCHAR outputPrefix;            // 136: the output unit's prefix character (0: none)
  WCHAR reserved6[3];            // 138
  BSTR raw1;                     // 144
  BSTR raw2;                     // 152
  BSTR calibrated1;              // 160
  BSTR calibrated2;              // 168
  BYTE reserved7[16];            // 176
};
static_assert(sizeof(UnitsConversionRecord) == 192);
static_assert(offsetof(UnitsConversionRecord, inputPrefix) == 72);
static_assert(offsetof(UnitsConversionRecord, passThrough) == 104);
static_assert(offsetof(UnitsConversionRecord, stateWord) == 112);
static_assert(offsetof(UnitsConversionRecord, unit) == 128);
static_assert(offsetof(UnitsConversionRecord, outputPrefix) == 136);
static_assert(offsetof(UnitsConversionRecord, raw1) == 144);
static_assert(offsetof(UnitsConversionRecord, raw2) == 152);
static_assert(offsetof(UnitsConversionRecord, calibrated1) == 160);
static_assert(offsetof(UnitsConversionRecord, calibrated2) == 168);

inline void FreeUnitsConversionRecord(UnitsConversionRecord& record) {
  for (BSTR* text : {&record.inputUnit, &record.unit, &record.raw1, &record.raw2,
                     &record.calibrated1, &record.calibrated2}) {
    SysFreeString(*text);
    *text = nullptr;
  }
}

// The host units service's conversion face.
struct IHostConversionService : IUnknown {
  // A default conversion: scale 1, offset 0, not converting, not two-point, empty units.
  virtual HRESULT CreateDefaultConversion(IHostUnitsConversion** conversion) = 0;
  // A two-point conversion. The raw texts are numbers in the input's prefixed unit followed by
  // that unit ("850mV"), the calibrated texts numbers in the output's prefixed unit, both in the
  // classic locale. Scale and offset map the raw points to the calibrated ones in base units.
  // E_INVALIDARG, and no object, for a text that does not parse, a raw unit other than the input
  // unit or equal raw points. flags and reserved: 0.
  virtual HRESULT CreateTwoPointConversion(DWORD flags, const UnitsInputDescription* input,
                                           LPCWSTR inputUnit, LPCWSTR raw1, LPCWSTR raw2,
                                           LPCWSTR calibrated1, LPCWSTR calibrated2, LPCWSTR unit,
                                           LONG prefixCode, LONG passThrough, SHORT reserved,
                                           IHostUnitsConversion** conversion) = 0;
  // The service's blob of a conversion (null: the null marker).
  virtual HRESULT WriteConversion(IBinOutStream* stream, IHostUnitsConversion* conversion) = 0;
  // Reads a blob: S_OK with the conversion, S_OK with null for the null marker, a failure code
  // and null for anything that does not read back.
  virtual HRESULT ReadConversion(IBinInStream* stream, IHostUnitsConversion** conversion) = 0;
  // The size of the conversion record the service writes (192).
  virtual HRESULT GetConversionRecordSize(ULONG* size) = 0;
  // Copies a conversion into `record` (GetConversionRecordSize bytes).
  virtual HRESULT GetConversionRecord(IHostUnitsConversion* conversion, void* record) = 0;
};

// The flag word of a block's conversion query.
inline constexpr DWORD kBlockConversionFlags = 0xC0000000u;
// The block that names the conversion new data of a channel gets.
inline constexpr LONG kNewDataBlock = 0x7FFFFFFF;

// The data document's channel conversions.
struct IHostChannelConversions : IUnknown {
  // The conversion of a channel in a block (kUnitsAnyBlock: the channel's default); S_FALSE and
  // null when the block has no units for the channel.
  virtual HRESULT GetBlockConversion(LONG channel, LONG block, DWORD flags,
                                     IHostUnitsConversion** conversion) = 0;
  // The current-units source: the conversion new data of the channel gets.
  virtual HRESULT GetNewDataConversion(LONG channel, IHostUnitsConversion** conversion) = 0;
  // Sets the conversion of a channel reference {channel, kind}; kind 1: every block and new
  // data. E_INVALIDARG for another kind or a channel that does not exist.
  virtual HRESULT SetChannelConversion(LONG channel, LONG kind,
                                       IHostUnitsConversion* conversion) = 0;
};

// ---- The units-change message -------------------------------------------------------------------

inline constexpr DWORD kUnitsChangeMessage = 0x800C0083u;
inline constexpr std::int32_t kUnitsChangeTag = 0x277712;

// The payload: int32 tag, int32 channel, int32 flag (1 for a two-point conversion), the
// description text ("raw1->calibrated1;raw2->calibrated2 unit"), a one-character text (the input
// prefix), a one-character text (the output prefix), int32 pass-through. Each text is a uint32
// count of UTF-16 units, the units, then zero bytes up to a multiple of 4.
struct UnitsChangePayload {
  std::int32_t tag = kUnitsChangeTag;
  std::int32_t channel = 0;
  std::int32_t flag = 0;
  std::u16string description;
  std::u16string inputPrefix;
  std::u16string outputPrefix;
  std::int32_t passThrough = 0;
};

namespace units_change_detail {
inline void PutInt(std::vector<BYTE>& out, std::int32_t v) {
  BYTE b[4];
  std::memcpy(b, &v, 4);
  out.insert(out.end(), b, b + 4);
}
inline void PutText(std::vector<BYTE>& out, const std::u16string& text) {
  PutInt(out, static_cast<std::int32_t>(text.size()));
  const std::size_t bytes = text.size() * 2;
  const BYTE* p = reinterpret_cast<const BYTE*>(text.data());
  out.insert(out.end(), p, p + bytes);
  out.resize(out.size() + (4 - bytes % 4) % 4, 0);
}
inline bool GetInt(const BYTE* data, std::size_t size, std::size_t& at, std::int32_t& v) {
  if (at > size || size - at < 4) return false;
  std::memcpy(&v, data + at, 4);
  at += 4;
  return true;
}
inline bool GetText(const BYTE* data, std::size_t size, std::size_t& at, std::u16string& text) {
  std::int32_t n = 0;
  if (!GetInt(data, size, at, n) || n < 0) return false;
  const std::size_t bytes = static_cast<std::size_t>(n) * 2;
  const std::size_t padded = bytes + (4 - bytes % 4) % 4;
  if (size - at < padded) return false;
  text.resize(static_cast<std::size_t>(n));
  std::memcpy(text.data(), data + at, bytes);
  at += padded;
  return true;
}
}  // namespace units_change_detail

inline std::vector<BYTE> BuildUnitsChangePayload(const UnitsChangePayload& p) {
  using namespace units_change_detail;
  std::vector<BYTE> out;
  PutInt(out, p.tag);
  PutInt(out, p.channel);
  PutInt(out, p.flag);
  PutText(out, p.description);
  PutText(out, p.inputPrefix);
  PutText(out, p.outputPrefix);
  PutInt(out, p.passThrough);
  return out;
}

// False for a payload that is short, has trailing bytes or a tag other than kUnitsChangeTag.
inline bool ParseUnitsChangePayload(const BYTE* data, std::size_t size, UnitsChangePayload& p) {
  using namespace units_change_detail;
  if (data == nullptr) return false;
  std::size_t at = 0;
  return GetInt(data, size, at, p.tag) && p.tag == kUnitsChangeTag &&
         GetInt(data, size, at, p.channel) && GetInt(data, size, at, p.flag) &&
         GetText(data, size, at, p.description) && GetText(data, size, at, p.inputPrefix) &&
         GetText(data, size, at, p.outputPrefix) && GetInt(data, size, at, p.passThrough) &&
         at == size;
}

#define CARDYX_UNITS_IID(n)                                                             \
  {                                                                                     \
    0x5E7C3100 + (n), 0x2B4A, 0x4D19, { 0xA3, 0x52, 0x55, 0x4E, 0x49, 0x54, 0x00, (n) } \
  }
inline constexpr IID IID_IHostUnitsConversionEx = CARDYX_UNITS_IID(0x01);
inline constexpr IID IID_IHostConversionService = CARDYX_UNITS_IID(0x02);
inline constexpr IID IID_IHostChannelConversions = CARDYX_UNITS_IID(0x03);
#undef CARDYX_UNITS_IID
