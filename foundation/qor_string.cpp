// qor_string.cpp — representation, interface and handle operations of Qor::String.
#include "foundation/qor_string.h"

#include <algorithm>
#include <cstring>
#include <istream>
#include <new>
#include <ostream>

#include "platform/win/kernel/code_pages.h"
#include "platform/win/kernel/sync.h"

namespace QorString {

// Text() finds the characters at a fixed 32 bytes past the object, and GetRep() steps back the
// same distance. A change in the header's size would break both, along with the layout shared
// between modules.
static_assert(sizeof(StringRep) == 32, "the shared header is 32 bytes");

namespace {

// Reads the first pointer-sized word of the object, where the interface table pointer sits, so two
// objects with the same result share one implementation.
void* VtableOf(const void* obj) { return *static_cast<void* const*>(obj); }

std::size_t UnitLength(const char16_t* s) {
  std::size_t n = 0;
  while (s[n] != 0) ++n;
  return n;
}

// Clears the flag along with the pointer, so narrowValid_ cannot stay set once the 8-bit block is
// gone.
void FreeNarrow(StringRep* rep) {
  delete[] rep->narrow_;
  rep->narrow_ = nullptr;
  rep->narrowValid_ = 0;
}

}  // namespace

// Header and text share one block, so capacity 8 takes 32 + 2 * 8 = 48 bytes. The capacity must be
// at least 1, because the NUL is written at once. The caller owns the single reference that refs_
// starts with.
StringRep* StringRep::Create(std::uint32_t capacity) {
  void* block = ::operator new(32 + 2 * static_cast<std::size_t>(capacity));
  auto* rep = new (block) StringRep;
  rep->capacity_ = capacity;
  rep->length_ = 1;
  rep->Text()[0] = 0;
  return rep;
}

StringRep::~StringRep() { delete[] narrow_; }

// Runs in the module that made the object, so its own operator delete frees the block. It ignores
// the count, which ReleaseRep has already brought to zero before calling here.
void StringRep::Destroy() { delete this; }

HRESULT StringRep::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IQorString || riid == IID_IAutoQorString) {
    // The reference is added for the caller before the pointer is handed out, and the caller must
    // release it.
    AddRef();
    *ppv = static_cast<IQorString*>(this);
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG StringRep::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }

ULONG StringRep::Release() {
  // The result is kept in a local because no member may be read after the delete.
  LONG n = InterlockedDecrement(&refs_);
  if (n == 0) delete this;
  return static_cast<ULONG>(n);
}

HRESULT StringRep::SetText(BSTR text) {
  // This call writes in place and cannot move the text to another block, so it refuses when
  // another holder would see the change.
  if (refs_ >= 2) return E_FAIL;
  if (text == nullptr) {
    narrowValid_ = 0;
    length_ = 1;
    Text()[0] = 0;
    return S_OK;
  }
  const UINT n = SysStringLen(text);
  // A text of n units needs n + 1 with its NUL, so capacity 8 accepts at most 7 units.
  if (n >= capacity_) return E_FAIL;
  narrowValid_ = 0;
  std::memcpy(Text(), text, 2 * static_cast<std::size_t>(n));
  Text()[n] = 0;
  length_ = n + 1;
  return S_OK;
}

HRESULT StringRep::GetBSTR(BSTR* target) {
  if (target == nullptr) return E_FAIL;
  // The old BSTR is freed before the new one is made, so the caller must pass a valid BSTR or
  // null, not an uninitialized variable. After a failed allocation the target is null.
  SysFreeString(*target);
  *target = nullptr;
  if (length_ > 1) {
    *target = SysAllocStringLen(Text(), length_ - 1);
    if (*target == nullptr) return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT StringRep::IsEmpty(VARIANT_BOOL* empty) {
  if (empty == nullptr) return E_POINTER;
  *empty = length_ < 2 ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT StringRep::GetLength(std::int32_t* length) {
  if (length == nullptr) return E_POINTER;
  *length = static_cast<std::int32_t>(length_) - 1;
  return S_OK;
}

// Tries the cheapest test first: identity, then null (equal to the empty text), then an in-place
// comparison for the shared layout, and last a BSTR copy for other implementations.
HRESULT StringRep::IsEqual(IQorString* other, VARIANT_BOOL* equal) {
  if (equal == nullptr) return E_POINTER;
  bool same = false;
  if (other == static_cast<IQorString*>(this)) {
    same = true;
  } else if (other == nullptr) {
    same = length_ < 2;
  } else if (IsCompatible(other)) {
    const char16_t* a = Text();
    const char16_t* b = static_cast<StringRep*>(other)->Text();
    std::size_t i = 0;
    while (a[i] != 0 && a[i] == b[i]) ++i;
    // The loop stops at a difference or at the end of this text, so the two units are equal here
    // only when both are the NUL.
    same = a[i] == b[i];
  } else {
    // Must start as null, because GetBSTR frees whatever the target already holds.
    BSTR b = nullptr;
    other->GetBSTR(&b);
    if (length_ < 2) {
      same = b == nullptr;
    } else {
      const std::uint32_t bl = SysStringLen(b);
      const std::uint32_t n = std::min(length_ - 1, bl);
      same = bl == length_ - 1 && (n == 0 || std::memcmp(Text(), b, 2 * std::size_t{n}) == 0);
    }
    SysFreeString(b);
  }
  *equal = same ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT StringRep::IsShared(VARIANT_BOOL* shared) {
  if (shared == nullptr) return E_POINTER;
  *shared = refs_ > 1 ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT StringRep::CopyTo(std::int32_t bytes, void* buffer) {
  // The size is in bytes and must cover the NUL too: "abc" has length_ 4 and needs 8 bytes.
  // Negative sizes are refused before the cast to unsigned.
  if (buffer == nullptr || bytes < 0 || static_cast<std::uint64_t>(bytes) < 2ull * length_)
    return E_FAIL;
  std::memcpy(buffer, Text(), 2 * static_cast<std::size_t>(length_));
  return S_OK;
}

HRESULT StringRep::GetLengthAndCharSize(std::int32_t* count, std::int32_t* unitSize) {
  if (count == nullptr || unitSize == nullptr) return E_POINTER;
  *count = static_cast<std::int32_t>(length_) - 1;
  *unitSize = 2;
  return S_OK;
}

HRESULT StringRep::GetCapacity(std::int32_t* capacity) {
  if (capacity == nullptr) return E_POINTER;
  *capacity = static_cast<std::int32_t>(capacity_) - 1;
  return S_OK;
}

// Makes an object unrelated to this one's text. The request gains one unit for the NUL and is
// raised to at least 8, so 3 gives capacity 8 and 20 gives 21.
HRESULT StringRep::CreateEmpty(std::uint32_t units, IQorString** created) {
  if (created == nullptr) return E_POINTER;
  *created = nullptr;
  const std::uint64_t wanted = std::max<std::uint64_t>(8, std::uint64_t{units} + 1);
  if (wanted > 0x7FFFFFFF) return E_OUTOFMEMORY;
  // std::bad_alloc is turned into an HRESULT here so that it does not cross the interface.
  try {
    *created = Create(static_cast<std::uint32_t>(wanted));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT StringRep::GetVariant(VARIANT* value) {
  if (value == nullptr) return E_POINTER;
  // The previous contents are overwritten without being cleared, so the caller must pass a VARIANT
  // that owns nothing.
  value->vt = VT_BSTR;
  value->bstrVal = nullptr;
  if (length_ > 1) {
    value->bstrVal = SysAllocStringLen(Text(), length_ - 1);
    if (value->bstrVal == nullptr) return E_OUTOFMEMORY;
  }
  return S_OK;
}

bool IsCompatible(IQorString* obj) {
  if (obj == nullptr) return false;
  // The table comparison recognises this module's objects without a virtual call; only others are
  // asked for their id.
  if (VtableOf(obj) == VtableOf(Qor::String::EmptyRep())) return true;
  return obj->GetImplementationId() == 9;
}

}  // namespace QorString

namespace Qor {

using QorString::StringRep;

namespace {

// The virtual table of this copy's representations, taken when the empty representation is made.
// A plain pointer (never destroyed), so that strings released by static destructors that run
// after the empty representation's holder is gone still recognise their own representations.
const void* g_ownTable = nullptr;

bool IsOwn(const StringRep* rep) {
  // A null table means that the empty representation has not been made yet; making it fills
  // g_ownTable.
  if (g_ownTable == nullptr) String::EmptyRep();
  return *reinterpret_cast<void* const*>(rep) == g_ownTable;
}

// Counts directly on the field rather than through AddRef, which works for another module's
// representation too because the layout is the same.
void AddRefRep(StringRep* rep) noexcept { InterlockedIncrement(&rep->refs_); }

// The limit keeps capacities and lengths within int32, the type in which the interface reports
// them. Smaller requests are raised to 8 units.
StringRep* NewRep(std::uint64_t capacity) {
  if (capacity > 0x7FFFFFFF) throw std::bad_alloc();
  return StringRep::Create(static_cast<std::uint32_t>(std::max<std::uint64_t>(8, capacity)));
}

// A new representation holding `n` units of `text` and a NUL.
StringRep* NewRepWithText(const char16_t* text, std::size_t n, std::uint64_t capacity) {
  // The n + 1 floor guarantees room for the NUL even if the caller asks for less.
  StringRep* rep = NewRep(std::max<std::uint64_t>(capacity, n + 1));
  if (n) std::memcpy(rep->Text(), text, 2 * n);
  rep->Text()[n] = 0;
  rep->length_ = static_cast<std::uint32_t>(n + 1);
  return rep;
}

// Holder of the module's own reference to the shared empty representation.
struct EmptyRepHolder {
  // This extra reference makes the empty representation look shared to a handle that holds it, so
  // MakeUnique copies it instead of letting one string change the text of all empty strings.
  StringRep* rep;
  EmptyRepHolder() {
    rep = StringRep::Create(9);
    std::memset(rep->Text(), 0, 18);
    g_ownTable = *reinterpret_cast<void* const*>(rep);
  }
  ~EmptyRepHolder() { String::ReleaseRep(rep); }
};

}  // namespace

StringRep* String::EmptyRep() {
  static EmptyRepHolder holder;  // thread-safe one-time construction
  return holder.rep;
}

// Drops one reference and frees at zero. The cast is valid only for objects with the shared
// layout, so a foreign IQorString must not be passed here.
void String::ReleaseRep(IQorString* obj) noexcept {
  if (obj == nullptr) return;
  auto* rep = static_cast<StringRep*>(obj);
  if (InterlockedDecrement(&rep->refs_) == 0) {
    if (IsOwn(rep))
      delete rep;
    else
      obj->Destroy();  // through the interface: the module that made it frees it
  }
}

String::String() noexcept : text_(EmptyRep()->Text()) { AddRefRep(EmptyRep()); }

// Delegating to the default constructor gives the handle a valid representation first, which Take
// then releases. If the allocation throws, the destructor still runs and returns the empty
// reference.
String::String(const char16_t* text) : String() {
  if (text != nullptr && text[0] != 0) {
    const std::size_t n = QorString::UnitLength(text);
    Take(NewRepWithText(text, n, n + 1));
  }
}

String::String(std::u16string_view text) : String() {
  if (!text.empty()) Take(NewRepWithText(text.data(), text.size(), text.size() + 1));
}

String::String(const String& other) noexcept : text_(other.text_) { AddRefRep(GetRep()); }

String::String(String&& other) noexcept : text_(other.text_) {
  // The moved-from string must still hold a counted representation, so it gets a new reference to
  // the empty one while its old reference passes to this string.
  AddRefRep(EmptyRep());
  other.text_ = EmptyRep()->Text();
}

String::~String() { ReleaseRep(GetRep()); }

void String::Take(StringRep* rep) noexcept {
  StringRep* old = GetRep();
  // The handle is switched before the old representation is released, so it never points at freed
  // text.
  text_ = rep->Text();
  ReleaseRep(old);
}

String& String::operator=(const String& other) noexcept {
  AddRefRep(other.GetRep());  // before releasing, so self-assignment is safe
  Take(other.GetRep());
  return *this;
}

String& String::operator=(String&& other) noexcept {
  if (this != &other) {
    AddRefRep(EmptyRep());
    StringRep* rep = other.GetRep();
    other.text_ = EmptyRep()->Text();
    Take(rep);
  }
  return *this;
}

String& String::operator=(const char16_t* text) {
  // The copy is complete before the old text is released, so the argument may point into this
  // string, and a failed allocation leaves the string as it was.
  String copy(text);
  return *this = std::move(copy);
}

String String::StringFromStdWString(const std::u16string& text) {
  return String(NewRepWithText(text.data(), text.size(), text.size() + 1));
}

String String::StringFromCount(const char16_t* text, std::int32_t count) {
  if (count < 0) throw xmsg("Qor::String size too big");
  std::size_t k = 0;
  if (text != nullptr)
    while (k < static_cast<std::size_t>(count) && text[k] != 0) ++k;
  if (k == 0) return String();
  return String(NewRepWithText(text, k, k + 1));
}

String String::StringFilled(std::uint32_t count, char16_t c) {
  StringRep* rep = NewRep(std::uint64_t{count} + 1);
  if (c == 0) {
    rep->Text()[0] = 0;
    rep->length_ = 1;
  } else {
    std::fill_n(rep->Text(), count, c);
    rep->Text()[count] = 0;
    rep->length_ = count + 1;
  }
  return String(rep);
}

String String::StringFromInterface(IQorString* obj) {
  String s;
  s.AssignInterface(obj);
  return s;
}

String String::ToWide(const char* text, int codePageFlag) {
  if (text == nullptr) return String();
  const UINT cp = codePageFlag == 1 ? CP_ACP : CP_UTF8;
  const int n = MultiByteToWideChar(cp, 0, text, -1, nullptr, 0);
  // The length -1 makes the result include the NUL: 1 means an empty text and 0 a failed
  // conversion, and both give the empty string.
  if (n < 2) return String();
  StringRep* rep = NewRep(static_cast<std::uint64_t>(n));
  MultiByteToWideChar(cp, 0, text, -1, rep->Text(), n);
  rep->length_ = static_cast<std::uint32_t>(n);
  return String(rep);
}

void String::ReleaseRef() noexcept {
  AddRefRep(EmptyRep());
  Take(EmptyRep());
}

void String::AssignInterface(IQorString* obj) {
  if (QorString::IsCompatible(obj)) {
    auto* rep = static_cast<StringRep*>(obj);
    // The caller keeps its reference, so this handle needs one of its own. Adding it before Take
    // also covers an object that this string already holds.
    AddRefRep(rep);
    Take(rep);
  } else {
    CopyFromInterface(obj);
  }
}

void String::Attach(IQorString* obj) {
  if (obj == nullptr) {
    ReleaseRef();
  } else if (QorString::IsCompatible(obj)) {
    // No reference is added, since the caller's becomes this handle's.
    Take(static_cast<StringRep*>(obj));
  } else {
    try {
      CopyFromInterface(obj);
    } catch (...) {
      // The reference was handed over, so it is released even when the copy throws.
      obj->Release();
      throw;
    }
    obj->Release();
  }
}

void String::CopyFromInterface(IQorString* obj) {
  if (obj == nullptr) {
    ReleaseRef();
    return;
  }
  // A copy of 2-byte text goes straight into a new representation; other unit sizes are taken as
  // 8-bit text and converted from the ANSI code page. An object that reports failure or a negative
  // length leaves the string empty.
  std::int32_t k = 0, unit = 2;
  if (FAILED(obj->GetLengthAndCharSize(&k, &unit)) || k < 0) {
    ReleaseRef();
    return;
  }
  const std::uint64_t n = std::uint64_t(k) + 1;
  if (unit == 2) {
    StringRep* rep = NewRep(n);
    if (FAILED(obj->CopyTo(static_cast<std::int32_t>(std::min<std::uint64_t>(2 * n, 0x7FFFFFFF)),
                           rep->Text()))) {
      rep->Text()[0] = 0;
      rep->length_ = 1;
    } else {
      // The last unit is set here, so termination does not depend on what the other implementation
      // wrote.
      rep->Text()[n - 1] = 0;
      rep->length_ = static_cast<std::uint32_t>(n);
    }
    Take(rep);
  } else {
    std::string bytes(n, '\0');
    if (FAILED(obj->CopyTo(static_cast<std::int32_t>(n), bytes.data()))) {
      ReleaseRef();
      return;
    }
    bytes.back() = '\0';
    String converted = ToWide(bytes.c_str(), 1);
    *this = std::move(converted);
  }
}

// Must run before any write to the text. A sole owner keeps its block and only marks the 8-bit
// copy stale; a shared one is copied with its capacity preserved. Pointers from GetRep or c_str
// taken earlier may be invalid afterwards.
void String::MakeUnique() {
  StringRep* rep = GetRep();
  if (rep->refs_ == 1) {
    rep->narrowValid_ = 0;
    return;
  }
  Take(NewRepWithText(rep->Text(), rep->length_ - 1, std::max<std::uint32_t>(8, rep->capacity_)));
}

void String::SetCapacity(std::uint32_t capacity) {
  StringRep* rep = GetRep();
  if (rep->refs_ == 1) {
    rep->narrowValid_ = 0;
    if (capacity == rep->capacity_) return;
  }
  const std::uint32_t m = std::max<std::uint32_t>(8, capacity);
  // Shrinking cuts the text: a 10-unit text set to capacity 8 keeps 7 units and the NUL, so
  // length_ becomes 8.
  const std::uint32_t keep = std::min(rep->length_ - 1, m - 1);
  StringRep* fresh = NewRep(m);
  std::memcpy(fresh->Text(), rep->Text(), 2 * std::size_t{keep});
  fresh->Text()[keep] = 0;
  fresh->length_ = keep + 1;
  Take(fresh);
}

void String::ResetCapacity(std::uint32_t capacity) { Take(NewRep(capacity)); }

char16_t* String::GetBuffer(std::uint32_t n) {
  StringRep* rep = GetRep();
  // Reuse needs sole ownership and room for n units plus the NUL; otherwise a new block is taken,
  // and the old text is not copied because it is discarded anyway.
  if (rep->refs_ == 1 && rep->capacity_ >= std::uint64_t{n} + 1) {
    QorString::FreeNarrow(rep);
    rep->length_ = 1;
    rep->Text()[0] = 0;
  } else {
    Take(NewRep(std::uint64_t{n} + 1));
    rep = GetRep();
  }
  rep->Text()[n] = 0;
  return rep->Text();
}

// Recomputes length_ from the first NUL, since the caller wrote through a raw pointer. Until this
// runs, Length() does not reflect what was written.
void String::ReleaseBuffer() {
  StringRep* rep = GetRep();
  std::uint32_t n = 0;
  while (n < rep->capacity_ && rep->Text()[n] != 0) ++n;
  if (n + 1 > rep->capacity_) {
    // No NUL was found within the capacity, so the last unit is given up for one: 8 filled units
    // become 7 and a NUL.
    rep->length_ = rep->capacity_;
    rep->Text()[rep->capacity_ - 1] = 0;
  } else {
    rep->length_ = n + 1;
  }
}

void String::EnsureCapacityForLength(std::uint32_t length) {
  MakeUnique();
  // `length` counts the NUL. Growing by half keeps repeated appends from reallocating each time: a
  // 7-unit text in capacity 8 plus one character needs 9, and gets 9 * 1.5 = 13.
  if (length > GetRep()->capacity_) {
    const double grown = static_cast<double>(length) * 1.5;
    if (grown > 2147483647.0) throw std::bad_alloc();
    SetCapacity(static_cast<std::uint32_t>(grown));
  }
}

void String::AppendString(const String& s) {
  const String keep(s);  // s may be this string
  // One NUL is dropped and one kept: "ab" (3) plus "cde" (4) gives 3 - 1 + 4 = 6.
  const std::uint64_t length = std::uint64_t(GetRep()->length_) - 1 + keep.GetRep()->length_;
  if (length > 0x7FFFFFFF) throw std::bad_alloc();
  // Only the offset is saved, because the next call may move the text to another block.
  const std::uint32_t oldEnd = GetRep()->length_ - 1;
  EnsureCapacityForLength(static_cast<std::uint32_t>(length));
  std::memcpy(GetRep()->Text() + oldEnd, keep.c_str(), 2 * std::size_t{keep.GetRep()->length_});
  GetRep()->length_ = static_cast<std::uint32_t>(length);
}

void String::AppendChar(char16_t c) {
  const std::uint32_t oldLength = GetRep()->length_;
  EnsureCapacityForLength(oldLength + 1);
  StringRep* rep = GetRep();
  rep->Text()[oldLength - 1] = c;
  rep->Text()[oldLength] = 0;
  rep->length_ = oldLength + 1;
}

void String::Append(const char16_t* text) {
  if (text == nullptr) return;
  const std::u16string copy(text);  // text may point into this string
  const std::uint64_t length = std::uint64_t(GetRep()->length_) + copy.size();
  if (length > 0x7FFFFFFF) throw std::bad_alloc();
  const std::uint32_t oldEnd = GetRep()->length_ - 1;
  EnsureCapacityForLength(static_cast<std::uint32_t>(length));
  std::memcpy(GetRep()->Text() + oldEnd, copy.c_str(), 2 * (copy.size() + 1));
  GetRep()->length_ = static_cast<std::uint32_t>(length);
}

// Removes first, then opens a gap. With "abcdef", pos 1, count 2 and "XYZ": 4 units ("def" and the
// NUL) move down to give "adef", then 4 units move up by 3 and the gap is filled, giving
// "aXYZdef".
void String::Replace(std::uint32_t pos, std::uint32_t count, const String& s) {
  const String insert(s);  // s may be this string
  if (pos >= GetRep()->length_ - 1) {
    AppendString(insert);
    return;
  }
  MakeUnique();
  StringRep* rep = GetRep();
  // The count is cut to what follows pos, so an oversized count removes the rest of the text.
  const std::uint32_t r = std::min(rep->length_ - 1 - pos, count);
  if (pos + r < rep->length_ - 1) {
    std::memmove(rep->Text() + pos, rep->Text() + pos + r, 2 * std::size_t{rep->length_ - pos - r});
    rep->length_ -= r;
  } else {
    rep->Text()[pos] = 0;
    rep->length_ = pos + 1;
  }
  if (insert.IsEmpty()) return;
  const std::uint32_t k = insert.Length();
  if (std::uint64_t{rep->capacity_} < std::uint64_t{rep->length_} + k) {
    if (std::uint64_t{rep->length_} + k > 0x7FFFFFFF) throw std::bad_alloc();
    SetCapacity(rep->length_ + k);
  }
  MakeUnique();
  // SetCapacity may have replaced the block, so the earlier pointer must not be used past this
  // point.
  rep = GetRep();
  std::memmove(rep->Text() + pos + k, rep->Text() + pos, 2 * std::size_t{rep->length_ - pos});
  std::memcpy(rep->Text() + pos, insert.c_str(), 2 * std::size_t{k});
  rep->length_ += k;
}

void String::Erase(std::uint32_t pos, std::uint32_t count) { Replace(pos, count, String()); }

const char* String::ToNarrow() {
  // The 8-bit copy is stored in the representation, so it must belong to this handle alone;
  // otherwise another holder's conversion would free the pointer returned here.
  MakeUnique();
  StringRep* rep = GetRep();
  QorString::FreeNarrow(rep);
  const int n =
      WideCharToMultiByte(CP_THREAD_ACP, 0, rep->Text(), -1, nullptr, 0, nullptr, nullptr);
  // A failed conversion still yields a valid one-byte block holding an empty text.
  char* block = new char[n > 0 ? n : 1];
  block[0] = 0;
  if (n > 0) WideCharToMultiByte(CP_THREAD_ACP, 0, rep->Text(), -1, block, n, nullptr, nullptr);
  rep->narrow_ = block;
  rep->narrowValid_ = 1;
  return block;
}

std::string String::ToUtf8() const {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text_, -1, nullptr, 0, nullptr, nullptr);
  // The size includes the NUL, so 1 is the empty text and 0 a failure; the NUL is removed again at
  // the end.
  if (n <= 1) return {};
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text_, -1, out.data(), n, nullptr, nullptr);
  out.pop_back();
  return out;
}

IQorString* String::AddRefInterface() const noexcept {
  AddRefRep(GetRep());
  return GetRep();
}

bool operator==(const String& a, const String& b) noexcept { return a.View() == b.View(); }
// Orders by the numeric value of the UTF-16 units, not by any language's sorting rules.
bool operator<(const String& a, const String& b) noexcept { return a.View() < b.View(); }

String operator+(const String& a, const String& b) {
  String r(a);
  r.AppendString(b);
  return r;
}

std::basic_ostream<char16_t>& operator<<(std::basic_ostream<char16_t>& os, const String& s) {
  return os << s.c_str();
}

void PrintTo(const String& s, std::ostream* os) { *os << '"' << s.ToUtf8() << '"'; }

void FinishStringOutParam(StringOutParam& param) {
  IQorString* obj = param.returned;
  // Attach takes over the reference and releases it even on failure, so the adapter must not keep
  // the pointer.
  param.returned = nullptr;
  param.target->Attach(obj);
}

void MoveBstrIntoQorString(String& slot, BSTR bstr) {
  if (bstr == nullptr) {
    slot.ReleaseRef();
    return;
  }
  std::uint32_t n = SysStringLen(bstr);
  // Makes n count exactly one NUL: a 2-unit "ab" becomes 3, while a BSTR whose third counted unit
  // is already NUL stays at 3.
  if (n == 0 || bstr[n - 1] != 0) ++n;
  StringRep* rep = NewRep(n);
  // n units: the BSTR's own terminator is included when it was counted above.
  std::memcpy(rep->Text(), bstr, 2 * std::size_t{n});
  rep->Text()[n - 1] = 0;
  rep->length_ = n;
  SysFreeString(bstr);
  // The new representation's first reference passes to the slot, so nothing is released here.
  slot.Attach(rep);
}

namespace {
bool IsSpace16(char16_t c) {
  return c == u' ' || (c >= u'\t' && c <= u'\r') || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}
}  // namespace

// Works directly on the stream buffer: skips white space, appends units up to the next white space
// or the end, then reports the outcome through the stream's state. The old text is gone even when
// no word is found.
void ReadStringToken(String& target, std::basic_istream<char16_t>& in) {
  // Empty the target, keeping its capacity.
  StringRep* rep = target.GetRep();
  if (rep->refs_ == 1) {
    QorString::FreeNarrow(rep);
    rep->length_ = 1;
    rep->Text()[0] = 0;
  } else {
    // The representation is shared, so the other holders keep it and this string gets an empty one
    // of the same capacity.
    target.ResetCapacity(rep->capacity_);
  }
  auto* buf = in.rdbuf();
  if (!in.good() || buf == nullptr) {
    in.setstate(std::ios_base::failbit);
    return;
  }
  using Traits = std::char_traits<char16_t>;
  auto c = buf->sgetc();
  while (!Traits::eq_int_type(c, Traits::eof()) && IsSpace16(Traits::to_char_type(c)))
    c = buf->snextc();
  bool any = false;
  // The white space that ends the word is only looked at, not consumed, so the next read starts
  // with it.
  while (!Traits::eq_int_type(c, Traits::eof()) && !IsSpace16(Traits::to_char_type(c))) {
    target.AppendChar(Traits::to_char_type(c));
    any = true;
    c = buf->snextc();
  }
  std::ios_base::iostate state = std::ios_base::goodbit;
  // A word ended by the end of input sets eofbit alone; input with no word left sets failbit as
  // well.
  if (Traits::eq_int_type(c, Traits::eof())) state |= std::ios_base::eofbit;
  if (!any) state |= std::ios_base::failbit;
  // Resets the field width as the standard string extraction does, though the width does not limit
  // the word here.
  in.width(0);
  if (state) in.setstate(state);
}

}  // namespace Qor
