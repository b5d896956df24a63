// bitset.cpp — bit set representation, operations and text form.
#include "foundation/bitset.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <mutex>
#include <new>

#include "foundation/branded_string.h"
#include "foundation/locale_info.h"
#include "foundation/string_streams.h"
#include "foundation/wide_facets.h"
#include "platform/win/kernel/sync.h"

namespace Qor {

namespace {
constexpr std::uint32_t FillWord(std::int32_t fill) { return fill ? 0xFFFFFFFFu : 0u; }

// Compares the first pointer of the object, its vtable pointer, with that of a representation made
// here. A match means this module's own code runs behind the interface, so the fields may be
// reached directly. The probe is created once and kept for the life of the program.
bool IsOwnRep(IQorBitset* obj) {
  static BitsetRep* probe = BitsetRep::Create(2, 0);  // a representation kept for its vtable
  return *reinterpret_cast<void**>(obj) == *reinterpret_cast<void**>(probe);
}
}  // namespace

// ---- BitsetRep ----------------------------------------------------------------------------------

BitsetRep* BitsetRep::Create(std::uint32_t words, std::int32_t fill) {
  // At least two words are stored, so callers may pass 0. The cap of 2^28 words keeps the block at
  // about 1 GiB, and a larger request fails like a failed allocation.
  words = std::max<std::uint32_t>(words, 2);
  if (words > (1u << 28)) throw std::bad_alloc();
  // Header and words share one block: 24 header bytes, then the words, so the minimum of two words
  // takes 32 bytes. The count starts at 0, and whoever takes the representation must add the first
  // reference.
  void* block = ::operator new (24 + 4 * std::size_t{words});
  auto* rep = new (block) BitsetRep;
  rep->count_ = words;
  rep->fill_ = fill;
  std::fill_n(rep->Words(), words, FillWord(fill));
  return rep;
}

BitsetRep* BitsetRep::CloneWithCapacity(std::uint32_t n) const {
  BitsetRep* copy = Create(std::max(n, count_), fill_);
  // Only the stored words are copied, because Create has already set the added ones to the fill.
  // The enlarged copy therefore describes the same set.
  std::memcpy(copy->Words(), Words(), 4 * std::size_t{count_});
  return copy;
}

BitsetRep* BitsetRep::CopyFromInterface(IQorBitset* obj) {
  if (obj == nullptr) return Create(2, 0);
  // Both tests imply the shared memory layout, so the words can be cloned directly. Any other
  // implementation is read through its interface methods below.
  if (IsOwnRep(obj) || obj->GetImplementationId() == 1)
    return static_cast<BitsetRep*>(obj)->CloneWithCapacity(0);
  std::int32_t k = 0;
  obj->GetWordCount(&k);
  const std::uint32_t n = std::max<std::int32_t>(2, k);
  BitsetRep* rep = Create(n, 0);
  std::int32_t fill = 0;
  obj->GetWords(n, rep->Words(), &fill);
  // Any nonzero fill is normalised to -1, because operator== compares fill values directly.
  rep->fill_ = fill ? -1 : 0;
  return rep;
}

HRESULT BitsetRep::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IQorBitset) {
    AddRef();
    *ppv = static_cast<IQorBitset*>(this);
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG BitsetRep::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }

ULONG BitsetRep::Release() {
  // The new count is kept in a local because the object may be gone by the time it is returned.
  const LONG n = InterlockedDecrement(&refs_);
  if (n == 0) delete this;
  return static_cast<ULONG>(n);
}

HRESULT BitsetRep::Destroy() {
  if (refs_ != 0) return E_FAIL;
  delete this;
  return S_OK;
}

HRESULT BitsetRep::GetWordCount(std::int32_t* count) {
  if (count == nullptr) return E_POINTER;
  *count = static_cast<std::int32_t>(count_);
  return S_OK;
}

HRESULT BitsetRep::GetWords(std::uint32_t n, std::uint32_t* words, std::int32_t* fill) {
  const std::uint32_t k = std::min(n, count_);
  if (words != nullptr) std::memcpy(words, Words(), 4 * std::size_t{k});
  if (fill != nullptr) *fill = fill_;
  // S_FALSE tells the caller that its buffer was shorter than the set and holds only the first n
  // words.
  return count_ > n ? S_FALSE : S_OK;
}

HRESULT BitsetRep::Clone(IQorBitset** copy) {
  if (copy == nullptr) return E_POINTER;
  // Allocation failure is turned into a result code so that no exception leaves through the
  // interface.
  try {
    BitsetRep* c = CloneWithCapacity(0);
    c->refs_ = 1;
    *copy = c;
  } catch (const std::bad_alloc&) {
    *copy = nullptr;
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

// ---- Bitset -------------------------------------------------------------------------------------

void Bitset::ReleaseRep(IQorBitset* obj) {
  if (obj == nullptr) return;
  auto* rep = static_cast<BitsetRep*>(obj);
  // The last reference decides who frees the block. A representation with this module's vtable is
  // deleted here; another goes through its own Destroy, so the code behind that interface frees
  // it. Destroy refuses while references remain, hence the decrement comes first.
  if (InterlockedDecrement(&rep->refs_) == 0) {
    if (IsOwnRep(obj))
      delete rep;
    else
      obj->Destroy();
  }
}

Bitset::Bitset() : rep_(BitsetRep::Create(2, 0)) { rep_->refs_ = 1; }

Bitset::Bitset(const Bitset& other) : rep_(other.rep_->CloneWithCapacity(0)) { rep_->refs_ = 1; }

Bitset& Bitset::operator=(const Bitset& other) {
  if (this != &other) AssignCopy(other);
  return *this;
}

Bitset::~Bitset() { ReleaseRep(rep_); }

// The new reference is added before the old one is dropped, so adopting the representation already
// held does not free it: its count goes from 1 to 2 and back to 1.
void Bitset::Adopt(BitsetRep* rep) {
  InterlockedIncrement(&rep->refs_);
  BitsetRep* old = rep_;
  rep_ = rep;
  ReleaseRep(old);
}

// The clone is complete before Adopt touches this set, so a failed allocation leaves the old
// contents in place.
void Bitset::AssignCopy(const Bitset& other) { Adopt(other.rep_->CloneWithCapacity(0)); }

void Bitset::Release() { Adopt(BitsetRep::Create(2, 0)); }

IQorBitset* Bitset::AddRefInterface() const {
  InterlockedIncrement(&rep_->refs_);
  return rep_;
}

// Growing swaps in a new representation, so pointers from Words() and references from WordAt taken
// earlier must not be used afterwards. The set's contents stay the same.
void Bitset::Grow(std::uint32_t words) {
  if (words > rep_->count_) Adopt(rep_->CloneWithCapacity(words));
}

bool Bitset::Test(std::uint32_t bit) const {
  const std::uint32_t w = bit / 32;
  if (w >= rep_->count_) return rep_->fill_ != 0;
  return (rep_->Words()[w] >> (bit % 32)) & 1u;
}

void Bitset::Set(std::uint32_t bit, bool value) {
  const std::uint32_t w = bit / 32;
  // A bit beyond the stored words already equals the fill, so writing that value needs no storage.
  // Clearing bit 1000 of an empty set allocates nothing.
  if (w >= rep_->count_ && value == (rep_->fill_ != 0)) return;
  Grow(w + 1);
  if (value)
    rep_->Words()[w] |= 1u << (bit % 32);
  else
    rep_->Words()[w] &= ~(1u << (bit % 32));
}

std::uint32_t& Bitset::WordAt(std::uint32_t n) {
  Grow(n + 1);
  return rep_->Words()[n];
}

void Bitset::SetLowBits(std::uint32_t n) {
  if (n == 0) return;
  const std::uint32_t top = (n - 1) / 32;
  Grow(top + 1);
  std::uint32_t* words = rep_->Words();
  // The shift leaves just the low bits needed in the top word. For n = 40, top is 1 and the shift
  // is 24, giving 0xFF for bits 32 to 39; for n = 64 the shift is 0 and the word is filled.
  words[top] |= 0xFFFFFFFFu >> ((0u - n) % 32);
  for (std::uint32_t i = 0; i < top; ++i) words[i] = 0xFFFFFFFFu;
}

void Bitset::SetRange(std::uint32_t first, std::uint32_t last) {
  if (first > last) return;
  const std::uint32_t fw = first / 32, lw = last / 32;
  // A range lying wholly in a tail of ones is already set.
  if (lw >= rep_->count_ && rep_->fill_ != 0 && fw >= rep_->count_) return;
  Grow(lw + 1);
  std::uint32_t* words = rep_->Words();
  for (std::uint32_t w = fw; w <= lw; ++w) {
    const std::uint32_t lo = w == fw ? first % 32 : 0;
    const std::uint32_t hi = w == lw ? last % 32 : 31;
    // For 5 to 40, word 0 gets 0xFFFFFFE0 (bits 5 to 31) and word 1 gets 0x1FF (bits 32 to 40).
    const std::uint32_t mask = (0xFFFFFFFFu >> (31 - hi)) & (0xFFFFFFFFu << lo);
    words[w] |= mask;
  }
}

namespace {
template <typename Op>
void Combine(Bitset& self, const Bitset& other, Op op) {
  const BitsetRep* a = self.Rep();
  const BitsetRep* b = other.Rep();
  const std::uint32_t n = std::max(a->count_, b->count_);
  // Applying the operation to the two fills yields the whole infinite tail at once: two full tails
  // give -1 under OR and 0 under XOR.
  const std::int32_t fill = op(a->fill_, b->fill_) ? -1 : 0;
  const std::uint32_t fillWord = FillWord(fill);
  auto wordOf = [](const BitsetRep* r, std::uint32_t i) {
    return i < r->count_ ? r->Words()[i] : FillWord(r->fill_);
  };
  // Grow only as far as a result word differs from the result's fill.
  std::uint32_t needed = a->count_;
  for (std::uint32_t i = a->count_; i < n; ++i)
    if (op(wordOf(a, i), wordOf(b, i)) != fillWord) needed = i + 1;
  // Growth must happen while the old fill is still in place, since the added words take it as
  // their left operand. It may also replace the representation, so both pointers are fetched
  // again. With two words here and four there, of which only word 2 is nonzero, needed becomes 3.
  if (needed > a->count_) self.WordAt(needed - 1);
  BitsetRep* r = self.Rep();
  b = other.Rep();  // other may be self
  for (std::uint32_t i = 0; i < r->count_; ++i) r->Words()[i] = op(r->Words()[i], wordOf(b, i));
  r->fill_ = fill;
}
}  // namespace

Bitset& Bitset::operator|=(const Bitset& other) {
  const Bitset copy(other);
  Combine(*this, copy, [](auto x, auto y) { return x | y; });
  return *this;
}

Bitset& Bitset::operator^=(const Bitset& other) {
  const Bitset copy(other);
  Combine(*this, copy, [](auto x, auto y) { return x ^ y; });
  return *this;
}

std::int64_t Bitset::BitLength() const {
  if (rep_->fill_ != 0) return -1;
  for (std::uint32_t i = rep_->count_; i-- > 0;) {
    if (rep_->Words()[i] != 0)
      return std::int64_t{i} * 32 + 32 - std::countl_zero(rep_->Words()[i]);
  }
  return 0;
}

std::uint32_t Bitset::FindFirstSet() const {
  for (std::uint32_t i = 0; i < rep_->count_; ++i) {
    if (rep_->Words()[i] != 0) return i * 32 + std::countr_zero(rep_->Words()[i]);
  }
  return rep_->fill_ != 0 ? rep_->count_ * 32 : 0xFFFFFFFFu;
}

Bitset Bitset::Every() {
  Bitset all;
  all.Adopt(BitsetRep::Create(2, -1));
  return all;
}

// Equality is about contents, not storage: words one side lacks are read as its fill, so a set
// that has grown still equals its shorter twin.
bool operator==(const Bitset& a, const Bitset& b) {
  if (a.Fill() != b.Fill()) return false;
  const std::uint32_t n = std::max(a.WordCount(), b.WordCount());
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint32_t x = i < a.WordCount() ? a.Rep()->Words()[i] : FillWord(a.Fill());
    const std::uint32_t y = i < b.WordCount() ? b.Rep()->Words()[i] : FillWord(b.Fill());
    if (x != y) return false;
  }
  return true;
}

void FinishBitsetOutParam(Bitset& target, IQorBitset* obj) {
  if (obj == nullptr) {
    target.Release();
    return;
  }
  // The copy is taken before obj is released, as that reference may be the last one.
  BitsetRep* copy = BitsetRep::CopyFromInterface(obj);
  target.Adopt(copy);
  obj->Release();
}

// ---- Text form ----------------------------------------------------------------------------------

String GetAllKeywordText() {
  // The text is loaded on the first call and kept, so later calls return the same keyword.
  static const String keyword = [] {
    String text = LoadBrandedString(nullptr, 22033, true);
    return text.IsEmpty() ? String(u"All") : text;
  }();
  return keyword;
}

namespace {

std::u16string Lower(std::u16string_view s) {
  std::u16string out(s);
  for (char16_t& c : out) c = ToLower16(c);
  return out;
}

// number: one or more decimal digits as an unsigned value not above the position limit.
bool ParseNumber(std::u16string_view text, std::size_t& pos, std::uint32_t& value) {
  std::size_t p = pos;
  std::uint64_t v = 0;
  while (p < text.size() && text[p] >= u'0' && text[p] <= u'9') {
    v = v * 10 + (text[p] - u'0');
    // Checking after each digit keeps v small enough that the next multiplication cannot overflow,
    // however long the digit run. On failure pos and value are left untouched.
    if (v > kMaxBitsetTextPosition) return false;
    ++p;
  }
  if (p == pos) return false;
  value = static_cast<std::uint32_t>(v);
  pos = p;
  return true;
}

// |n - 1| of a 1-based position.
std::uint32_t BitOf(std::uint32_t n) { return n == 0 ? 1 : n - 1; }

}  // namespace

Bitset ParseBitsetTextWith(const String& text, const String& keyword, const String& separator) {
  const String key = keyword.IsEmpty() ? GetAllKeywordText() : keyword;
  // The keyword counts wherever it occurs in the text, in either case, and overrides any numbers:
  // with the keyword "All", "1,ALL" gives every bit.
  if (!key.IsEmpty() && Lower(text.View()).find(Lower(key.View())) != std::u16string::npos)
    return Bitset::Every();
  Bitset set;
  const std::u16string_view t = text.View();
  const std::u16string_view sep = separator.View();
  std::size_t pos = 0;
  for (bool first = true;; first = false) {
    std::size_t p = pos;
    if (!first) {
      // The separator must match exactly and no spaces are skipped. With separator ",", the text
      // "1, 3" yields only bit 0, since the space is not a digit. An empty separator ends parsing
      // after the first item.
      if (sep.empty() || t.substr(p, sep.size()) != sep) break;
      p += sep.size();
    }
    std::uint32_t a = 0, b = 0;
    if (!ParseNumber(t, p, a)) break;
    std::size_t q = p;
    // The upper bound is tried on q, so a dash without a valid number leaves p at the dash. "5-"
    // then sets bit 4 alone, and the next round stops there for want of a separator.
    if (q < t.size() && t[q] == u'-' && (++q, ParseNumber(t, q, b))) {
      const std::uint32_t x = BitOf(a), y = BitOf(b);
      if (x < y) {
        set.SetRange(x, y);
      } else {
        // A range that does not ascend sets just its two ends: "7-3" gives bits 6 and 2, nothing
        // between them.
        set.Set(x);
        set.Set(y);
      }
      p = q;
    } else {
      set.Set(BitOf(a));
    }
    pos = p;
  }
  return Bitset(set);
}

Bitset ParseBitsetText(const String& text, const String& keyword) {
  return ParseBitsetTextWith(text, keyword, String(LocaleInfo::Instance().ListSeparator()));
}

String FormatBitsetText(const Bitset& set, const String& separator, const String& keyword) {
  if (set.Fill() != 0) return keyword.IsEmpty() ? GetAllKeywordText() : keyword;
  const String sep =
      separator.IsEmpty() ? String(LocaleInfo::Instance().ListSeparator()) : separator;
  OStringStream os;
  // The classic locale keeps digit grouping out of positions of 1000 and above, which the parser
  // could not read back.
  os.imbue(ClassicLocale());
  bool any = false;
  // The fill is 0 from here on, so no set bit lies beyond the stored words.
  const std::uint32_t bits = set.WordCount() * 32;
  for (std::uint32_t i = 0; i < bits; ++i) {
    if (!set.Test(i)) continue;
    std::uint32_t j = i;
    while (j + 1 < bits && set.Test(j + 1)) ++j;
    if (any) os << sep;
    os << (i + 1);
    if (j > i) os << u'-' << (j + 1);
    any = true;
    // Resumes after the run just written. Two neighbouring bits already form a range, so bits 3
    // and 4 appear as "4-5".
    i = j;
  }
  return os.GetString();
}

}  // namespace Qor
