// bitset.h — Qor::Bitset, an unbounded set of non-negative bit positions, its shared
// representation (IQorBitset) and its text form.
//
// A set is a run of 32-bit words followed by an implicit infinite tail whose bits all equal the
// fill (0, or -1 meaning every further bit is set), so "every bit" is representable. Bit i is bit
// (i mod 32) of word i / 32. Representation layout (shared with other modules):
//   offset 0 interface table | 8 reference count (int32, interlocked) | 16 word count c (>= 2) |
//   20 fill (int32) | 24 c words.
// Each Qor::Bitset owns its own representation: copying clones it.
//
// Text form: 1-based positions and ranges separated by the user's list separator ("1-3,7" is bits
// 0, 1, 2 and 6), or a keyword standing for every bit (the host's text 22033, "All").
#pragma once
#include <cstdint>
#include <string>

#include "foundation/qor_string.h"
#include "platform/com/unknown.h"

inline constexpr IID IID_IQorBitset = {
    0x6B1D2E44, 0x51A3, 0x4C27, {0x9E, 0x10, 0x3A, 0x7C, 0x52, 0x11, 0xD0, 0x01}};

struct IQorBitset : IUnknown {
  virtual std::int32_t GetImplementationId() = 0;  // 1: the layout above
  // E_FAIL while references remain; otherwise deletes the representation.
  virtual HRESULT Destroy() = 0;
  virtual HRESULT GetWordCount(std::int32_t* count) = 0;
  // Copies min(n, c) words and the fill; S_FALSE when c > n.
  virtual HRESULT GetWords(std::uint32_t n, std::uint32_t* words, std::int32_t* fill) = 0;
  virtual HRESULT Clone(IQorBitset** copy) = 0;
};

namespace Qor {

class BitsetRep : public IQorBitset {
 public:
  // A new representation of max(words, 2) words set to the fill, reference count 0.
  static BitsetRep* Create(std::uint32_t words, std::int32_t fill);
  // A copy with max(n, c, 2) words: stored words copied, added words set to the fill, count 0.
  BitsetRep* CloneWithCapacity(std::uint32_t n) const;
  // A new representation (count 0) with the contents of obj; null gives the empty set.
  static BitsetRep* CopyFromInterface(IQorBitset* obj);

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;
  std::int32_t GetImplementationId() override { return 1; }
  HRESULT Destroy() override;
  HRESULT GetWordCount(std::int32_t* count) override;
  HRESULT GetWords(std::uint32_t n, std::uint32_t* words, std::int32_t* fill) override;
  HRESULT Clone(IQorBitset** copy) override;
  virtual ~BitsetRep() = default;
  static void operator delete(void* block) { ::operator delete(block); }

  std::uint32_t* Words() {
    return reinterpret_cast<std::uint32_t*>(reinterpret_cast<char*>(this) + 24);
  }
  const std::uint32_t* Words() const {
    return reinterpret_cast<const std::uint32_t*>(reinterpret_cast<const char*>(this) + 24);
  }

  volatile LONG refs_ = 0;
  std::uint32_t reserved_ = 0;
  std::uint32_t count_ = 2;
  std::int32_t fill_ = 0;

 private:
  BitsetRep() = default;
};

class Bitset {
 public:
  // The empty set: 2 zero words, fill 0.
  Bitset();
  Bitset(const Bitset& other);
  Bitset& operator=(const Bitset& other);
  ~Bitset();

  bool Test(std::uint32_t bit) const;
  void Set(std::uint32_t bit, bool value = true);
  // Writable word n (grown to exist).
  std::uint32_t& WordAt(std::uint32_t n);
  // Sets bits 0 .. n-1.
  void SetLowBits(std::uint32_t n);
  // Sets bits first .. last (inclusive), a whole word at a time where possible.
  void SetRange(std::uint32_t first, std::uint32_t last);
  Bitset& operator|=(const Bitset& other);
  Bitset& operator^=(const Bitset& other);
  // -1 when the fill is set; else the highest set bit + 1 (0 for the empty set).
  std::int64_t BitLength() const;
  // The lowest set bit; 0xFFFFFFFF when none (c * 32 when only the fill is set).
  std::uint32_t FindFirstSet() const;
  // Replaces the representation by a clone of other's.
  void AssignCopy(const Bitset& other);
  // Drops the representation and takes a new empty one.
  void Release();

  std::uint32_t WordCount() const { return rep_->count_; }
  std::int32_t Fill() const { return rep_->fill_; }
  // The representation with one more reference, for interface out-parameters.
  IQorBitset* AddRefInterface() const;
  BitsetRep* Rep() const { return rep_; }
  // Takes a representation (adds its reference).
  void Adopt(BitsetRep* rep);

  static Bitset Every();  // every bit: 2 words of ones, fill -1

  friend bool operator==(const Bitset& a, const Bitset& b);

 private:
  void Grow(std::uint32_t words);
  static void ReleaseRep(IQorBitset* rep);

  BitsetRep* rep_;
};

// Completes a call that returned an IQorBitset with one reference: null gives the empty set;
// otherwise the target receives a copy and obj is released.
void FinishBitsetOutParam(Bitset& target, IQorBitset* obj);

// The keyword for every bit: the host's text 22033 ("All" when the host has none).
String GetAllKeywordText();

// Parses the text form with the user's list separator (LocaleInfo). An empty keyword stands for
// GetAllKeywordText(). Never fails: parsing stops quietly where the text stops matching. Positions
// above kMaxBitsetTextPosition do not match, so that no text can demand a huge set.
Bitset ParseBitsetText(const String& text, const String& keyword = String());
// As ParseBitsetText with an explicit separator.
Bitset ParseBitsetTextWith(const String& text, const String& keyword, const String& separator);
inline constexpr std::uint32_t kMaxBitsetTextPosition = 1u << 24;

// The text form of a set: ranges of consecutive bits as "a-b", single bits as "n", 1-based,
// separated by `separator` (default: the user's list separator); a set whose fill is -1 gives the
// keyword. ParseBitsetText reads it back to the same set.
String FormatBitsetText(const Bitset& set, const String& separator = String(),
                        const String& keyword = String());

}  // namespace Qor
