// The resource compiler on small scripts: expected bytes are written out by hand.
#include "platform/rc/rc_compiler.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/rc/rc_emit.h"
#include "platform/win/kernel/resources.h"

namespace {

// Compiles script text held in memory under the file name "test.rc", which is why the expected
// error messages start with that name. `baseDir` is the folder where the script's includes and
// data files are found. An rc::Error from the compiler passes through to the caller.
std::vector<rc::Resource> Compile(const std::string& text, const std::string& baseDir = ".") {
  rc::Compiler compiler;
  compiler.CompileText(text, "test.rc", baseDir);
  return compiler.Resources();
}

// Matches numeric types and names only, so a resource named by a string, such as `X` or `G`, is
// not found here and its test indexes the list directly. The result points into `all`, which must
// outlive it. The default language 0x0409 is US English.
const rc::Resource* FindRes(const std::vector<rc::Resource>& all, std::uint16_t type,
                            std::uint16_t name, std::uint16_t language = 0x0409) {
  for (const rc::Resource& r : all) {
    if (r.type.isId && r.type.id == type && r.name.isId && r.name.id == name &&
        r.language == language)
      return &r;
  }
  return nullptr;
}

// Looks a string up the way the platform stores it: sixteen ids to a block, with blocks numbered
// from 1. Id 174 is in block 174 / 16 + 1 = 11, at entry 14. A missing block gives "<no block>"
// and a missing text gives an empty string, so a failed check shows which of the two happened.
std::u16string StringOf(const std::vector<rc::Resource>& all, unsigned id,
                        std::uint16_t language = 0x0409) {
  const rc::Resource* block = FindRes(all, 6, static_cast<std::uint16_t>(id / 16 + 1), language);
  if (!block) return u"<no block>";
  int n = 0;
  LPCWSTR text =
      FindStringInBlock(block->data.data(), static_cast<DWORD>(block->data.size()), id, &n);
  // Block entries are counted, not zero-terminated, so the length from the lookup must bound the
  // copy.
  return text ? std::u16string(text, static_cast<std::size_t>(n)) : u"";
}

// Builds the expected bytes of a resource by chained calls. Values are split into bytes by hand,
// low byte first, so the expectation does not depend on the compiler's own writing code.
class Bytes {
 public:
  Bytes& W(unsigned v) {
    b_.push_back(static_cast<std::uint8_t>(v & 0xFF));
    b_.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
    return *this;
  }
  // The low word goes first: 0x80C00040 becomes 40 00 C0 80.
  Bytes& D(unsigned v) { return W(v & 0xFFFF).W(v >> 16); }
  Bytes& B(unsigned v) {
    b_.push_back(static_cast<std::uint8_t>(v));
    return *this;
  }
  // Writes the UTF-16 units and a closing zero word, so an empty string still takes two bytes.
  Bytes& T(const std::u16string& s) {
    for (char16_t c : s) W(c);
    return W(0);
  }
  // Alignment is counted from the start of this buffer. It matches the resource's own alignment
  // only while the whole resource is built in one object from its first byte.
  Bytes& Pad() {
    while (b_.size() % 4) b_.push_back(0);
    return *this;
  }
  const std::vector<std::uint8_t>& v() const { return b_; }

 private:
  std::vector<std::uint8_t> b_;
};

TEST(RcStringTableTest, EscapesLanguagesAndBlockPlacement) {
  // In the script a doubled quote stands for one quote, and the doubled backslashes here reach the
  // compiler as single ones. The ids are written with a comma, without one, and as an expression.
  auto all = Compile(
      "// strings\n"
      "STRINGTABLE\n"
      "BEGIN\n"
      "  104 \"Quote \"\"x\"\" tab\\t nl\\n back\\\\ hex\\x41\"\n"
      "  105, \"Start \"   /* trailing blank kept */\n"
      "  2172 \"caf\xC3\xA9 \xE2\x86\x92\"\n"
      "  0x10 | 1 \"seventeen\"\n"
      "END\n"
      "LANGUAGE LANG_GERMAN, SUBLANG_GERMAN\n"
      "STRINGTABLE { 104 \"Zitat\" }\n");
  EXPECT_EQ(StringOf(all, 104), u"Quote \"x\" tab\t nl\n back\\ hexA");
  EXPECT_EQ(StringOf(all, 105), u"Start ");
  // The UTF-8 bytes C3 A9 and E2 86 92 each become a single UTF-16 unit.
  EXPECT_EQ(StringOf(all, 2172), u"caf\u00E9 \u2192");
  // The id `0x10 | 1` is evaluated to 17, which is entry 1 of block 2.
  EXPECT_EQ(StringOf(all, 17), u"seventeen");
  // LANGUAGE affects the tables after it, so id 104 may appear again without being a duplicate,
  // and the first table keeps 0x0409.
  EXPECT_EQ(StringOf(all, 104, 0x0407), u"Zitat");
  // 104 and 105 share block 104 / 16 + 1 = 7 at entries 8 and 9; 2172 is in block 136.
  ASSERT_NE(FindRes(all, 6, 7), nullptr);
  ASSERT_NE(FindRes(all, 6, 136), nullptr);
  EXPECT_EQ(FindRes(all, 6, 7, 0x0407)->language, 0x0407);
  // Block 7: eight empty entries (2 bytes each), then "Quote..." counted, "Start " counted, and
  // six more empty entries.
  const auto& block = FindRes(all, 6, 7)->data;
  std::u16string quote = u"Quote \"x\" tab\t nl\n back\\ hexA";
  // Sixteen count words take 32 bytes, the 29 units of the quote text 58 and the 6 units of "Start
  // " 12, which makes 102.
  EXPECT_EQ(block.size(), 16 * 2 + 2 * quote.size() + 2 * 6);
  // The eight empty entries before id 104 fill bytes 0 to 15, so its count word is at offset 16,
  // low byte first.
  EXPECT_EQ(block[16], quote.size());
  EXPECT_EQ(block[17], 0);
}

TEST(RcDialogTest, WritesTheExtendedTemplateByteForByte) {
  auto all = Compile(
      "#define IDC_EDIT (1000 + 6)\n"
      "134 DIALOGEX 1, 2, 30, 20\n"
      "STYLE DS_SETFONT | WS_POPUP\n"
      "CAPTION \"Hi\"\n"
      "FONT 8, \"MS Shell Dlg\", 400, 0, 0x1\n"
      "BEGIN\n"
      "  EDITTEXT IDC_EDIT, 5, 6, 40, 12, ES_NUMBER | NOT WS_TABSTOP\n"
      "  CONTROL \"\", -1, \"Static\", SS_ETCHEDHORZ, 0, 30, 30, 1, WS_EX_STATICEDGE\n"
      "END\n");
  const rc::Resource* dlg = FindRes(all, 5, 134);
  ASSERT_NE(dlg, nullptr);
  Bytes b;
  // Header: version 1, 0xFFFF, help 0, ex style 0, style DS_SETFONT | WS_POPUP | WS_CAPTION
  // (CAPTION adds it), 2 items, rect, no menu, no class, title, font block.
  b.W(1).W(0xFFFF).D(0).D(0).D(0x80000040u | 0x00C00000u).W(2).W(1).W(2).W(30).W(20);
  // The two zero words are the absent menu and class. After the title come point size, weight,
  // italic and character set, then the face name. This brings the header to 68 bytes, a multiple
  // of 4, so the padding before the first item adds nothing.
  b.W(0).W(0).T(u"Hi").W(8).W(400).B(0).B(1).T(u"MS Shell Dlg");
  // EDITTEXT: WS_CHILD | WS_VISIBLE | WS_BORDER | ES_NUMBER; the tab stop cleared by NOT.
  b.Pad().D(0).D(0).D(0x40000000u | 0x10000000u | 0x00800000u | 0x2000u);
  // 0xFFFF marks a class given by atom, here 0x81 for the edit control. EDITTEXT takes no text, so
  // its title is empty, and the last word says that no creation data follows. The id 1006 comes
  // from the parenthesised define.
  b.W(5).W(6).W(40).W(12).D(1006).W(0xFFFF).W(0x81).T(u"").W(0);
  // CONTROL: "Static" becomes atom 0x82; id -1; ex style WS_EX_STATICEDGE.
  b.Pad().D(0).D(0x00020000u).D(0x40000000u | 0x10000000u | 0x10u);
  b.W(0).W(30).W(30).W(1).D(0xFFFFFFFFu).W(0xFFFF).W(0x82).T(u"").W(0);
  EXPECT_EQ(dlg->data, b.v());
}

TEST(RcDialogTest, DefaultStylesOfTheControlStatements) {
  // The control ids run from 1 to 7 in statement order, which lets the loop below check each id
  // against its index.
  auto all = Compile(
      "X DIALOG 0, 0, 10, 10\n"
      "BEGIN\n"
      "  LTEXT \"a\", 1, 0, 0, 1, 1\n"
      "  DEFPUSHBUTTON \"b\", 2, 0, 0, 1, 1\n"
      "  AUTOCHECKBOX \"c\", 3, 0, 0, 1, 1\n"
      "  AUTORADIOBUTTON \"d\", 4, 0, 0, 1, 1\n"
      "  GROUPBOX \"e\", 5, 0, 0, 1, 1\n"
      "  COMBOBOX 6, 0, 0, 1, 1, CBS_DROPDOWNLIST | WS_VSCROLL\n"
      "  ICON 201, 7, 0, 0\n"
      "END\n");
  ASSERT_EQ(all.size(), 1u);
  EXPECT_FALSE(all[0].name.isId);
  EXPECT_EQ(all[0].name.name, u"X");
  DialogTemplate d;
  // Reads the compiled bytes back with the library's own template parser, so the compiler and the
  // code that consumes its output are checked against each other.
  ASSERT_TRUE(ParseDialogTemplate(all[0].data.data(), all[0].data.size(), &d));
  // No STYLE: WS_POPUP | WS_BORDER | WS_SYSMENU; no FONT: no DS_SETFONT.
  EXPECT_EQ(d.style, 0x80880000u);
  EXPECT_FALSE(d.hasFont);
  constexpr DWORD kChild = 0x50000000;  // WS_CHILD | WS_VISIBLE
  struct Expect {
    WORD atom;
    DWORD style;
  };
  const Expect expected[] = {
      {0x82, kChild | 0x00020000},                           // SS_LEFT | WS_GROUP
      {0x80, kChild | 0x00010000 | 0x1},                     // BS_DEFPUSHBUTTON | WS_TABSTOP
      {0x80, kChild | 0x00010000 | 0x3},                     // BS_AUTOCHECKBOX | WS_TABSTOP
      {0x80, kChild | 0x9},                                  // BS_AUTORADIOBUTTON
      {0x80, kChild | 0x7},                                  // BS_GROUPBOX
      {0x85, kChild | 0x00010000 | 0x1 | 0x3 | 0x00200000},  // CBS_SIMPLE default | given
      {0x82, kChild | 0x3},                                  // SS_ICON
  };
  // Stops the test on a wrong count, because the loop indexes seven items.
  ASSERT_EQ(d.items.size(), 7u);
  for (std::size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(d.items[i].windowClass.ordinal, expected[i].atom) << i;
    EXPECT_EQ(d.items[i].style, expected[i].style) << i;
    EXPECT_EQ(d.items[i].id, i + 1) << i;
  }
  // The first operand of ICON is the image's id. It is stored as an ordinal in place of a title,
  // while the second operand, 7, is the control id.
  EXPECT_TRUE(d.items[6].title.isOrdinal);
  EXPECT_EQ(d.items[6].title.ordinal, 201);
}

TEST(RcMenuTest, ClassicMenuByteForByte) {
  auto all = Compile(
      "XCOMPRESSEXPAND MENU\n"
      "BEGIN\n"
      "  POPUP \"&Ratio\"\n"
      "  BEGIN\n"
      "    MENUITEM \"1:1\", 1130, CHECKED\n"
      "    MENUITEM SEPARATOR\n"
      "    MENUITEM \"2:1\", 1131, GRAYED\n"
      "  END\n"
      "  MENUITEM \"&Help\", 9\n"
      "END\n");
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].type.id, 4);
  EXPECT_EQ(all[0].name.name, u"XCOMPRESSEXPAND");
  Bytes b;
  // The classic header: version 0 and no extra header bytes.
  b.W(0).W(0);
  // A popup has flag 0x10 and no id word; its items follow at once. It lacks the end flag 0x80
  // because "&Help" comes after it on the same level.
  b.W(0x10).T(u"&Ratio");
  b.W(0x08).W(1130).T(u"1:1");
  // A separator is an item with no flags, id 0 and an empty text.
  b.W(0).W(0).T(u"");
  // 0x80 marks the last item of a level and is combined with the item's own flags, here 0x01 for
  // GRAYED. A reader relies on it to leave the popup.
  b.W(0x80 | 0x01).W(1131).T(u"2:1");
  b.W(0x80).W(9).T(u"&Help");
  EXPECT_EQ(all[0].data, b.v());
}

TEST(RcMenuTest, ExtendedMenuReadsBack) {
  auto all = Compile(
      "M MENUEX\n"
      "BEGIN\n"
      "  POPUP \"P\", 0, 0, 0, 42\n"
      "  BEGIN\n"
      "    MENUITEM \"A\", 7, 0x200, 0x8\n"
      "    MENUITEM SEPARATOR\n"
      "  END\n"
      "END\n");
  ASSERT_EQ(all.size(), 1u);
  Bytes b;
  // Version 1, then the offset 4 from the end of that word to the first item, which spans the help
  // id that follows.
  b.W(1).W(4).D(0);
  // The flags 0x81 mean popup (0x01) and last of its level (0x80). The text ends at byte 26, so
  // two bytes of padding put the help id 42 at byte 28. Only popups have that field.
  b.D(0).D(0).D(0).W(0x81).T(u"P").Pad().D(42);
  // The script gives id, type, state, but the item stores type, state, id.
  b.D(0x200).D(0x8).D(7).W(0).T(u"A").Pad();
  b.D(0x800).D(0).D(0).W(0x80).T(u"").Pad();
  EXPECT_EQ(all[0].data, b.v());
}

TEST(RcAcceleratorTest, KeysModifiersAndEndMark) {
  auto all = Compile(
      "TRELLDRAWACCELS ACCELERATORS\n"
      "BEGIN\n"
      "  VK_LEFT, 16802, VIRTKEY\n"
      "  VK_RIGHT, 16805, VIRTKEY, SHIFT\n"
      "  \"a\", 3, VIRTKEY, CONTROL, ALT\n"
      "  \"^C\", 4\n"
      "  \"x\", 5, ASCII, NOINVERT\n"
      "END\n");
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].type.id, 9);
  Bytes b;
  // Each entry is four words: flags, key, command and a zero that fills it to eight bytes.
  b.W(0x01).W(0x25).W(16802).W(0);
  b.W(0x01 | 0x04).W(0x27).W(16805).W(0);
  // With VIRTKEY a quoted letter is a key code, so "a" is stored as 'A'. The flags add up to 0x19.
  b.W(0x01 | 0x08 | 0x10).W('A').W(3).W(0);
  b.W(0).W(3).W(4).W(0);  // ^C is character 3
  // With ASCII the letter keeps its case. 0x02 is NOINVERT and 0x80 marks the last entry of the
  // table.
  b.W(0x02 | 0x80).W('x').W(5).W(0);
  EXPECT_EQ(all[0].data, b.v());
}

TEST(RcVersionTest, VersionInfoReadsBackThroughVerQueryValue) {
  auto all = Compile(
      "1 VERSIONINFO\n"
      " FILEVERSION 2,1,0,5\n"
      " PRODUCTVERSION 2,1,0,0\n"
      " FILEFLAGSMASK 0x3fL\n"
      " FILETYPE VFT_DLL\n"
      "BEGIN\n"
      "  BLOCK \"StringFileInfo\"\n"
      "  BEGIN\n"
      "    BLOCK \"040904b0\"\n"
      "    BEGIN\n"
      "      VALUE \"FileDescription\", \"Cardyx PV Loop\"\n"
      "      VALUE \"FileVersion\", \"2.1 beta\"\n"
      "    END\n"
      "  END\n"
      "  BLOCK \"VarFileInfo\" BEGIN VALUE \"Translation\", 0x409, 1200 END\n"
      "END\n");
  const rc::Resource* v = FindRes(all, 16, 1);
  ASSERT_NE(v, nullptr);
  LPVOID value = nullptr;
  UINT length = 0;
  // The path "\" selects the root block, whose value is the fixed information.
  ASSERT_TRUE(VerQueryValueW(v->data.data(), u"\\", &value, &length));
  VS_FIXEDFILEINFO fixed;
  // Copied out because the value lies inside a byte vector and is not an object of this type.
  std::memcpy(&fixed, value, sizeof fixed);
  // Each pair of version parts is packed into 32 bits, the first in the high word: 2,1 gives
  // 0x00020001.
  EXPECT_EQ(fixed.dwFileVersionMS, 0x00020001u);
  EXPECT_EQ(fixed.dwFileVersionLS, 0x00000005u);
  EXPECT_EQ(fixed.dwProductVersionMS, 0x00020001u);
  EXPECT_EQ(fixed.dwFileType, 2u);
  ASSERT_TRUE(
      VerQueryValueW(v->data.data(), u"\\StringFileInfo\\040904b0\\FileVersion", &value, &length));
  EXPECT_EQ(std::u16string(static_cast<const WCHAR*>(value)), u"2.1 beta");
  // The length of a text value counts characters with the closing zero: 8 + 1 = 9.
  EXPECT_EQ(length, 9u);
  ASSERT_TRUE(VerQueryValueW(v->data.data(), u"\\StringFileInfo\\040904b0\\FileDescription", &value,
                             &length));
  EXPECT_EQ(std::u16string(static_cast<const WCHAR*>(value)), u"Cardyx PV Loop");
  ASSERT_TRUE(VerQueryValueW(v->data.data(), u"\\VarFileInfo\\Translation", &value, &length));
  // The length of a binary value counts bytes: the two words 0x409 and 1200 take 4.
  EXPECT_EQ(length, 4u);
  // The root's length covers the whole resource.
  EXPECT_EQ(v->data[0] | (v->data[1] << 8), static_cast<int>(v->data.size()));
}

TEST(RcIncludeTest, HeaderDefinesAndConditionsAndFiles) {
  // mkdtemp writes the chosen name over the X characters, so this must be a writable array.
  char dirTemplate[] = "/tmp/rc_test_XXXXXX";
  ASSERT_NE(mkdtemp(dirTemplate), nullptr);
  std::string dir = dirTemplate;
  {
    // The inner scope closes both streams, so the files are complete on disk before the compiler
    // opens them.
    std::ofstream h(dir + "/ids.h");
    // The second IDS_TITLE sits in an inactive branch and must not replace 174. The function
    // declaration must yield no tokens, because a .h file contributes only its directives.
    h << "#pragma once\n#ifndef IDS_H\n#define IDS_H\n#define IDS_TITLE 174\n"
         "#define IDB_GLYPH 214\n#ifdef NOT_DEFINED\n#define IDS_TITLE 1\n#endif\n"
         "int cpp_code_is_ignored();\n#endif\n";
    std::ofstream img(dir + "/glyph.svg", std::ios::binary);
    img << "<svg/>";
  }
  auto all = Compile(
      "#include \"ids.h\"\n"
      "#if defined(IDS_H) && IDS_TITLE == 174\n"
      "STRINGTABLE { IDS_TITLE \"Cardyx\" }\n"
      "#else\n"
      "STRINGTABLE { 1 \"wrong branch\" }\n"
      "#endif\n"
      "IDB_GLYPH SVG \"glyph.svg\"\n"
      "name PNG \"glyph.svg\"\n",
      dir);
  EXPECT_EQ(StringOf(all, 174), u"Cardyx");
  // The #else branch would have put id 1 in block 1; id 174 is in block 11, so block 1 must not
  // exist.
  EXPECT_EQ(FindRes(all, 6, 1), nullptr);
  int svgs = 0;
  for (const rc::Resource& r : all) {
    if (!r.type.isId && r.type.name == u"SVG") {
      ++svgs;
      EXPECT_EQ(r.name.id, 214);
      EXPECT_EQ(std::string(r.data.begin(), r.data.end()), "<svg/>");
    }
    if (!r.type.isId && r.type.name == u"PNG") {
      // The script writes `name`; string names are stored in upper case.
      EXPECT_EQ(r.name.name, u"NAME");
    }
  }
  // Without the count the checks inside the loop would pass even if no SVG resource had been
  // produced.
  EXPECT_EQ(svgs, 1);
  // rmdir removes only an empty folder, so the files go first.
  std::remove((dir + "/ids.h").c_str());
  std::remove((dir + "/glyph.svg").c_str());
  rmdir(dir.c_str());
}

// "#define A0 A1 A1" ... "#define A23 LAST": 24 lines, A0 doubling 24 times.
std::string DoublingDefinitions(const std::string& last) {
  std::string text;
  for (int i = 0; i < 23; ++i)
    text += "#define A" + std::to_string(i) + " A" + std::to_string(i + 1) + " A" +
            std::to_string(i + 1) + "\n";
  return text + "#define A23 " + last + "\n";
}

// `name` becomes part of the test's name, so it must be unique and made of letters and digits
// only.
struct ErrorCase {
  const char* name;
  std::string script;
  const char* expectedStart;  // "file:line: error: ..."
};

class RcErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(RcErrorTest, NamesFileAndLine) {
  const ErrorCase& c = GetParam();
  try {
    Compile(c.script);
    FAIL() << "no error";
  } catch (const rc::Error& e) {
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // and the rest of the message is free to differ.
    EXPECT_EQ(std::string(e.what()).rfind(c.expectedStart, 0), 0u) << e.what();
  }
}

// The line in each message is where the fault shows. A missing END is reported at the last line
// that held a token, and a duplicate at the second definition.
INSTANTIATE_TEST_SUITE_P(
    Scripts, RcErrorTest,
    ::testing::Values(
        ErrorCase{"UndefinedSymbol", "STRINGTABLE\nBEGIN\n  IDS_NOPE \"x\"\nEND\n",
                  "test.rc:3: error: undefined symbol 'IDS_NOPE'"},
        ErrorCase{"DuplicateStringId", "STRINGTABLE {\n 5 \"a\"\n 5 \"b\"\n}\n",
                  "test.rc:3: error: string id 5 defined twice"},
        ErrorCase{"UnterminatedString", "STRINGTABLE {\n 5 \"a\n}\n",
                  "test.rc:2: error: unterminated string"},
        ErrorCase{"MissingEnd", "M MENU\nBEGIN\n MENUITEM \"a\", 1\n",
                  "test.rc:3: error: expected END of the menu"},
        ErrorCase{"UnknownControl", "D DIALOGEX 0,0,1,1\nBEGIN\n SLIDER 1,0,0,1,1\nEND\n",
                  "test.rc:3: error: unknown control statement 'SLIDER'"},
        ErrorCase{"MissingFile", "\n1 PNG \"no/such/file.png\"\n",
                  "test.rc:2: error: cannot read \"no/such/file.png\""},
        ErrorCase{"MissingInclude", "#include \"absent.h\"\n",
                  "test.rc:1: error: cannot find include file"},
        ErrorCase{"DuplicateResource",
                  "A MENU { MENUITEM \"x\", 1 }\nA MENU { MENUITEM \"y\", 2 }\n",
                  "test.rc:2: error: resource defined twice"},
        ErrorCase{"IdTooLarge", "STRINGTABLE { 70000 \"x\" }\n",
                  "test.rc:1: error: string id 70000 does not fit 16 bits"},
        ErrorCase{"BadEscape", "STRINGTABLE { 1 \"\\q\" }\n", "test.rc:1: error: unknown escape"},
        ErrorCase{"UnclosedIf", "#ifdef X\n", "test.rc:1: error: #if without #endif"},
        // A name inside its own expansion stays as it is: here a symbol no header defines.
        ErrorCase{"DefinitionNamingItself", "#define A (A + 1)\nSTRINGTABLE { A \"x\" }\n",
                  "test.rc:2: error: undefined symbol 'A'"},
        // Definitions that each name the next twice: 2^27 tokens (the last one sixteen), or 2^24
        // replacements of names that end empty, are refused where the line uses them instead of
        // filling memory or time.
        ErrorCase{"ExpansionPastAnyScript",
                  DoublingDefinitions("x x x x x x x x x x x x x x x x") +
                      "STRINGTABLE { A0 \"x\" }\n",
                  "test.rc:25: error: the script expands to more than 262144 tokens"},
        ErrorCase{"ReplacementsPastAnyScript", DoublingDefinitions("") + "STRINGTABLE { A0 \"x\" }\n",
                  "test.rc:25: error: the line replaces defined names more than 262144 times"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RcEmitTest, SourceRegistersEveryResourceUnderItsKeys) {
  // Reading /dev/null gives resources with no data. Id 22022 falls in block 22022 / 16 + 1 = 1377,
  // the number expected in the generated tables.
  auto all = Compile(
      "STRINGTABLE { 22022 \"Invalid Value\" }\nG PNG \"/dev/null\"\n"
      "\"gr\xC3\xBCn\" PNG \"/dev/null\"\n");
  rc::EmitOptions options;
  options.source = "x.rc";
  options.anchor = "TestAnchor";
  // String blocks in this id range are also listed in a second table, kExecutableItems, besides
  // the module's own.
  options.executableStrings = true;
  options.executableStringsFirst = 22000;
  options.executableStringsLast = 26999;
  std::string cpp = rc::EmitCpp(all, options);
  EXPECT_NE(cpp.find("const int TestAnchor = 0;"), std::string::npos);
  EXPECT_NE(cpp.find("{MAKEINTRESOURCEW(6), MAKEINTRESOURCEW(1377), 0x409, kData"),
            std::string::npos);
  EXPECT_NE(cpp.find("{u\"PNG\", u\"G\", 0x409, kData"), std::string::npos);
  // Names are upper-cased in ASCII only; other units are written by value.
  EXPECT_NE(cpp.find("{u\"PNG\", u\"GR\\x00FC\" u\"N\", 0x409, kData"), std::string::npos);
  EXPECT_NE(cpp.find("kExecutableItems[] = {\n    {MAKEINTRESOURCEW(6), MAKEINTRESOURCEW(1377)"),
            std::string::npos);
}

}  // namespace
