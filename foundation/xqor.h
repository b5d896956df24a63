// xqor.h — XQor, the one exception type of the libraries: an HRESULT code with a wide message.
//
// Interface boundaries catch it and return Code(). Each construction from a message or a code (not
// a copy) writes the line "QORBOOTLOG: XQor: <message>" to standard error (as UTF-8), so that
// failures stay traceable where the exception is swallowed.
//
// The library's own codes: severity and customer bits, facility 4, low word 0x8200 + i (i < 31).
// Their texts come from the host application's string table (GetQorErrorText).
#pragma once
#include <exception>

#include "foundation/qor_string.h"
#include "platform/base/winerror.h"

// Codes with a fixed use.
inline constexpr HRESULT QOR_E_BADSTRINGRECORD = MakeHr(0xA0048203u);  // damaged string record
inline constexpr HRESULT QOR_E_NEWERVERSION = MakeHr(0xA0048205u);     // written by a newer version
inline constexpr HRESULT QOR_E_INCONSISTENTRECORD = MakeHr(0xA004820Au);  // damaged/short record
inline constexpr HRESULT QOR_E_NOTEXT = MakeHr(0xA004820Fu);              // carries no text
inline constexpr HRESULT QOR_E_GENERAL = MakeHr(0xA0048210u);  // message of its own, no code text
inline constexpr HRESULT QOR_E_NOTEXT2 = MakeHr(0xA0048211u);  // carries no text
inline constexpr HRESULT STG_E_OLDDLL_CODE = MakeHr(0x80030105u);  // STG_E_OLDDLL

// The library's own code for index i (0..30).
constexpr HRESULT MakeQorError(unsigned i) { return MakeHr(0xA0048200u + i); }
// True for facility 4 with the customer bit (29) and bit 15 set.
constexpr bool IsQorError(HRESULT code) {
  const auto c = static_cast<std::uint32_t>(code);
  return ((c >> 16) & 0x1FFF) == 4 && (c & 0x20000000u) && (c & 0x8000u);
}

class XQor : public std::exception {
 public:
  // The message is shared; unless code is 0, QOR_E_GENERAL or QOR_E_NOTEXT2, "\n" and the code's
  // text (GetErrorText) are appended. Writes the log line.
  XQor(const Qor::String& message, HRESULT code);
  // The message is the code's text. Writes the log line.
  explicit XQor(HRESULT code);
  static XQor XQorFromCode(HRESULT code) { return XQor(code); }
  // Copies share the message and write nothing.
  XQor(const XQor& other) noexcept;
  XQor& operator=(const XQor& other) noexcept;
  ~XQor() override;

  // Message() converted to 8-bit text; it lives until the message changes or the exception dies.
  const char* what() const noexcept override;
  virtual Qor::String Message() const;
  HRESULT Code() const noexcept { return code_; }

 private:
  void Log() const;

  HRESULT code_;
  mutable Qor::String message_;
};

namespace Qor {
// Thrown when the file under a compound storage cannot be created.
class XLockBytesCreate : public XQor {
 public:
  using XQor::XQor;
};
}  // namespace Qor

// The text of any HRESULT: the library's own codes from the host's string table, others from the
// system's message texts (a Win32 error wrapped in facility 7 by its number), with a final "."
// and without the line end; STG_E_OLDDLL reads as QOR_E_NEWERVERSION. Empty when none is known.
Qor::String GetErrorText(HRESULT code);
// The text of one of the library's own codes (empty for codes without a text).
Qor::String GetQorErrorText(HRESULT code);
