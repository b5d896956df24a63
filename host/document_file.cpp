// document_file.cpp — the document file's sections: reading with every count checked first,
// writing, and the file on disk.
#include "host/document_file.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <set>
#include <system_error>

#include "host/document_units.h"
#include "host/host_data_document.h"
#include "host/host_documents.h"
#include "host/input_file.h"
#include "host/recording_file.h"
#include "host/result_set.h"
#include "platform/base/utf.h"

namespace Vireonix {

namespace {

// The magic, then four bytes of version and four bytes of section count.
constexpr std::size_t kHeaderBytes = sizeof kDocumentMagic + 4 + 4;

std::uint32_t Crc32(std::string_view bytes) {
  uLong crc = crc32(0L, Z_NULL, 0);
  // zlib takes at most uInt bytes at a time.
  while (!bytes.empty()) {
    // Pieces of at most 2^30 bytes fit uInt: 3 GiB take three rounds, each continuing from the
    // last checksum. Empty input runs no round and gives 0.
    const auto n = static_cast<uInt>(std::min<std::size_t>(bytes.size(), 1u << 30));
    crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), n);
    bytes.remove_prefix(n);
  }
  return static_cast<std::uint32_t>(crc);
}

// Little-endian reads over the file's bytes; each checks the bytes left first.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  std::size_t Left() const { return bytes_.size() - at_; }
  bool Take(void* out, std::size_t n) {
    if (Left() < n) return false;
    std::memcpy(out, bytes_.data() + at_, n);
    at_ += n;
    return true;
  }
  template <typename T>
  bool Value(T* out) {
    unsigned char b[sizeof(T)];
    // On a short read neither *out nor the position changes.
    if (!Take(b, sizeof b)) return false;
    T v = 0;
    // Takes the last byte first, so the result does not depend on the machine's byte order: the
    // bytes 2C 01 give 0x01, then 0x012C, which is 300.
    for (std::size_t i = sizeof b; i-- > 0;) v = static_cast<T>((v << 8) | b[i]);
    *out = v;
    return true;
  }
  // Does no check of its own: callers compare n with Left() first, since a larger n would move the
  // position past the end and make Left() wrap.
  std::string_view View(std::size_t n) {
    const std::string_view v = bytes_.substr(at_, n);
    at_ += n;
    return v;
  }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
};

template <typename T>
void Put(std::string& out, T value) {
  // The low byte goes out first, the counterpart of Reader::Value: 300 as a 16-bit value is
  // written 2C 01.
  for (std::size_t i = 0; i < sizeof(T); ++i)
    out.push_back(static_cast<char>((static_cast<std::uint64_t>(value) >> (8 * i)) & 0xFF));
}

// 1 to 255 bytes of UTF-8 without control characters (so that a message quoting it stays one
// line).
bool ValidName(std::string_view name) {
  if (name.empty() || name.size() > kMaxSectionName) return false;
  for (const char c : name) {
    // char may be signed; without the cast, UTF-8 bytes from 0x80 up could be negative and be
    // refused as control characters.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return false;
  }
  std::u16string decoded;
  // Only the verdict of the decoding is used; the decoded text is dropped.
  return DecodeUtf8(name, decoded);
}

std::string Quoted(std::string_view name) { return "'" + std::string(name) + "'"; }

}  // namespace

// Works in two passes. The first walks all sections as views into `bytes` and throws at the first
// fault; the second walks the same bytes again and copies, so nothing is copied from a file that
// is refused.
std::vector<DocumentSection> ParseDocumentFile(std::string_view bytes) {
  if (bytes.size() < sizeof kDocumentMagic ||
      std::memcmp(bytes.data(), kDocumentMagic, sizeof kDocumentMagic) != 0)
    throw DocumentFileError("not a Vireonix document");
  if (bytes.size() < kHeaderBytes) throw DocumentFileError("the document header is truncated");
  Reader in(bytes.substr(sizeof kDocumentMagic));
  std::uint32_t version = 0, count = 0;
  // The results of these two reads need no test, because the header's length was checked above.
  in.Value(&version);
  // Tested before the count is read, so a file of another version is reported as such and not by
  // what its next bytes would mean here.
  if (version != kDocumentFormatVersion)
    throw DocumentFileError("unsupported document version " + std::to_string(version));
  in.Value(&count);
  if (count > kMaxDocumentSections)
    throw DocumentFileError("too many sections (" + std::to_string(count) + "; at most " +
                            std::to_string(kMaxDocumentSections) + ")");
  std::vector<DocumentSection> sections;
  // Holds views into `bytes`, not copies of the names.
  std::set<std::string_view> seen;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::string ordinal = std::to_string(i + 1);
    std::uint16_t nameLength = 0;
    // Until a name has been read and found valid, messages give the section's position; only a
    // valid name is quoted.
    if (!in.Value(&nameLength)) throw DocumentFileError("section " + ordinal + " is truncated");
    if (nameLength == 0) throw DocumentFileError("section " + ordinal + " has no valid name");
    if (in.Left() < nameLength) throw DocumentFileError("section " + ordinal + " is truncated");
    const std::string_view name = in.View(nameLength);
    if (!ValidName(name)) throw DocumentFileError("section " + ordinal + " has no valid name");
    std::uint64_t size = 0;
    // The size is compared as a 64-bit number before it is narrowed for View, so a huge size ends
    // here as a truncated section.
    if (!in.Value(&size) || size > in.Left())
      throw DocumentFileError("section " + Quoted(name) + " is truncated");
    const std::string_view content = in.View(static_cast<std::size_t>(size));
    std::uint32_t crc = 0;
    if (!in.Value(&crc)) throw DocumentFileError("section " + Quoted(name) + " is truncated");
    // The checksum covers the section's content only, not its name or size.
    if (crc != Crc32(content))
      throw DocumentFileError("section " + Quoted(name) + " is damaged (checksum)");
    if (!seen.insert(name).second) throw DocumentFileError("duplicate section " + Quoted(name));
  }
  if (in.Left() != 0)
    throw DocumentFileError(std::to_string(in.Left()) + " bytes follow the last section");
  if (seen.count(kRecordingSection) == 0)
    throw DocumentFileError("missing section " + Quoted(kRecordingSection));
  // Everything checked out: the sections are copied only now.
  Reader copy(bytes.substr(kHeaderBytes));
  // The count is within kMaxDocumentSections by now, which bounds this reservation.
  sections.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint16_t nameLength = 0;
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
    copy.Value(&nameLength);
    DocumentSection section;
    section.name = std::string(copy.View(nameLength));
    copy.Value(&size);
    section.bytes = std::string(copy.View(static_cast<std::size_t>(size)));
    // Read only to step over the checksum, which the first pass has compared.
    copy.Value(&crc);
    sections.push_back(std::move(section));
  }
  return sections;
}

// Holds the sections to the same limits on count, names and duplicates that ParseDocumentFile
// applies, before any byte is written.
std::string FormatDocumentFile(const std::vector<DocumentSection>& sections) {
  if (sections.size() > kMaxDocumentSections)
    throw DocumentFileError("too many sections (" + std::to_string(sections.size()) +
                            "; at most " + std::to_string(kMaxDocumentSections) + ")");
  std::set<std::string_view> seen;
  std::size_t total = kHeaderBytes;
  for (const DocumentSection& s : sections) {
    if (!ValidName(s.name)) throw DocumentFileError("a section has no valid name");
    if (!seen.insert(s.name).second) throw DocumentFileError("duplicate section " + Quoted(s.name));
    // Two bytes of name length, the name, eight of size, the content, four of checksum: a
    // one-letter name with 10 bytes of content adds 25. The total is exact, so the output is
    // allocated once.
    total += 2 + s.name.size() + 8 + s.bytes.size() + 4;
  }
  std::string out;
  out.reserve(total);
  out.append(kDocumentMagic, sizeof kDocumentMagic);
  Put(out, kDocumentFormatVersion);
  Put(out, static_cast<std::uint32_t>(sections.size()));
  for (const DocumentSection& s : sections) {
    // ValidName has limited the length, so it fits 16 bits.
    Put(out, static_cast<std::uint16_t>(s.name.size()));
    out += s.name;
    Put(out, static_cast<std::uint64_t>(s.bytes.size()));
    out += s.bytes;
    Put(out, Crc32(s.bytes));
  }
  return out;
}

// The result points into `sections` and is good only while that vector is unchanged; null when no
// section has the name.
const DocumentSection* FindSection(const std::vector<DocumentSection>& sections,
                                   std::string_view name) {
  for (const DocumentSection& s : sections)
    if (s.name == name) return &s;
  return nullptr;
}

std::string SettingsSectionName(std::string_view className, std::uint32_t kind) {
  return std::string(kSettingsSectionPrefix) + std::string(className) + "/" +
         std::to_string(kind);
}

bool ParseSettingsSectionName(std::string_view name, std::string_view className,
                              std::uint32_t* kind) {
  const std::string head = std::string(kSettingsSectionPrefix) + std::string(className) + "/";
  // The name must be longer than the head, so at least one character is left for the number.
  if (name.size() <= head.size() || name.substr(0, head.size()) != head) return false;
  const std::string_view digits = name.substr(head.size());
  // Leading zeros are refused so that each kind has one spelling, the one SettingsSectionName
  // writes. Ten digits are enough for 4294967295 and cannot overflow the 64-bit sum below.
  if (digits.size() > 10 || (digits.size() > 1 && digits[0] == '0')) return false;
  std::uint64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  // Ten digits can still exceed 32 bits: 4294967296 is refused here.
  if (value > 0xFFFFFFFFu) return false;
  *kind = static_cast<std::uint32_t>(value);
  return true;
}

bool IsDocumentFileInput(const std::filesystem::path& path, InputFile& in) {
  // The extension decides alone, so a damaged or empty .vxdoc file is still treated as a document
  // and gets the document reader's message.
  if (path.extension() == ".vxdoc") return true;
  const std::string& bytes = in.Head(5);
  // A file of fewer than five bytes is no document by content.
  return bytes.size() >= 5 && std::memcmp(bytes.data(), kDocumentMagic, 5) == 0;
}

bool IsDocumentFileInput(const std::filesystem::path& path) {
  if (path.extension() == ".vxdoc") return true;
  try {
    // Opened only when the extension has not already decided.
    InputFile in(path);
    return IsDocumentFileInput(path, in);
  } catch (const InputFileError&) {
    return false;  // its reader says what is wrong with it
  }
}

namespace {

// Trailing bytes read after the last section to say how many there are (a stream's count stops
// there).
constexpr std::size_t kTrailingProbeBytes = std::size_t{1} << 16;

template <typename T>
T LittleEndianAt(const std::string& bytes, std::size_t at) {
  T v = 0;
  // Does no bounds check; callers pass the place of bytes they have just read.
  for (std::size_t i = sizeof(T); i-- > 0;)
    v = static_cast<T>((v << 8) | static_cast<unsigned char>(bytes[at + i]));
  return v;
}

// The bytes of a document file as its structure asks for them: the header, then each section's
// name, size, bytes and checksum, then a look past the end. Reading stops where the structure
// goes wrong (ParseDocumentFile then names the fault), so a stream of junk costs no more than its
// first bytes and a hostile size no more than the bytes that really follow, or than the cap of a
// source without a size.
std::string ReadDocumentBytes(const DocumentByteSource& source, long long knownSize) {
  std::string bytes;
  // Appends to `bytes` and is true only for the full count. What a short read did deliver stays in
  // `bytes`, so the parser sees the file cut at that place.
  const auto take = [&source, &bytes](std::size_t n) { return source(bytes, n) == n; };
  if (!take(sizeof kDocumentMagic) ||
      std::memcmp(bytes.data(), kDocumentMagic, sizeof kDocumentMagic) != 0)
    throw DocumentFileError("not a Vireonix document");
  // Version and section count, the rest of the header.
  if (!take(8)) return bytes;
  const auto count = LittleEndianAt<std::uint32_t>(bytes, kHeaderBytes - 4);
  // Returned without an error of its own: the header is complete, so ParseDocumentFile reports the
  // version or the count from it.
  if (LittleEndianAt<std::uint32_t>(bytes, sizeof kDocumentMagic) != kDocumentFormatVersion ||
      count > kMaxDocumentSections)
    return bytes;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (!take(2)) return bytes;
    const auto nameLength = LittleEndianAt<std::uint16_t>(bytes, bytes.size() - 2);
    // After the name, the eight bytes of the section's size are taken, so they are the last ones
    // in `bytes` on the next line.
    if (nameLength == 0 || !take(nameLength) || !take(8)) return bytes;
    const auto size = LittleEndianAt<std::uint64_t>(bytes, bytes.size() - 8);
    if (knownSize >= 0) {
      // A regular file's size bounds the section before anything is taken for it.
      const long long left = knownSize - static_cast<long long>(bytes.size());
      // With 100 bytes in the file and 40 read, 60 are left and a size of 61 stops here. `bytes`
      // then ends right after the size field, which the parser reports as a truncated section. A
      // negative rest means that more was read than the known size.
      if (left < 0 || size > static_cast<std::uint64_t>(left)) return bytes;
    } else if (bytes.size() > kMaxStreamDocumentBytes ||
               size > kMaxStreamDocumentBytes - bytes.size()) {
      // A pipe's bytes are not known beforehand: the cap stands in for its size.
      throw DocumentFileError(std::string("it is larger than ") + kMaxStreamDocumentText +
                              ", the most a document read from a pipe or a device may hold");
    }
    if (!take(static_cast<std::size_t>(size)) || !take(4)) return bytes;
  }
  const std::size_t end = bytes.size();
  // A shorter probe leaves its bytes in `bytes`, and ParseDocumentFile reports their exact number.
  // A full probe is reported here without reading on.
  if (source(bytes, kTrailingProbeBytes) == kTrailingProbeBytes) {
    if (knownSize < 0)
      throw DocumentFileError("more than " + std::to_string(kTrailingProbeBytes) +
                              " bytes follow the last section");
    // For a regular file the number comes from its size and the end of the last section, so the
    // rest need not be read.
    throw DocumentFileError(std::to_string(static_cast<std::uint64_t>(knownSize) - end) +
                            " bytes follow the last section");
  }
  return bytes;
}

}  // namespace

// A negative knownSize stands for a source whose size is not known, which puts the stream cap in
// force.
std::vector<DocumentSection> ReadDocumentStream(const DocumentByteSource& source,
                                                long long knownSize) {
  return ParseDocumentFile(ReadDocumentBytes(source, knownSize));
}

std::vector<DocumentSection> ReadDocumentFile(const std::filesystem::path& path) {
  try {
    InputFile in(path);
    return ReadDocumentFile(in);
  } catch (const InputFileError& e) {
    const std::string why = e.what();
    // Only the directory case is reworded; other reasons pass on as they are.
    throw DocumentFileError(why == "is a directory" ? "is a directory, not a document" : why);
  }
}

std::vector<DocumentSection> ReadDocumentFile(InputFile& in) {
  try {
    // The lambda appends the file's next bytes to the buffer, and RegularSize supplies the bound
    // for the section sizes.
    return ReadDocumentStream(
        [&in](std::string& out, std::size_t count) { return in.Append(out, count); },
        in.RegularSize());
  } catch (const InputFileError& e) {
    throw DocumentFileError(e.what());
  }
}

void WriteDocumentFile(const std::filesystem::path& path,
                       const std::vector<DocumentSection>& sections) {
  // Formatted in full first, so a section list that is refused throws before the result set is
  // made.
  const std::string bytes = FormatDocumentFile(sections);
  ResultSet set(path.parent_path());
  set.Add(path, bytes);
  set.Commit();
}

// The recording comes first, then the units, then one section per settings stream, in the order of
// `streams`. A recording that cannot be formatted or settings that cannot be saved throw, and no
// partial list is returned.
std::vector<DocumentSection> ModuleDocumentSections(Kiv::HostDataDocument& data,
                                                    ICustomDocument* document,
                                                    std::string_view className) {
  std::vector<DocumentSection> sections;
  try {
    sections.push_back({std::string(kRecordingSection), FormatRecording(data.Document())});
  } catch (const RecordingError& e) {
    throw DocumentFileError(e.what());
  }
  sections.push_back({std::string(kUnitsSection), FormatUnitsSection(data)});
  Kiv::SettingsStreams streams;
  DWORD failedKind = 0;
  const HRESULT saved = Kiv::SaveModuleSettings(document, &streams, &failedKind);
  if (FAILED(saved)) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(saved));
    throw DocumentFileError(std::string(className) + " settings (kind " +
                            std::to_string(failedKind) + ") cannot be saved: " + code);
  }
  // Taken by non-const reference so that each stream's bytes can be moved into its section;
  // `streams` is not used afterwards.
  for (auto& [kind, bytes] : streams)
    sections.push_back({SettingsSectionName(className, kind), std::move(bytes)});
  return sections;
}

}  // namespace Vireonix
