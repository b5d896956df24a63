// format_message.cpp — the system message table and FormatMessageW.
#include "platform/win/kernel/format_message.h"

#include <cstring>
#include <string_view>

#include "platform/base/winerror.h"
#include "platform/com/hglobal.h"
#include "platform/com/unknown.h"
#include "platform/win/kernel/code_pages.h"
#include "platform/win/kernel/last_error.h"

namespace {

// Turns an error number or a caller's own string into message text, delivered in the caller's
// buffer or in a newly allocated block. A constant table pairs ids with texts, and a lookup scans
// it, unwrapping HRESULTs that carry a Win32 number. FormatMessageW first settles which text to
// use, then measures it, and only then chooses between the two ways of delivering it. Its own
// failure paths return 0 after setting the thread's last error.
struct Message {
  DWORD id;
  const char16_t* text;
};

// Win32 error numbers and HRESULTs (by their full 32-bit value).
constexpr Message kMessages[] = {
    {0, u"The operation completed successfully.\r\n"},
    {2, u"The system cannot find the file specified.\r\n"},
    {3, u"The system cannot find the path specified.\r\n"},
    {5, u"Access is denied.\r\n"},
    {6, u"The handle is invalid.\r\n"},
    {8, u"Not enough memory is available to process this command.\r\n"},
    {14, u"Not enough memory is available to complete this operation.\r\n"},
    {38, u"Reached the end of the file.\r\n"},
    {80, u"The file exists.\r\n"},
    {87, u"The parameter is incorrect.\r\n"},
    {122, u"The data area passed to a system call is too small.\r\n"},
    {126, u"The specified module could not be found.\r\n"},
    {127, u"The specified procedure could not be found.\r\n"},
    {183, u"Cannot create a file when that file already exists.\r\n"},
    {317, u"The system cannot find message text for the message number.\r\n"},
    {1113, u"No mapping for the Unicode character exists in the target multi-byte code page.\r\n"},
    {1812, u"The specified image file did not contain a resource section.\r\n"},
    {1813, u"The specified resource type cannot be found in the image file.\r\n"},
    {1814, u"The specified resource name cannot be found in the image file.\r\n"},
    {1815, u"The specified resource language ID cannot be found in the image file.\r\n"},
    {0x80004001u, u"Not implemented.\r\n"},
    {0x80004002u, u"No such interface supported.\r\n"},
    {0x80004003u, u"Invalid pointer.\r\n"},
    {0x80004004u, u"Operation aborted.\r\n"},
    {0x80004005u, u"Unspecified error.\r\n"},
    {0x8000FFFFu, u"Catastrophic failure.\r\n"},
    {0x80040110u, u"Class does not support aggregation (or class object is remote).\r\n"},
    {0x80040111u, u"ClassFactory cannot supply requested class.\r\n"},
    {0x80040154u, u"Class not registered.\r\n"},
    {0x800401F0u, u"CoInitialize has not been called.\r\n"},
    {0x80020005u, u"Type mismatch.\r\n"},
    {0x80020008u, u"Bad variable type.\r\n"},
    {0x8002000Au, u"Out of present range.\r\n"},
    {0x8002000Bu, u"Invalid index.\r\n"},
    {0x80030001u, u"Unable to perform requested operation.\r\n"},
    {0x80030002u, u"The file could not be found.\r\n"},
    {0x80030003u, u"The path could not be found.\r\n"},
    {0x80030005u, u"Access denied.\r\n"},
    {0x80030006u, u"Attempted an operation on an invalid object.\r\n"},
    {0x80030008u, u"There is insufficient memory available to complete operation.\r\n"},
    {0x80030009u, u"Invalid pointer error.\r\n"},
    {0x80030019u, u"An error occurred during a seek operation.\r\n"},
    {0x8003001Du, u"A disk error occurred during a write operation.\r\n"},
    {0x8003001Eu, u"A disk error occurred during a read operation.\r\n"},
    {0x80030020u, u"A share violation has occurred.\r\n"},
    {0x80030021u, u"A lock violation has occurred.\r\n"},
    {0x80030050u, u"The file already exists.\r\n"},
    {0x80030057u, u"Invalid parameter error.\r\n"},
    {0x80030070u, u"There is insufficient disk space to complete operation.\r\n"},
    {0x800300FBu, u"The file is not a valid compound file.\r\n"},
    {0x800300FCu, u"The name is not valid.\r\n"},
    {0x800300FFu, u"Invalid flag error.\r\n"},
    {0x80030100u, u"The storage has been changed since the last commit.\r\n"},
    {0x80030102u, u"Attempted to use an object that has ceased to exist.\r\n"},
    {0x80030103u, u"Cannot save.\r\n"},
    {0x80030104u, u"The compound file was produced with an incompatible version of storage.\r\n"},
    {0x80030105u, u"The compound file was produced with a newer version of storage.\r\n"},
    {0x80030109u, u"The compound file is damaged.\r\n"},
};

// Scans the table in order, so an exact entry wins over the unwrapping below. For example,
// 0x80070005 has no entry of its own, but its upper half is 0x8007, so 5 is looked up and gives
// "Access is denied." The masked number has a zero upper half, so the recursion goes one level
// deep at most.
const char16_t* Lookup(DWORD id) {
  for (const Message& m : kMessages)
    if (m.id == id) return m.text;
  // A Win32 error wrapped in an HRESULT (facility 7) has the text of its number.
  if ((id & 0xFFFF0000u) == 0x80070000u) return Lookup(id & 0xFFFF);
  // An unwrapped number can be unknown too: 0x80070001 leads to 1, which has no entry.
  // FormatMessageW turns this null into ERROR_MR_MID_NOT_FOUND.
  return nullptr;
}

}  // namespace

DWORD FormatMessageW(DWORD flags, LPCVOID source, DWORD messageId, DWORD /*languageId*/,
                     LPWSTR buffer, DWORD size, void* /*arguments*/) {
  const char16_t* text = nullptr;
  // The string flag is tested first, so with both flags set the source is used and messageId is
  // ignored. A null source does not fall back to the table.
  if (flags & FORMAT_MESSAGE_FROM_STRING) {
    text = static_cast<const char16_t*>(source);
  } else if (flags & FORMAT_MESSAGE_FROM_SYSTEM) {
    text = Lookup(messageId);
  }
  // A null text has two meanings here. If a supported source was requested, the text was not
  // found; if neither flag was set, as with FORMAT_MESSAGE_FROM_HMODULE alone, the call itself is
  // invalid.
  if (text == nullptr) {
    SetLastError((flags & (FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_FROM_SYSTEM))
                     ? ERROR_MR_MID_NOT_FOUND
                     : ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The view's length stops before the NUL, so both output paths must add one unit for it.
  const std::u16string_view message(text);
  // Needed for both output paths, since the allocating one also writes through buffer. The text is
  // resolved earlier, so an unknown id is reported ahead of a null buffer.
  if (buffer == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
    // LocalAlloc counts bytes, at two per UTF-16 unit plus the terminator. "Access is denied."
    // with its line ending is 19 units, so 40 bytes are requested. The size argument plays no part
    // on this path.
    auto* block = static_cast<LPWSTR>(LocalAlloc(LMEM_FIXED, 2 * (message.size() + 1)));
    if (block == nullptr) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return 0;
    }
    // copy does not append a terminator, hence the separate store after it.
    message.copy(block, message.size());
    block[message.size()] = 0;
    *reinterpret_cast<LPWSTR*>(buffer) = block;
    return static_cast<DWORD>(message.size());
  }
  // Equality also fails, because the NUL needs a unit: a 19-unit text needs a size of 20. The test
  // comes before the copy, so a buffer that is too small is left untouched, and a size of 0 fails
  // even for an empty text.
  if (size <= message.size()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  message.copy(buffer, message.size());
  buffer[message.size()] = 0;
  return static_cast<DWORD>(message.size());
}
