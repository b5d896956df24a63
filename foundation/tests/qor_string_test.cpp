// Tests of Qor::String: representation sizes, sharing, copy-on-write, growth and the interface.
#include "foundation/qor_string.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "foundation/string_streams.h"
#include "platform/win/kernel/sync.h"

namespace {

using Qor::String;
using QorString::StringRep;

// Checks Qor::String as a handle on a reference-counted representation: copies share it, a change
// to a shared one moves the changing handle to its own, and the COM-style interface reaches the
// same text. Many tests read the representation's fields directly, so they fix its layout as well
// as its behaviour; length_ there counts the terminator, whereas Length() and GetLength do not.
// Two hand-written IQorString classes, ForeignText and OtherModuleRep, show when a handle copies
// text from elsewhere and when it keeps the representation in place.
LONG Refs(const String& s) { return s.GetRep()->refs_; }

TEST(QorStringTest, EmptyStringSharesOneRepresentationOfCapacityNine) {
  String a, b(u""), c(static_cast<const char16_t*>(nullptr));
  EXPECT_EQ(a.GetRep(), String::EmptyRep());
  EXPECT_EQ(b.GetRep(), a.GetRep());
  EXPECT_EQ(c.GetRep(), a.GetRep());
  EXPECT_EQ(a.Capacity(), 9u);
  // The stored length of the empty text is 1, for the terminator alone, while the interface
  // reports 0 below.
  EXPECT_EQ(a.GetRep()->length_, 1u);
  std::int32_t length = -1;
  VARIANT_BOOL empty = VARIANT_FALSE;
  a.Interface()->GetLength(&length);
  a.Interface()->IsEmpty(&empty);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(empty, VARIANT_TRUE);
}

// The offsets assume 8-byte pointers: interface table pointer at 0, narrow text pointer at 8, its
// validity flag at 16, then the three counters at 20, 24 and 28 and the text at 32. Other modules
// read the same layout in place, so moving a field breaks them.
TEST(QorStringTest, HeaderLayoutIsTheSharedOne) {
  String s(u"abc");
  const auto* block = reinterpret_cast<const unsigned char*>(s.GetRep());
  std::int32_t refs, capacity, length;
  std::memcpy(&refs, block + 20, 4);
  std::memcpy(&capacity, block + 24, 4);
  std::memcpy(&length, block + 28, 4);
  EXPECT_EQ(refs, 1);
  EXPECT_EQ(capacity, 8);
  EXPECT_EQ(length, 4);
  EXPECT_EQ(reinterpret_cast<const char16_t*>(block + 32), s.c_str());
}

TEST(QorStringTest, AppendGrowsByHalfWhenFull) {
  String s(u"1234567");  // length 8 in capacity 8
  ASSERT_EQ(s.Capacity(), 8u);
  s.AppendChar(u'8');
  EXPECT_EQ(s.Capacity(), 13u);  // 9 * 1.5 truncated
  // Eight characters plus the terminator make nine units, one more than the old capacity of 8.
  EXPECT_EQ(s.GetRep()->length_, 9u);
  EXPECT_EQ(s, u"12345678");
}

// The count is an upper bound, not a length: 10 on "abc" still yields three characters because the
// terminator ends the copy. Null or a count of 0 yields the shared empty text, but a negative
// count throws.
TEST(QorStringTest, StringFromCountStopsAtNulOrCount) {
  EXPECT_EQ(String::StringFromCount(nullptr, 5).GetRep(), String::EmptyRep());
  EXPECT_EQ(String::StringFromCount(u"abc", 0).GetRep(), String::EmptyRep());
  EXPECT_EQ(String::StringFromCount(u"abc", 10), u"abc");
  EXPECT_EQ(String::StringFromCount(u"abcdef", 2), u"ab");
  try {
    String::StringFromCount(u"abc", -1);
    FAIL() << "no exception";
  } catch (const xmsg& e) {
    EXPECT_STREQ(e.what(), "Qor::String size too big");
  }
}

TEST(QorStringTest, StringFilledWithNulIsEmptyTextOfRequestedCapacity) {
  const String filled = String::StringFilled(5, u'x');
  EXPECT_EQ(filled, u"xxxxx");
  // Filling with NUL gives empty text with room for 20 units and the terminator, in a
  // representation of its own. SetTextRefusesSharedOrOversizedText uses this to obtain a private
  // buffer.
  const String nul = String::StringFilled(20, 0);
  EXPECT_TRUE(nul.IsEmpty());
  EXPECT_EQ(nul.Capacity(), 21u);
  EXPECT_NE(nul.GetRep(), String::EmptyRep());
}

TEST(QorStringTest, StdStringAlwaysGetsItsOwnRepresentation) {
  const String s = String::StringFromStdWString(u"");
  // Even for empty input a new representation of the minimum capacity 8 is made, unlike the shared
  // empty one, whose capacity is 9.
  EXPECT_NE(s.GetRep(), String::EmptyRep());
  EXPECT_EQ(s.Capacity(), 8u);
}

TEST(QorStringTest, ToWideConvertsUtf8AndSharesEmptyForNothing) {
  EXPECT_EQ(String::ToWide("caf\xC3\xA9", 0), u"caf\u00E9");
  EXPECT_EQ(String::ToWide("caf\xC3\xA9", 1), u"caf\u00E9");  // the ANSI page is UTF-8 here
  EXPECT_EQ(String::ToWide("", 0).GetRep(), String::EmptyRep());
  EXPECT_EQ(String::ToWide(nullptr, 0).GetRep(), String::EmptyRep());
}

TEST(QorStringTest, ChangingACopyLeavesTheOriginalAndTheOnlyHandleReusesItsRepresentation) {
  String original(u"abc");
  String copy = original;
  EXPECT_EQ(copy.GetRep(), original.GetRep());
  EXPECT_EQ(Refs(original), 2);
  // The representation has two handles here, so the append must give copy its own one and drop the
  // count of the old one to 1.
  copy.AppendChar(u'd');
  EXPECT_EQ(original, u"abc");
  EXPECT_EQ(copy, u"abcd");
  EXPECT_EQ(Refs(original), 1);
  StringRep* before = original.GetRep();
  // Now original is the only handle, and "abcx" with its terminator needs 5 of the 8 units, so the
  // append can write in place.
  original.AppendChar(u'x');  // fits: same representation
  EXPECT_EQ(original.GetRep(), before);
}

TEST(QorStringTest, AssignTextAndReleaseStringRepDropOneReferenceOfTheOldText) {
  String original(u"abc");
  String copy = original;
  ASSERT_EQ(Refs(original), 2);
  copy.AssignText(u"xyz");
  EXPECT_EQ(copy, u"xyz");
  EXPECT_EQ(Refs(original), 1);
  // Null is accepted and means empty text: the handle moves to the shared empty representation and
  // never holds a null one.
  copy.AssignText(nullptr);
  EXPECT_EQ(copy.GetRep(), String::EmptyRep());
  String again = original;
  // The handle stays usable after the release and reads as empty, while original keeps its text
  // and its single reference.
  ReleaseStringRep(again);
  EXPECT_EQ(Refs(original), 1);
  EXPECT_TRUE(again.IsEmpty());
}

TEST(QorStringTest, SelfAssignmentAndSelfAppendAreSafe) {
  String s(u"ab");
  String& alias = s;
  s = alias;
  EXPECT_EQ(s, u"ab");
  s.AppendString(s);
  EXPECT_EQ(s, u"abab");
  // The source is the string's own buffer. Doubling "abab" takes nine units with the terminator,
  // more than the initial capacity of 8, so the old text must remain readable until it has been
  // copied.
  s.Append(s.c_str());
  EXPECT_EQ(s, u"abababab");
}

TEST(QorStringTest, SetTextRefusesSharedOrOversizedText) {
  String s = String::StringFilled(10, 0);  // private, capacity 11
  BSTR b = SysAllocString(u"hello");
  EXPECT_EQ(s.Interface()->SetText(b), S_OK);
  EXPECT_EQ(s, u"hello");
  String copy = s;
  // SetText writes in place, so with two handles on the representation it must fail; otherwise the
  // text of copy would change too.
  EXPECT_EQ(s.Interface()->SetText(b), E_FAIL);
  // Drops the second reference, so that the next refusal can only be due to the length.
  copy.ReleaseRef();
  BSTR tooLong = SysAllocString(u"0123456789A");  // 11 units do not fit capacity 11
  // Eleven characters and the terminator need 12 units, one more than the capacity. The refused
  // call leaves the old text whole.
  EXPECT_EQ(s.Interface()->SetText(tooLong), E_FAIL);
  EXPECT_EQ(s, u"hello");
  EXPECT_EQ(s.Interface()->SetText(nullptr), S_OK);
  EXPECT_TRUE(s.IsEmpty());
  SysFreeString(b);
  SysFreeString(tooLong);
}

TEST(QorStringTest, InterfaceTextOperations) {
  String s(u"abc");
  IQorString* rep = s.Interface();
  // GetBSTR frees whatever the variable holds before storing the new string, so the variable must
  // start as null or a valid BSTR, never uninitialised.
  BSTR b = SysAllocString(u"old");  // freed by GetBSTR
  EXPECT_EQ(rep->GetBSTR(&b), S_OK);
  EXPECT_EQ(std::u16string(b, SysStringLen(b)), u"abc");
  SysFreeString(b);
  EXPECT_EQ(rep->GetBSTR(nullptr), E_FAIL);
  char16_t buffer[4];
  // The size is given in bytes and must include the terminator: (3 + 1) units of 2 bytes make 8.
  EXPECT_EQ(rep->CopyTo(7, buffer), E_FAIL);  // needs 8 bytes
  EXPECT_EQ(rep->CopyTo(8, buffer), S_OK);
  EXPECT_EQ(std::u16string(buffer), u"abc");
  std::int32_t count = 0, unit = 0, capacity = 0;
  rep->GetLengthAndCharSize(&count, &unit);
  rep->GetCapacity(&capacity);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(unit, 2);
  // The interface reports capacity without the terminator, so 8 units are reported as 7, and
  // CreateEmpty(20) below reports 20.
  EXPECT_EQ(capacity, 7);
  VARIANT v;
  VariantInit(&v);
  EXPECT_EQ(rep->GetVariant(&v), S_OK);
  EXPECT_EQ(v.vt, VT_BSTR);
  EXPECT_EQ(std::u16string(v.bstrVal), u"abc");
  VariantClear(&v);
  IQorString* created = nullptr;
  EXPECT_EQ(rep->CreateEmpty(20, &created), S_OK);
  std::int32_t createdCapacity = 0;
  created->GetCapacity(&createdCapacity);
  EXPECT_EQ(createdCapacity, 20);
  created->Release();
  void* unknown = nullptr;
  EXPECT_EQ(rep->QueryInterface(IID_IAutoQorString, &unknown), S_OK);
  // A successful query adds a reference to the same representation, which the Release below has to
  // balance.
  EXPECT_EQ(Refs(s), 2);
  static_cast<IUnknown*>(unknown)->Release();
  EXPECT_EQ(rep->QueryInterface(IID_IStream, &unknown), E_NOINTERFACE);
  // A failed query also clears the output, so the pointer left from the earlier query cannot be
  // used by mistake.
  EXPECT_EQ(unknown, nullptr);
}

// An IQorString of another kind: it reports implementation id 0 and gives its text only as BSTR
// (or by CopyTo), so handles must copy it.
class ForeignText final : public IQorString {
 public:
  explicit ForeignText(const char16_t* text, bool nullBstr = false)
      : text_(text), nullBstr_(nullBstr) {}
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return ++refs; }
  // Only counts and never deletes, because the tests keep these objects on the stack and read refs
  // afterwards.
  ULONG Release() override { return --refs; }
  HRESULT SetText(BSTR) override { return E_NOTIMPL; }
  // With nullBstr_ set, the call succeeds with a null BSTR, which by COM convention stands for
  // empty text.
  HRESULT GetBSTR(BSTR* b) override {
    *b = nullBstr_ ? nullptr : SysAllocStringLen(text_.data(), static_cast<UINT>(text_.size()));
    return S_OK;
  }
  HRESULT IsEmpty(VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT GetLength(std::int32_t*) override { return E_NOTIMPL; }
  HRESULT IsEqual(IQorString*, VARIANT_BOOL*) override { return E_NOTIMPL; }
  HRESULT IsShared(VARIANT_BOOL*) override { return E_NOTIMPL; }
  std::int32_t GetImplementationId() override { return 0; }
  // Refuses a buffer without room for the terminator: "copied" has six characters and needs 14
  // bytes.
  HRESULT CopyTo(std::int32_t bytes, void* buffer) override {
    if (bytes < static_cast<std::int32_t>(2 * (text_.size() + 1))) return E_FAIL;
    std::memcpy(buffer, text_.c_str(), 2 * (text_.size() + 1));
    return S_OK;
  }
  HRESULT GetLengthAndCharSize(std::int32_t* count, std::int32_t* unit) override {
    *count = static_cast<std::int32_t>(text_.size());
    *unit = 2;
    return S_OK;
  }
  HRESULT GetCapacity(std::int32_t*) override { return E_NOTIMPL; }
  HRESULT CreateEmpty(std::uint32_t, IQorString**) override { return E_NOTIMPL; }
  HRESULT GetVariant(VARIANT*) override { return E_NOTIMPL; }
  std::int32_t Length() override { return static_cast<std::int32_t>(text_.size()); }
  void Destroy() override {}
  std::int32_t Reserved() override { return 0; }
  const char16_t* GetText() override { return text_.c_str(); }
  // Starts at 1 for the reference owned by the test itself, the one that Attach consumes later.
  int refs = 1;

 private:
  std::u16string text_;
  bool nullBstr_;
};

TEST(QorStringTest, OtherImplementationsAreCopiedAndAttachReleasesThem) {
  ForeignText foreign(u"copied");
  // The interface pointer is only borrowed: the text is copied and the caller's count ends where
  // it began.
  String s = String::StringFromInterface(&foreign);
  EXPECT_EQ(s, u"copied");
  EXPECT_EQ(foreign.refs, 1);  // not taken
  String t;
  t.Attach(&foreign);  // takes over the caller's reference and releases it after copying
  EXPECT_EQ(t, u"copied");
  EXPECT_EQ(foreign.refs, 0);
}

TEST(QorStringTest, IsEqualComparesEmptyWithANullBstrAsEqual) {
  ForeignText nullText(u"", true);
  ForeignText same(u"abc"), longer(u"abcd");
  String empty, abc(u"abc"), abc2(u"abc"), abd(u"abd");
  VARIANT_BOOL eq = VARIANT_FALSE;
  // An empty string and a null BSTR must compare equal, so the comparison has to handle the null
  // pointer before reading any text.
  empty.Interface()->IsEqual(&nullText, &eq);
  EXPECT_EQ(eq, VARIANT_TRUE);
  abc.Interface()->IsEqual(&same, &eq);
  EXPECT_EQ(eq, VARIANT_TRUE);
  // "abcd" begins with the whole of "abc", so a comparison limited to the shorter length would
  // wrongly call them equal.
  abc.Interface()->IsEqual(&longer, &eq);
  EXPECT_EQ(eq, VARIANT_FALSE);
  // The two strings have separate representations, so equality here comes from the text and not
  // from the pointers.
  abc.Interface()->IsEqual(abc2.Interface(), &eq);
  EXPECT_EQ(eq, VARIANT_TRUE);
  abc.Interface()->IsEqual(abd.Interface(), &eq);
  EXPECT_EQ(eq, VARIANT_FALSE);
}

// A representation made by another module: the same layout, its own interface table and its own
// Destroy. Handles count it in place and hand it back through Destroy.
struct OtherModuleRep {
  static int destroyed;
  static OtherModuleRep* Make(const char16_t* text) {
    // Counts the terminator, as length_ does in the shared layout.
    const std::size_t n = std::u16string_view(text).size() + 1;
    // One block holds the 32-byte header and the text, with room for at least 8 units: "shared"
    // needs 7 with its terminator, so the block is 32 + 16 = 48 bytes.
    void* block = ::operator new(32 + 2 * std::max<std::size_t>(8, n));
    auto* rep = new (block) Rep;
    rep->capacity_ = static_cast<std::uint32_t>(std::max<std::size_t>(8, n));
    rep->length_ = static_cast<std::uint32_t>(n);
    std::memcpy(rep->Text(), text, 2 * n);
    // The pointer really refers to a Rep, and the caller casts it back. It must not be used as an
    // OtherModuleRep, which has no data of its own.
    return reinterpret_cast<OtherModuleRep*>(rep);
  }
  // The interface part; fields follow in the shared layout.
  class Rep final : public IQorString {
   public:
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    ULONG AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
    // Never destroys anything, even at zero, so a destroyed count of 1 in the test can only come
    // from a handle calling Destroy.
    ULONG Release() override { return static_cast<ULONG>(InterlockedDecrement(&refs_)); }
    HRESULT SetText(BSTR) override { return E_NOTIMPL; }
    HRESULT GetBSTR(BSTR*) override { return E_NOTIMPL; }
    HRESULT IsEmpty(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT GetLength(std::int32_t*) override { return E_NOTIMPL; }
    HRESULT IsEqual(IQorString*, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT IsShared(VARIANT_BOOL*) override { return E_NOTIMPL; }
    // Where ForeignText reports 0 and is copied, this representation reports 9 and is held in
    // place.
    std::int32_t GetImplementationId() override { return 9; }
    HRESULT CopyTo(std::int32_t, void*) override { return E_NOTIMPL; }
    HRESULT GetLengthAndCharSize(std::int32_t*, std::int32_t*) override { return E_NOTIMPL; }
    HRESULT GetCapacity(std::int32_t*) override { return E_NOTIMPL; }
    HRESULT CreateEmpty(std::uint32_t, IQorString**) override { return E_NOTIMPL; }
    HRESULT GetVariant(VARIANT*) override { return E_NOTIMPL; }
    std::int32_t Length() override { return static_cast<std::int32_t>(length_) - 1; }
    // Undoes Make step by step: the destructor for the placement new, then the raw operator delete
    // for the raw block, which is larger than the Rep object itself.
    void Destroy() override {
      ++destroyed;
      this->~Rep();
      ::operator delete(this);
    }
    std::int32_t Reserved() override { return 0; }
    const char16_t* GetText() override { return Text(); }
    // The text starts right after the 32-byte header, where handles of the shared layout look for
    // it.
    char16_t* Text() { return reinterpret_cast<char16_t*>(reinterpret_cast<char*>(this) + 32); }
    // The order and sizes of these fields are what handles rely on: after the interface table
    // pointer they put refs_ at byte 20, capacity_ at 24 and length_ at 28. Reordering them would
    // make a handle count on the wrong word.
    char* narrow_ = nullptr;
    std::int32_t valid_ = 0;
    volatile LONG refs_ = 1;
    std::uint32_t capacity_ = 0;
    std::uint32_t length_ = 1;
  };
};
int OtherModuleRep::destroyed = 0;

TEST(QorStringTest, CompatibleForeignRepresentationIsHeldInPlaceAndDestroyedByItsModule) {
  auto* rep = reinterpret_cast<OtherModuleRep::Rep*>(OtherModuleRep::Make(u"shared"));
  OtherModuleRep::destroyed = 0;
  {
    // Both handles live only inside this block, so the last reference goes at its end and Destroy
    // must have run exactly once afterwards.
    String s;
    s.Attach(rep);  // takes over the reference: no copy, no increment
    EXPECT_EQ(s.c_str(), rep->Text());
    EXPECT_EQ(rep->refs_, 1);
    String copy = s;
    EXPECT_EQ(rep->refs_, 2);
    copy.AppendChar(u'!');  // copy-on-write gives the copy an own representation
    EXPECT_EQ(copy, u"shared!");
    // The append moved copy away and gave back its reference, but s still holds one, so nothing
    // has been destroyed yet.
    EXPECT_EQ(rep->refs_, 1);
    EXPECT_EQ(OtherModuleRep::destroyed, 0);
  }
  EXPECT_EQ(OtherModuleRep::destroyed, 1);
}

TEST(QorStringTest, MoveBstrIntoQorString) {
  String slot(u"old");
  MoveBstrIntoQorString(slot, nullptr);
  // A null BSTR leads to the shared empty representation, while an allocated but empty BSTR gives
  // the slot one of its own.
  EXPECT_EQ(slot.GetRep(), String::EmptyRep());
  MoveBstrIntoQorString(slot, SysAllocString(u""));
  EXPECT_TRUE(slot.IsEmpty());
  EXPECT_NE(slot.GetRep(), String::EmptyRep());
  MoveBstrIntoQorString(slot, SysAllocString(u"text"));
  EXPECT_EQ(slot, u"text");
}

TEST(QorStringTest, FinishStringOutParamTakesOverTheReturnedReference) {
  String target;
  Qor::StringOutParam param{&target};
  *param.Slot() = String(u"result").AddRefInterface();
  FinishStringOutParam(param);
  EXPECT_EQ(target, u"result");
  // The temporary string is gone by now and the reference added for the slot has passed to target.
  // A count of 2 would mean that it was added again instead of taken over.
  EXPECT_EQ(Refs(target), 1);
}

struct ReplaceCase {
  const char* name;
  const char16_t* text;
  std::uint32_t pos, count;
  const char16_t* insert;
  const char16_t* expected;
};

class QorStringReplaceTest : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(QorStringReplaceTest, GivesTheExpectedText) {
  const ReplaceCase& c = GetParam();
  String s(c.text);
  // As keep holds a second reference, every case takes the path that builds a new representation
  // and none edits the text in place.
  String keep = s;  // a shared representation must not change
  s.Replace(c.pos, c.count, String(c.insert));
  EXPECT_EQ(s, c.expected);
  EXPECT_EQ(keep, c.text);
  EXPECT_EQ(s.c_str()[s.Length()], 0);
  // The stored length must be updated together with the text, since later appends start from it.
  EXPECT_EQ(s.GetRep()->length_, std::u16string_view(c.expected).size() + 1);
}

// The edges are a position equal to the length, which appends, and a count past the end, which is
// cut: 100 from position 2 of "abcdef" removes four characters. The insertion without removal
// gives 12 characters, more than the original capacity of 8.
INSTANTIATE_TEST_SUITE_P(
    Cases, QorStringReplaceTest,
    ::testing::Values(ReplaceCase{"Middle", u"hello", 1, 3, u"EY", u"hEYo"},
                      ReplaceCase{"AtEndAppends", u"abc", 3, 5, u"de", u"abcde"},
                      ReplaceCase{"CountBeyondEnd", u"abcdef", 2, 100, u"X", u"abX"},
                      ReplaceCase{"EraseOnly", u"abcdef", 1, 2, u"", u"adef"},
                      ReplaceCase{"InsertWithoutRemoving", u"abc", 1, 0, u"123456789",
                                  u"a123456789bc"},
                      ReplaceCase{"WholeText", u"abc", 0, 3, u"z", u"z"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(QorStringTest, CapacityOperations) {
  String s(u"abcdefghij");  // capacity 11
  s.SetCapacity(5);
  EXPECT_EQ(s.Capacity(), 8u);  // at least 8
  // SetCapacity keeps what fits: 5 is raised to 8, leaving seven characters and the terminator.
  EXPECT_EQ(s, u"abcdefg");     // cut to capacity - 1 units
  // Unlike SetCapacity, this discards the text and only provides room.
  s.ResetCapacity(30);
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_EQ(s.Capacity(), 30u);
  char16_t* buffer = s.GetBuffer(10);
  EXPECT_EQ(s.Capacity(), 30u);  // large enough and unshared: kept
  // Eight bytes are three characters and the terminator, which ReleaseBuffer needs in order to
  // find the new length.
  std::memcpy(buffer, u"xyz", 8);
  // Writing through the buffer does not touch length_; this call measures the text and sets it to
  // 4.
  s.ReleaseBuffer();
  EXPECT_EQ(s, u"xyz");
  EXPECT_EQ(s.GetRep()->length_, 4u);
}

TEST(QorStringTest, ToNarrowGivesUtf8ThatLivesInTheRepresentation) {
  String s(u"Gr\u00FC\u00DFe");
  const char* narrow = s.ToNarrow();
  // The literal is split before the final e, because a hex escape takes in every hex digit that
  // follows and would read the e as part of \x9F.
  EXPECT_STREQ(narrow,
               "Gr\xC3\xBC\xC3\x9F"
               "e");
  // The narrow text belongs to the representation, so the caller must not free the pointer or use
  // it after the representation is gone.
  EXPECT_EQ(s.GetRep()->narrow_, narrow);
  EXPECT_EQ(s.GetRep()->narrowValid_, 1);
  s.AppendChar(u'!');
  // A change to the text clears the flag, since the stored narrow bytes no longer match it.
  EXPECT_EQ(s.GetRep()->narrowValid_, 0);
}

TEST(QorStringTest, ReadStringTokenReadsWordsOfAnyLength) {
  // Far longer than the minimum capacity of 8, so the word has to grow while it is being read.
  const std::u16string longWord(100, u'w');
  const std::u16string text = u"  first\t" + longWord + u"\n";
  Qor::basic_istrstream in(text.c_str());
  String word;
  ReadStringToken(word, in);
  EXPECT_EQ(word, u"first");
  ReadStringToken(word, in);
  EXPECT_EQ(word.ToStdString(), longWord);
  EXPECT_FALSE(in.fail());
  // Only the newline is left. The read skips it, finds no word and sets the fail state, and word
  // ends up empty instead of keeping the previous token.
  ReadStringToken(word, in);
  EXPECT_TRUE(in.fail());
  EXPECT_TRUE(word.IsEmpty());
}

}  // namespace
