// qor_string.h — Qor::String, the reference-counted copy-on-write UTF-16 text of the module, and
// its shared representation QorString::StringRep, which crosses the host boundary as IQorString.
//
// Representation: one heap block of a 32-byte header followed by the text (layout below, identical
// in every module that shares strings). A Qor::String is one pointer to the text of its
// representation, so it can be passed wherever a NUL-terminated UTF-16 text is expected; it is
// never null (an empty string points at the process's shared empty representation).
//
//   offset 0  interface table | 8 8-bit copy | 16 8-bit copy valid (int32) | 20 reference count
//   (int32, interlocked) | 24 capacity (units, NUL included) | 28 length (units, NUL included;
//   the empty text has length 1) | 32 text
//
// Counting: copies share the representation; every change first makes it private
// (MakeUnique). Representations made by another module are held in place when their
// GetImplementationId is 9, and freed through their own Destroy; other IQorString objects are
// copied. Allocation failures throw std::bad_alloc and leave the string unchanged.
#pragma once
#include <cstdint>
#include <exception>
#include <iosfwd>
#include <string>
#include <string_view>

#include "platform/base/windef.h"
#include "platform/com/bstr.h"
#include "platform/com/unknown.h"
#include "platform/com/variant.h"

struct IQorString;

inline constexpr IID IID_IAutoQorString = {
    0x6B1D2E40, 0x51A3, 0x4C27, {0x9E, 0x10, 0x3A, 0x7C, 0x52, 0x11, 0xD0, 0x01}};
inline constexpr IID IID_IQorString = {
    0x6B1D2E41, 0x51A3, 0x4C27, {0x9E, 0x10, 0x3A, 0x7C, 0x52, 0x11, 0xD0, 0x01}};

// The automation-visible part of the string interface (slots 4 to 9 after IUnknown).
struct IAutoQorString : IUnknown {
  // E_FAIL when shared (count >= 2) or when the BSTR does not fit the capacity; null empties.
  virtual HRESULT SetText(BSTR text) = 0;
  // E_FAIL for a null target; frees *target, then stores a new BSTR (null for the empty text).
  virtual HRESULT GetBSTR(BSTR* target) = 0;
  virtual HRESULT IsEmpty(VARIANT_BOOL* empty) = 0;
  virtual HRESULT GetLength(std::int32_t* length) = 0;
  virtual HRESULT IsEqual(IQorString* other, VARIANT_BOOL* equal) = 0;
  virtual HRESULT IsShared(VARIANT_BOOL* shared) = 0;
};

// The full string interface (slots 10 to 19).
struct IQorString : IAutoQorString {
  virtual std::int32_t GetImplementationId() = 0;  // 9: the shared layout above
  virtual HRESULT CopyTo(std::int32_t bytes, void* buffer) = 0;
  virtual HRESULT GetLengthAndCharSize(std::int32_t* count, std::int32_t* unitSize) = 0;
  virtual HRESULT GetCapacity(std::int32_t* capacity) = 0;
  virtual HRESULT CreateEmpty(std::uint32_t units, IQorString** created) = 0;
  virtual HRESULT GetVariant(VARIANT* value) = 0;
  virtual std::int32_t Length() = 0;
  virtual void Destroy() = 0;
  virtual std::int32_t Reserved() = 0;
  virtual const char16_t* GetText() = 0;
};

namespace QorString {

// Abstract base: the interface part of a representation.
class StringRepBase : public IQorString {
 protected:
  ~StringRepBase() = default;
};

// The representation: header fields in layout order, text immediately after the object.
class StringRep : public StringRepBase {
 public:
  // A new own representation with count 1, the given capacity (>= 1) and length 1 (empty text).
  static StringRep* Create(std::uint32_t capacity);

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT SetText(BSTR text) override;
  HRESULT GetBSTR(BSTR* target) override;
  HRESULT IsEmpty(VARIANT_BOOL* empty) override;
  HRESULT GetLength(std::int32_t* length) override;
  HRESULT IsEqual(IQorString* other, VARIANT_BOOL* equal) override;
  HRESULT IsShared(VARIANT_BOOL* shared) override;
  std::int32_t GetImplementationId() override { return 9; }
  HRESULT CopyTo(std::int32_t bytes, void* buffer) override;
  HRESULT GetLengthAndCharSize(std::int32_t* count, std::int32_t* unitSize) override;
  HRESULT GetCapacity(std::int32_t* capacity) override;
  HRESULT CreateEmpty(std::uint32_t units, IQorString** created) override;
  HRESULT GetVariant(VARIANT* value) override;
  std::int32_t Length() override { return static_cast<std::int32_t>(length_) - 1; }
  void Destroy() override;
  std::int32_t Reserved() override { return 0; }
  const char16_t* GetText() override { return Text(); }
  // Slot 20: frees the 8-bit copy; `delete` frees the block.
  virtual ~StringRep();
  static void operator delete(void* block) { ::operator delete(block); }

  char16_t* Text() { return reinterpret_cast<char16_t*>(reinterpret_cast<char*>(this) + 32); }

  char* narrow_ = nullptr;
  std::int32_t narrowValid_ = 0;
  volatile LONG refs_ = 1;
  std::uint32_t capacity_ = 0;
  std::uint32_t length_ = 1;

 private:
  StringRep() = default;
};

// True when `obj` has the shared layout (this module's representation, or implementation id 9),
// so that its count and text may be used in place. False for null.
bool IsCompatible(IQorString* obj);

}  // namespace QorString

// Thrown by Qor::String::StringFromCount for a negative count.
class xmsg : public std::exception {
 public:
  explicit xmsg(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

namespace Qor {

class String {
 public:
  using Rep = QorString::StringRep;

  // The empty string (the shared empty representation).
  String() noexcept;
  // Null or empty text shares the empty representation.
  String(const char16_t* text);  // NOLINT(google-explicit-constructor): a text converts freely
  explicit String(std::u16string_view text);
  String(const String& other) noexcept;
  // Leaves `other` empty.
  String(String&& other) noexcept;
  ~String();
  String& operator=(const String& other) noexcept;
  String& operator=(String&& other) noexcept;
  String& operator=(const char16_t* text);
  // Replaces the text by `text` (null or empty: the shared empty representation); the old
  // representation loses one reference.
  void AssignText(const char16_t* text) { *this = text; }

  // Always a new representation, capacity max(8, size + 1), also for an empty text.
  static String StringFromStdWString(const std::u16string& text);
  // Up to `count` units or the first NUL; a negative count throws xmsg("Qor::String size too big").
  static String StringFromCount(const char16_t* text, std::int32_t count);
  // `count` units of c in a representation of capacity max(8, count + 1); c = NUL gives "".
  static String StringFilled(std::uint32_t count, char16_t c);
  // Shares a compatible representation; copies anything else (null gives "").
  static String StringFromInterface(IQorString* obj);
  // From 8-bit text: flag 1 reads the system ANSI code page, any other value UTF-8.
  static String ToWide(const char* text, int codePageFlag = 0);

  // The representation the handle holds; releases it (and leaves the handle empty).
  void ReleaseRef() noexcept;
  // Releases a representation as a handle would: own ones are deleted, others Destroy themselves.
  static void ReleaseRep(IQorString* rep) noexcept;
  // The caller keeps its reference.
  void AssignInterface(IQorString* obj);
  // Takes over the reference a call returned; null gives "".
  void Attach(IQorString* obj);
  void CopyFromInterface(IQorString* obj);

  void MakeUnique();
  void SetCapacity(std::uint32_t capacity);
  void ResetCapacity(std::uint32_t capacity);
  // A writable area of at least n + 1 units, text discarded; call ReleaseBuffer after writing.
  char16_t* GetBuffer(std::uint32_t n);
  void ReleaseBuffer();
  void AppendString(const String& s);
  void AppendChar(char16_t c);
  void Append(const char16_t* text);
  // pos must lie within [0, Length()].
  void Replace(std::uint32_t pos, std::uint32_t count, const String& s);
  void Erase(std::uint32_t pos, std::uint32_t count);

  // The text converted to the thread's ANSI code page; valid until the string changes, is converted
  // again or is released.
  const char* ToNarrow();
  // The text as UTF-8 (a plain conversion that does not touch the representation).
  std::string ToUtf8() const;

  const char16_t* c_str() const noexcept { return text_; }
  operator const char16_t*() const noexcept {
    return text_;
  }  // NOLINT(google-explicit-constructor)
  std::u16string_view View() const noexcept { return {text_, Length()}; }
  std::u16string ToStdString() const { return std::u16string(View()); }
  // Units in use without the NUL.
  std::uint32_t Length() const noexcept { return GetRep()->length_ - 1; }
  std::uint32_t Capacity() const noexcept { return GetRep()->capacity_; }
  bool IsEmpty() const noexcept { return GetRep()->length_ < 2; }
  Rep* GetRep() const noexcept {
    return reinterpret_cast<Rep*>(reinterpret_cast<char*>(text_) - 32);
  }
  // The representation as an interface with one added reference, for text out-parameters.
  IQorString* AddRefInterface() const noexcept;
  // The representation as an interface without a reference (valid while the string lives).
  IQorString* Interface() const noexcept { return GetRep(); }

  String& operator+=(const String& s) {
    AppendString(s);
    return *this;
  }
  String& operator+=(const char16_t* s) {
    Append(s);
    return *this;
  }
  String& operator+=(char16_t c) {
    AppendChar(c);
    return *this;
  }

  // The shared empty representation, created once per process; no reference is added.
  static Rep* EmptyRep();

 private:
  explicit String(Rep* rep) noexcept : text_(rep->Text()) {}
  void Take(Rep* rep) noexcept;  // releases the current representation and holds rep (no AddRef)
  void EnsureCapacityForLength(std::uint32_t length);

  char16_t* text_;
};

static_assert(sizeof(String) == sizeof(void*));

bool operator==(const String& a, const String& b) noexcept;
inline bool operator==(const String& a, const char16_t* b) noexcept {
  return a.View() == std::u16string_view(b ? b : u"");
}
bool operator<(const String& a, const String& b) noexcept;
String operator+(const String& a, const String& b);

std::basic_ostream<char16_t>& operator<<(std::basic_ostream<char16_t>& os, const String& s);
// Prints the text as UTF-8 in quotes (used by test frameworks).
void PrintTo(const String& s, std::ostream* os);

// Out-parameter adapter {target, returned interface} for calls into the host that return an
// IQorString with one reference: pass `Slot()` to the call, then FinishStringOutParam.
struct StringOutParam {
  String* target;
  IQorString* returned = nullptr;
  IQorString** Slot() { return &returned; }
};
void FinishStringOutParam(StringOutParam& param);

// Completes a call that wrote a BSTR into `bstr`: the slot's string takes its text and the BSTR is
// freed (null gives ""; an empty BSTR a new representation of length 1).
void MoveBstrIntoQorString(String& slot, BSTR bstr);

// Reads one white-space-delimited word of any length; sets failbit when no word is found.
void ReadStringToken(String& target, std::basic_istream<char16_t>& in);

// Drops one reference of the string's representation (freeing it at zero), as the destructor
// does; the string is left holding the empty text.
inline void ReleaseStringRep(String& s) noexcept { s.ReleaseRef(); }

// The free form of String::ToWide.
inline String ToWide(const char* text, int codePageFlag = 0) {
  return String::ToWide(text, codePageFlag);
}

}  // namespace Qor

template <>
struct std::hash<Qor::String> {
  std::size_t operator()(const Qor::String& s) const noexcept {
    return std::hash<std::u16string_view>()(s.View());
  }
};

// The global names the rest of the module uses.
using Qor::FinishStringOutParam;
using Qor::MoveBstrIntoQorString;
using Qor::ReadStringToken;
using Qor::ReleaseStringRep;
using Qor::ToWide;
