// document_units.cpp — the "units" section: the data document's conversions through the units
// service's blob.
#include "host/document_units.h"

#include <cstdio>
#include <set>
#include <sstream>

#include "foundation/bin_stream.h"
#include "host/document_file.h"
#include "host/host_data_document.h"
#include "host/kiv_host.h"
#include "platform/base/utf.h"

namespace Vireonix {

namespace {

constexpr std::int32_t kUnitsVersion = 1;
constexpr std::uint32_t kEntryMinBytes = 12;  // channel, block, the blob's marker

IHostConversionService* ConversionService() {
  void* face = nullptr;
  Kiv::AnswerConversionService(Kiv::Host::Instance(), &face);
  return static_cast<IHostConversionService*>(face);
}

bool BlockExists(int channels, int records, LONG channel, LONG block) {
  if (channel < 0 || channel >= channels) return false;
  return block == kUnitsAnyBlock || (block >= 0 && block < records);
}

[[noreturn]] void Refuse(const std::string& why) {
  throw DocumentFileError("section 'units' does not read (" + why + ")");
}

// The first character of a conversion's unit and calibration texts that breaks, reorders or
// hides the line it is written in, or stands for lost text (FirstDisruptiveCharacter: a control
// character, a line or paragraph separator, a bidirectional control, an invisible character,
// U+FFFD, a lone surrogate): a recording's units never hold one (it would end up inside the lines
// of tables and summaries), a unit setting refuses one, and neither does a conversion read back.
DisruptiveCharacterAt FirstDisruptiveText(const Kiv::HostDataDocument::Conversion& c) {
  for (const std::u16string* text :
       {&c.input.text, &c.display.text, &c.raw1, &c.raw2, &c.calibrated1, &c.calibrated2})
    if (const DisruptiveCharacterAt found = FirstDisruptiveCharacter(*text);
        found.kind != DisruptiveCharacter::kNone)
      return found;
  return {};
}

}  // namespace

std::string FormatUnitsSection(const Kiv::HostDataDocument& data) {
  const HostDoc::DataDocument& document = data.Document();
  std::vector<std::pair<std::pair<LONG, LONG>, const Kiv::HostDataDocument::Conversion*>> kept;
  for (const auto& [key, conversion] : data.SetConversions())
    if (BlockExists(document.ChannelCount(), document.RecordCount(), key.first, key.second))
      kept.emplace_back(key, &conversion);
  IHostConversionService* service = ConversionService();
  std::stringbuf buffer;
  {
    Qor::BinOStream out(&buffer);
    out.WriteHeader();
    out << kUnitsVersion << static_cast<std::uint32_t>(kept.size());
    for (const auto& [key, conversion] : kept) {
      out << static_cast<std::int32_t>(key.first) << static_cast<std::int32_t>(key.second);
      ComPtr<IHostUnitsConversion> object(Kiv::MakeConversionObject(*conversion), false);
      if (FAILED(service->WriteConversion(&out, object.Get())))
        throw DocumentFileError("the conversion of channel " + std::to_string(key.first + 1) +
                                " cannot be written: a unit or calibration text is longer than "
                                "the 256 characters a document file holds");
    }
    out << kUnitsVersion;
    out.Flush();
  }
  return buffer.str();
}

std::vector<UnitsEntry> ParseUnitsSection(std::string_view bytes, int channels, int records) {
  std::stringbuf buffer(std::string(bytes), std::ios::in);
  Qor::BinIStream in(&buffer);
  std::int32_t version = 0;
  in >> version;
  if (!in.Good()) Refuse("too short");
  if (version != kUnitsVersion) Refuse("version " + std::to_string(version));
  std::uint32_t count = 0;
  if (in.ReadCount(&count, kEntryMinBytes) != S_OK) Refuse("more entries than bytes");
  IHostConversionService* service = ConversionService();
  std::vector<UnitsEntry> entries;
  std::set<std::pair<LONG, LONG>> seen;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::int32_t channel = 0, block = 0;
    in >> channel >> block;
    if (!in.Good()) Refuse("entry " + std::to_string(i + 1) + " is cut short");
    // Channels and records counted from 1, as every other message names them.
    if (!BlockExists(channels, records, channel, kUnitsAnyBlock))
      Refuse("entry " + std::to_string(i + 1) + ": it converts channel " +
             std::to_string(static_cast<std::int64_t>(channel) + 1) +
             ", which the recording does not have: it has " + std::to_string(channels) +
             (channels == 1 ? " channel" : " channels"));
    if (!BlockExists(channels, records, channel, block))
      Refuse("entry " + std::to_string(i + 1) + ": it converts record " +
             std::to_string(static_cast<std::int64_t>(block) + 1) + " of channel " +
             std::to_string(channel + 1) + ", which the recording does not have: it has " +
             std::to_string(records) + (records == 1 ? " record" : " records"));
    if (!seen.insert({channel, block}).second)
      Refuse("entry " + std::to_string(i + 1) + " repeats an earlier one");
    UnitsEntry entry;
    entry.channel = channel;
    entry.block = block;
    if (service->ReadConversion(&in, entry.conversion.ReleaseAndGetAddressOf()) != S_OK ||
        !entry.conversion)
      Refuse("entry " + std::to_string(i + 1) + ": the conversion does not read");
    Kiv::HostDataDocument::Conversion read;
    if (!Kiv::ReadConversionObject(entry.conversion.Get(), &read))
      Refuse("entry " + std::to_string(i + 1) + ": the conversion does not read");
    if (const DisruptiveCharacterAt found = FirstDisruptiveText(read);
        found.kind != DisruptiveCharacter::kNone) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(found.code));
      Refuse("entry " + std::to_string(i + 1) + ": " + DisruptiveCharacterName(found.kind) +
             " (" + hex + ") in a unit or calibration text");
    }
    entries.push_back(std::move(entry));
  }
  std::int32_t trailer = 0;
  in >> trailer;
  if (!in.Good() || trailer != kUnitsVersion) Refuse("no trailer");
  if (in.BytesRemaining() != 0) Refuse("bytes after the trailer");
  return entries;
}

void ApplyUnits(Kiv::HostDataDocument& data, const std::vector<UnitsEntry>& entries) {
  for (const UnitsEntry& e : entries) data.SetBlockConversion(e.channel, e.block, e.conversion.Get());
}

}  // namespace Vireonix
