// document_file.h — the stand-in host's document file: a recording, its channels' unit conversions
// and the settings streams of the module documents opened on it, as named sections.
//
// Format (little-endian, host/README.md):
//   magic 56 58 44 4F 43 0D 0A 1A ("VXDOC" CR LF ^Z: a file passed through a text conversion no
//   longer matches), uint32 format version (1), uint32 section count (at most 64), then per
//   section: uint16 name length (1 to 255), the name (UTF-8, no control characters), uint64 size
//   (at most the bytes left after it), the bytes, and uint32 CRC-32 (zlib's) of the bytes.
// Every count and size is checked against the bytes present before anything is allocated, so a
// damaged or hostile file costs at most a copy of its own sections.
//
// Errors are thrown as DocumentFileError with the text that follows "vireonix: FILE: ":
// "not a Vireonix document", "unsupported document version N", "the document header is
// truncated", "too many sections (N; at most 64)", "section N has no valid name" (N counts from 1),
// "section N is truncated" (cut before its name is complete), "section 'S' is truncated",
// "section 'S' is damaged (checksum)", "duplicate section 'S'", "N bytes follow the last section"
// and "missing section 'recording'" (checked after every section read).
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/input_file.h"

struct ICustomDocument;
namespace Kiv {
class HostDataDocument;
}

namespace Vireonix {

inline constexpr char kDocumentMagic[8] = {'V', 'X', 'D', 'O', 'C', '\r', '\n', '\x1A'};
inline constexpr std::uint32_t kDocumentFormatVersion = 1;
inline constexpr std::uint32_t kMaxDocumentSections = 64;
inline constexpr std::size_t kMaxSectionName = 255;

// The sections the host writes.
inline constexpr std::string_view kRecordingSection = "recording";
inline constexpr std::string_view kUnitsSection = "units";
inline constexpr std::string_view kSettingsSectionPrefix = "settings/";

class DocumentFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct DocumentSection {
  std::string name;
  std::string bytes;
};

// The sections of a document file's bytes, in file order; throws DocumentFileError.
std::vector<DocumentSection> ParseDocumentFile(std::string_view bytes);
// The bytes of a document file holding the sections in order. Throws DocumentFileError for more
// than 64 sections, a name that is not 1 to 255 bytes of UTF-8 without control characters, or a
// name given twice.
std::string FormatDocumentFile(const std::vector<DocumentSection>& sections);

// The section of that name, or null.
const DocumentSection* FindSection(const std::vector<DocumentSection>& sections,
                                   std::string_view name);

// "settings/<class name>/<kind>" and back: false when the name is not of that form (kind a
// decimal number below 2^32 without a sign or leading zeros).
std::string SettingsSectionName(std::string_view className, std::uint32_t kind);
bool ParseSettingsSectionName(std::string_view name, std::string_view className,
                              std::uint32_t* kind);

// Whether a command's input is a document file rather than a text recording: its name ends in
// ".vxdoc" or its first bytes are "VXDOC". The first bytes are looked at through the input the
// command reads (host/input_file.h: its reading gives them again), so that a pipe is opened once;
// the form without an input opens the path for the look and serves regular files.
bool IsDocumentFileInput(const std::filesystem::path& path, InputFile& in);
bool IsDocumentFileInput(const std::filesystem::path& path);

// The most a document read from a pipe or a device may hold: its size is not known beforehand, so
// a section's declared size is checked against this instead ("it is larger than 1 GiB").
inline constexpr std::uint64_t kMaxStreamDocumentBytes = std::uint64_t{1} << 30;
inline constexpr char kMaxStreamDocumentText[] = "1 GiB";

// A source of a document's bytes as they come: appends up to `count` bytes to `out`, fewer only
// at the source's end, and returns how many (host/input_file.h's InputFile::Append).
using DocumentByteSource = std::function<std::size_t(std::string& out, std::size_t count)>;

// The sections of a document read from `source` as its structure asks for them: the header, each
// section's name, size, bytes and checksum, then a look past the end. `knownSize` is the source's
// size when it has one (a regular file), -1 otherwise (a pipe, a device): a section is read only
// when its declared size fits what the source holds, or, with no known size, when the document
// stays within kMaxStreamDocumentBytes ("it is larger than 1 GiB" before its bytes are read).
// Throws DocumentFileError with the format's errors.
std::vector<DocumentSection> ReadDocumentStream(const DocumentByteSource& source,
                                                long long knownSize);

// The sections of a document file on disk, a FIFO or a device (ReadDocumentStream); throws
// DocumentFileError ("cannot open (…)", "read error" and the format's errors).
std::vector<DocumentSection> ReadDocumentFile(const std::filesystem::path& path);
std::vector<DocumentSection> ReadDocumentFile(InputFile& in);
// Writes a document file as a set of one file (host/result_set.h: a link written through, a
// device written directly, the folder made when missing): a failure leaves an earlier file
// untouched. Throws JobError.
void WriteDocumentFile(const std::filesystem::path& path,
                       const std::vector<DocumentSection>& sections);

// The sections of the document file of a module document of class `className` on its recording:
// the recording as it is now, its channels' conversions, and every settings stream the module
// document's host document keeps. Throws DocumentFileError: the recording's writer's error, or
// "<class name> settings (kind K) cannot be saved: 0x…".
std::vector<DocumentSection> ModuleDocumentSections(Kiv::HostDataDocument& data,
                                                    ICustomDocument* document,
                                                    std::string_view className);

}  // namespace Vireonix
