// xqor.cpp — XQor construction, its log line, and the texts of codes.
#include "foundation/xqor.h"

#include <iostream>

#include "foundation/branded_string.h"
#include "platform/win/kernel/format_message.h"

namespace {

// String-table ids of the library's own codes, by index i (0 = no text).
constexpr UINT kQorTextIds[31] = {0xE001, 0xE002, 0xE003, 0xE004, 0xE005, 0xE005, 0xE008, 0xE006,
                                  0xE007, 0xE00A, 0,      0,      0,      0,      0,      0,
                                  0,      0,      0xE00E, 0,      0,      0,      0,      0,
                                  0,      0,      0xE00F, 0xE010, 0,      0xE011, 0};

}  // namespace

// The code's text goes on a new line below the message, except for 0 and the two codes tested
// here. Log runs last so that its line holds both.
XQor::XQor(const Qor::String& message, HRESULT code) : code_(code), message_(message) {
  if (code != 0 && code != QOR_E_GENERAL && code != QOR_E_NOTEXT2) {
    message_.Append(u"\n");
    message_.AppendString(GetErrorText(code));
  }
  Log();
}

XQor::XQor(HRESULT code) : code_(code), message_(GetErrorText(code)) { Log(); }

// Copying does not call Log, so copies of an exception add no further log lines.
XQor::XQor(const XQor& other) noexcept
    : std::exception(other), code_(other.code_), message_(other.message_) {}

XQor& XQor::operator=(const XQor& other) noexcept {
  code_ = other.code_;
  message_ = other.message_;
  return *this;
}

XQor::~XQor() = default;

Qor::String XQor::Message() const { return message_; }

const char* XQor::what() const noexcept {
  try {
    // Stored in the object, not in a local, so ToNarrow works on a string that outlives this call.
    message_ = Message();
    return message_.ToNarrow();
  } catch (...) {
    return "XQor";
  }
}

void XQor::Log() const {
  try {
    std::cerr << "QORBOOTLOG: "
              << "XQor: " << message_.ToUtf8() << std::endl;
  } catch (...) {
    // A failed log stream does not stop the construction.
  }
}

Qor::String GetQorErrorText(HRESULT code) {
  if (code == QOR_E_NOTEXT || code == QOR_E_GENERAL || code == QOR_E_NOTEXT2) return Qor::String();
  if (!IsQorError(code)) return Qor::String();
  const std::uint32_t low = static_cast<std::uint32_t>(code) & 0xFFFF;
  if (low < 0x8200 || low >= 0x8200 + 31) return Qor::String();
  // The range test keeps the index within 0 to 30. For example, low 0x8206 gives index 6 and text
  // id 0xE008.
  const UINT id = kQorTextIds[low - 0x8200];
  return id ? LoadBrandedString(nullptr, id, true) : Qor::String();
}

Qor::String GetErrorText(HRESULT code) {
  if (code == STG_E_OLDDLL_CODE) code = QOR_E_NEWERVERSION;
  if (IsQorError(code)) return GetQorErrorText(code);
  const auto c = static_cast<std::uint32_t>(code);
  // Facility 7 wraps a Win32 error, which the system lists by its low half: 0x80070005 is looked
  // up as 5, while 0x80004005 goes in whole.
  const DWORD id = ((c >> 16) & 0x1FFF) == 7 ? (c & 0xFFFF) : c;
  char16_t buffer[510];
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, id,
                           MAKELANGID_NEUTRAL_DEFAULT, buffer, 510, nullptr);
  if (n == 0) return Qor::String();
  if (n > 1) {
    while (n > 0 && (buffer[n - 1] == u'\n' || buffer[n - 1] == u'\r')) --n;
    // The full stop fits: FormatMessageW does not count the terminating null, so n is at most 509
    // here. A text of line breaks alone has shrunk to 0 and stays empty.
    if (n > 0 && buffer[n - 1] != u'.') buffer[n++] = u'.';
  }
  return Qor::String(std::u16string_view(buffer, n));
}
