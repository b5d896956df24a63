// Resource table, language fallback, string loading and version blocks.
#include "platform/win/kernel/resources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/winerror.h"
#include "platform/win/kernel/last_error.h"

namespace {

// Builds an RT_STRING block by hand: 16 entries of {count, UTF-16 units}.
std::vector<BYTE> Block(const std::vector<std::u16string>& entries) {
  // The result has 16 entries however few are given: a missing one becomes a count of 0, which
  // takes two bytes. Counts and characters are written low byte first, and no entry has a NUL.
  std::vector<BYTE> bytes;
  for (std::size_t i = 0; i < 16; ++i) {
    std::u16string s = i < entries.size() ? entries[i] : u"";
    bytes.push_back(static_cast<BYTE>(s.size() & 0xFF));
    bytes.push_back(static_cast<BYTE>(s.size() >> 8));
    for (char16_t c : s) {
      bytes.push_back(static_cast<BYTE>(c & 0xFF));
      bytes.push_back(static_cast<BYTE>(c >> 8));
    }
  }
  return bytes;
}

// A fake module: any distinct non-null address serves as a handle.
class ResourceTableTest : public ::testing::Test {
 protected:
  // The byte vectors are filled before items_ is built, because each item stores a raw pointer and
  // size. Changing a vector afterwards could leave its item pointing at freed memory. Id 9 is
  // listed in French before English, so a lookup that simply took the first match would show up in
  // the tests.
  void SetUp() override {
    // Strings 16..31 live in block 2: entry 0 is id 16, entry 4 id 20.
    english_ = Block({u"sixteen", u"", u"", u"", u"twenty"});
    german_ = Block({u"sechzehn", u"", u"", u"", u""});  // id 20 empty in German
    neutralData_ = {1, 2, 3};
    englishData_ = {4, 5};
    frenchData_ = {6};
    items_ = {
        {RT_STRING, MAKEINTRESOURCEW(2), 0x0409, english_.data(), Size(english_)},
        {RT_STRING, MAKEINTRESOURCEW(2), 0x0407, german_.data(), Size(german_)},
        {u"PNG", u"GLYPH", 0x0409, englishData_.data(), Size(englishData_)},
        {u"PNG", u"GLYPH", 0x0000, frenchData_.data(), Size(frenchData_)},  // neutral
        {RT_RCDATA, MAKEINTRESOURCEW(7), 0x040C, frenchData_.data(), Size(frenchData_)},
        {RT_RCDATA, MAKEINTRESOURCEW(8), 0x0000, neutralData_.data(), Size(neutralData_)},
        {RT_RCDATA, MAKEINTRESOURCEW(8), 0x0409, englishData_.data(), Size(englishData_)},
        {RT_RCDATA, MAKEINTRESOURCEW(9), 0x040C, frenchData_.data(), Size(frenchData_)},
        {RT_RCDATA, MAKEINTRESOURCEW(9), 0x0409, englishData_.data(), Size(englishData_)},
    };
    ASSERT_TRUE(RegisterModuleResources(module(), items_.data(), items_.size()));
  }
  // The item array's address names the registration to remove, so it must be the same pointer that
  // SetUp passed. This runs before the vectors are destroyed.
  void TearDown() override { UnregisterModuleResources(module(), items_.data()); }

  static DWORD Size(const std::vector<BYTE>& v) { return static_cast<DWORD>(v.size()); }
  HMODULE module() { return reinterpret_cast<HMODULE>(&anchor_); }
  // Follows the platform's order of find, load and lock, then copies as many bytes as
  // SizeofResource reports, so that tests can compare contents by value.
  std::vector<BYTE> Bytes(HRSRC r) {
    const BYTE* p = static_cast<const BYTE*>(LockResource(LoadResource(module(), r)));
    return std::vector<BYTE>(p, p + SizeofResource(module(), r));
  }

  // Its value is not used; its address is the module handle.
  int anchor_ = 0;
  // These own the bytes that items_ points to, so they must stay unchanged while the items are
  // registered.
  std::vector<BYTE> english_, german_, neutralData_, englishData_, frenchData_;
  std::vector<ResourceItem> items_;
};

TEST_F(ResourceTableTest, FindResourceExPrefersTheLanguageThenNeutralThenAny) {
  struct Case {
    const char* what;
    LPCWSTR type;
    LPCWSTR name;
    LANGID language;
    std::vector<BYTE> expected;
  };
  // Each expected byte list identifies one registered item. For example, GLYPH exists in 0x0409 as
  // {4, 5} and as neutral {6}, so asking for 0x0407 must give {6}.
  const std::vector<Case> cases = {
      {"exact language", u"PNG", u"GLYPH", 0x0409, {4, 5}},
      {"neutral beats another language", u"PNG", u"GLYPH", 0x0407, {6}},
      {"any when neither exists", RT_RCDATA, MAKEINTRESOURCEW(7), 0x0409, {6}},
      {"neutral request uses the default order", RT_RCDATA, MAKEINTRESOURCEW(8), 0x0000, {1, 2, 3}},
      {"names compare without case", u"png", u"glyph", 0x0409, {4, 5}},
      {"a #number text is an id", RT_RCDATA, u"#7", 0x040C, {6}},
  };
  for (const Case& c : cases) {
    HRSRC r = FindResourceExW(module(), c.type, c.name, c.language);
    ASSERT_NE(r, nullptr) << c.what;
    EXPECT_EQ(Bytes(r), c.expected) << c.what;
  }
}

TEST_F(ResourceTableTest, FindResourcePrefersNeutralThenSystemLanguage) {
  // FindResourceW takes the name before the type, while FindResourceExW takes the type first.
  EXPECT_EQ(Bytes(FindResourceW(module(), MAKEINTRESOURCEW(8), RT_RCDATA)),
            (std::vector<BYTE>{1, 2, 3}));
  // Without a neutral one: the system default language, whatever the registration order.
  EXPECT_EQ(Bytes(FindResourceW(module(), MAKEINTRESOURCEW(9), RT_RCDATA)),
            (std::vector<BYTE>{4, 5}));
  // The system default language is shared beyond this fixture, so it is set back to 0x0409 at the
  // end; the other tests rely on that order of preference.
  SetSystemDefaultLangID(0x040C);
  EXPECT_EQ(Bytes(FindResourceW(module(), MAKEINTRESOURCEW(9), RT_RCDATA)), (std::vector<BYTE>{6}));
  SetSystemDefaultLangID(0x0409);
}

TEST_F(ResourceTableTest, MissingResourcesSetTheirError) {
  SetLastError(0);
  // The type has entries but not this id, which gives the name error. The dialog type below has no
  // entries at all, which gives the type error.
  EXPECT_EQ(FindResourceW(module(), MAKEINTRESOURCEW(99), RT_RCDATA), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
  EXPECT_EQ(FindResourceW(module(), MAKEINTRESOURCEW(1), RT_DIALOG), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_TYPE_NOT_FOUND);
  // A non-null handle under which nothing was registered.
  int other = 0;
  EXPECT_EQ(FindResourceW(reinterpret_cast<HMODULE>(&other), MAKEINTRESOURCEW(8), RT_RCDATA),
            nullptr);
  EXPECT_EQ(LoadResource(module(), nullptr), nullptr);
  EXPECT_EQ(SizeofResource(module(), nullptr), 0u);
}

TEST_F(ResourceTableTest, LoadStringCopiesAndTruncates) {
  WCHAR buffer[32];
  // String id 16 lies in block 16 / 16 + 1 = 2, at entry 16 % 16 = 0. The result counts characters
  // without the NUL.
  EXPECT_EQ(LoadStringW(module(), 16, buffer, 32), 7);
  EXPECT_EQ(std::u16string(buffer), u"sixteen");
  // Room for 4 units: 3 characters and the NUL.
  EXPECT_EQ(LoadStringW(module(), 20, buffer, 4), 3);
  EXPECT_EQ(std::u16string(buffer), u"twe");
  // An empty entry, an id in a missing block and id 0 give 0 and an empty buffer.
  for (UINT id : {17u, 40u, 0u}) {
    // A non-zero first unit shows that the call itself writes the NUL. Id 17 is the empty entry 1
    // of block 2, id 40 falls in block 3 and id 0 in block 1, neither of which is registered.
    buffer[0] = u'x';
    EXPECT_EQ(LoadStringW(module(), id, buffer, 32), 0) << id;
    EXPECT_EQ(buffer[0], 0) << id;
  }
  // A null buffer is refused when the size is not 0.
  EXPECT_EQ(LoadStringW(module(), 16, nullptr, 32), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(ResourceTableTest, LoadStringWithZeroSizeGivesAPointerIntoTheResource) {
  LPCWSTR text = nullptr;
  // With size 0 the buffer argument is taken as the address of a pointer, hence the cast. The text
  // found there has no NUL after it, so it must be read with the returned length.
  int n = LoadStringW(module(), 20, reinterpret_cast<LPWSTR>(&text), 0);
  ASSERT_EQ(n, 6);
  EXPECT_EQ(std::u16string(text, 6), u"twenty");
  // The pointer is into the block itself: just past entry 4's count word.
  const BYTE* block = english_.data();
  // Entry 0 takes 2 + 14 bytes, the three empty entries take 2 each and entry 4's own count takes
  // 2, so the text starts at byte 24.
  EXPECT_EQ(reinterpret_cast<const BYTE*>(text), block + 2 + 14 + 2 + 2 + 2 + 2);
  // A leftover pointer shows that an empty entry overwrites it with null.
  text = u"stale";
  EXPECT_EQ(LoadStringW(module(), 17, reinterpret_cast<LPWSTR>(&text), 0), 0);
  EXPECT_EQ(text, nullptr);
}

TEST_F(ResourceTableTest, LoadStringByLanguageFallsBackForEmptyEntries) {
  WCHAR buffer[32];
  // The block for 0x0407 exists and its entry 0 has text, so no fallback takes place.
  EXPECT_EQ(LoadStringLangW(module(), 16, 0x0407, buffer, 32), 8);
  EXPECT_EQ(std::u16string(buffer), u"sechzehn");
  // Empty in German: the default language's text.
  EXPECT_EQ(LoadStringLangW(module(), 20, 0x0407, buffer, 32), 6);
  EXPECT_EQ(std::u16string(buffer), u"twenty");
  // A language without the block at all.
  EXPECT_EQ(LoadStringLangW(module(), 16, 0x0411, buffer, 32), 7);
  EXPECT_EQ(std::u16string(buffer), u"sixteen");
}

TEST_F(ResourceTableTest, LaterRegistrationHidesAndUnregisterRestores) {
  std::vector<BYTE> replacement = {9, 9};
  // Same type, id and language as a registered item, so only the order of registration decides
  // which one is found.
  ResourceItem over[] = {{RT_RCDATA, MAKEINTRESOURCEW(8), 0x0000, replacement.data(), 2}};
  ASSERT_TRUE(RegisterModuleResources(module(), over, 1));
  EXPECT_EQ(Bytes(FindResourceW(module(), MAKEINTRESOURCEW(8), RT_RCDATA)), replacement);
  // Removes just the registration made with this array; the fixture's own items stay and are found
  // again.
  UnregisterModuleResources(module(), over);
  EXPECT_EQ(Bytes(FindResourceW(module(), MAKEINTRESOURCEW(8), RT_RCDATA)),
            (std::vector<BYTE>{1, 2, 3}));
  EXPECT_FALSE(RegisterModuleResources(nullptr, over, 1));
}

TEST(StringBlockTest, DamagedBlocksNeverReadOutside) {
  std::vector<BYTE> block = Block({u"ab", u"cde"});
  int n = -1;
  // Entry 0 takes bytes 0 to 5, entry 1's count bytes 6 and 7 and its text bytes 8 to 13. Sizes 11
  // and 9 therefore end inside the text, 7 splits the count and 0 leaves nothing to read.
  ASSERT_NE(FindStringInBlock(block.data(), static_cast<DWORD>(block.size()), 1, &n), nullptr);
  EXPECT_EQ(n, 3);
  // Cut inside entry 1's text, inside its count, and an absurd count in entry 0.
  for (DWORD size : {11u, 9u, 7u, 0u}) {
    EXPECT_EQ(FindStringInBlock(block.data(), size, 1, &n), nullptr) << size;
    // A failed search also sets the length to 0, so the 3 from the earlier call does not linger.
    EXPECT_EQ(n, 0);
  }
  // Entry 0 now claims 65535 units, far more than the 42 bytes of the block, so the walk to entry
  // 1 must stop there.
  block[0] = 0xFF;
  block[1] = 0xFF;
  EXPECT_EQ(FindStringInBlock(block.data(), static_cast<DWORD>(block.size()), 1, &n), nullptr);
}

// A VS_VERSIONINFO written out by hand: root with fixed info, StringFileInfo/040904b0 with one
// text, VarFileInfo/Translation.
std::vector<BYTE> HandVersionBlock() {
  // Each node is three words (its length, its value's length, its type), then a key with its NUL,
  // padding to 4 bytes, and the value or child nodes. Lengths are written as 0 and filled in once
  // the node is complete.
  std::vector<BYTE> b;
  auto word = [&](unsigned v) {
    b.push_back(static_cast<BYTE>(v & 0xFF));
    b.push_back(static_cast<BYTE>(v >> 8));
  };
  auto dword = [&](unsigned v) {
    word(v & 0xFFFF);
    word(v >> 16);
  };
  auto text = [&](const std::u16string& s) {
    for (char16_t c : s) word(c);
    word(0);
  };
  auto pad = [&] {
    while (b.size() % 4) b.push_back(0);
  };
  // Writes the node's length as the bytes from its start to the present end of the block. It must
  // run before the padding that follows a node, or that padding would be counted in.
  auto patch = [&](std::size_t at) {
    std::size_t len = b.size() - at;
    b[at] = static_cast<BYTE>(len & 0xFF);
    b[at + 1] = static_cast<BYTE>(len >> 8);
  };
  std::size_t root = b.size();
  // The value length of 52 is the 13 dwords of fixed info written next. The header takes 6 bytes
  // and the key 32, and padding brings them to 40, so the fixed info ends at byte 92.
  word(0), word(52), word(0), text(u"VS_VERSION_INFO"), pad();
  for (unsigned v : {0xFEEF04BDu, 0x10000u, 0x00020001u, 0x00050000u, 0x00020001u, 0u, 0x3Fu, 0u,
                     0x40004u, 2u, 0u, 0u, 0u})
    dword(v);
  pad();
  std::size_t sfi = b.size();
  word(0), word(0), word(1), text(u"StringFileInfo"), pad();
  std::size_t table = b.size();
  word(0), word(0), word(1), text(u"040904b0"), pad();
  std::size_t str = b.size();
  // For a text value the length is in characters: "2.1 beta1" has 9, and the NUL makes 10.
  word(0), word(10), word(1), text(u"FileVersion"), pad(), text(u"2.1 beta1");
  patch(str);
  patch(table);
  // The string, its table and StringFileInfo end at the same byte, so all three are patched before
  // the next padding.
  patch(sfi);
  pad();
  std::size_t vfi = b.size();
  word(0), word(0), word(1), text(u"VarFileInfo"), pad();
  std::size_t var = b.size();
  // For a binary value the length is in bytes: the two words, language and code page, make 4.
  word(0), word(4), word(0), text(u"Translation"), pad(), word(0x0409), word(1200);
  patch(var);
  patch(vfi);
  // The root is patched last so that its length covers every child.
  patch(root);
  return b;
}

TEST(VersionQueryTest, ReadsFixedInfoTextsAndTranslation) {
  std::vector<BYTE> block = HandVersionBlock();
  LPVOID value = nullptr;
  UINT length = 0;
  // A single backslash asks for the root's own value, the fixed info.
  ASSERT_TRUE(VerQueryValueW(block.data(), u"\\", &value, &length));
  ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
  EXPECT_EQ(fixed->dwSignature, VS_FFI_SIGNATURE);
  // Each version dword holds two parts, the earlier one in the high word: 0x00050000 gives 5 and
  // then 0.
  EXPECT_EQ(fixed->dwFileVersionLS & 0xFFFF, 0u);  // fourth part of 2.1.5.0
  EXPECT_EQ(fixed->dwFileVersionLS >> 16, 5u);

  ASSERT_TRUE(
      VerQueryValueW(block.data(), u"\\StringFileInfo\\040904B0\\fileversion", &value, &length));
  // The query spells the table and the name in a different case than the block does, and both
  // still match. The length counts the NUL, as stored.
  EXPECT_EQ(length, 10u);
  EXPECT_EQ(std::u16string(static_cast<const WCHAR*>(value)), u"2.1 beta1");

  ASSERT_TRUE(VerQueryValueW(block.data(), u"\\VarFileInfo\\Translation", &value, &length));
  ASSERT_EQ(length, 4u);
  EXPECT_EQ(static_cast<const WORD*>(value)[0], 0x0409);
  EXPECT_EQ(static_cast<const WORD*>(value)[1], 1200);

  // The table exists but has no such name, so the query fails.
  EXPECT_FALSE(
      VerQueryValueW(block.data(), u"\\StringFileInfo\\040904b0\\ProductName", &value, &length));
}

TEST(VersionQueryTest, DamagedLengthsGiveFalse) {
  std::vector<BYTE> block = HandVersionBlock();
  LPVOID value = nullptr;
  UINT length = 0;
  // The root claims fewer bytes than its children need: the string is out of reach.
  std::vector<BYTE> cut = block;
  // Byte 120 lies inside the key of StringFileInfo, which starts at byte 92, so that child no
  // longer fits in the root.
  cut[0] = 120;
  cut[1] = 0;
  EXPECT_FALSE(
      VerQueryValueW(cut.data(), u"\\StringFileInfo\\040904b0\\FileVersion", &value, &length));
  // A child whose length exceeds its parent's.
  std::vector<BYTE> bad = block;
  // Byte 92 is where StringFileInfo begins. The two bytes make its length 0x7FFF, or 32767, far
  // beyond the end of the root.
  bad[92] = 0xFF;
  bad[93] = 0x7F;
  EXPECT_FALSE(
      VerQueryValueW(bad.data(), u"\\StringFileInfo\\040904b0\\FileVersion", &value, &length));
}

}  // namespace
