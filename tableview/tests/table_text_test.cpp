// Spreadsheet cells, the CSV separator of a locale, the CSV bytes, and a table of awkward cells
// read back by an RFC 4180 reader from the clipboard text and both kinds of CSV file.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "foundation/locale_info.h"
#include "platform/base/utf.h"
#include "platform/win/kernel/locale_record.h"
#include "platform/win/user/clipboard.h"
#include "tableview/table_text.h"
#include "tableview/tests/export_test_support.h"
#include "testsuite/imagecheck/golden.h"

namespace tableview_test {
namespace {

// Inputs and expected result of one quoting case. `written` is what the cell alone adds to the
// output, without any separator.
struct QuoteCase {
  const char* name;
  std::u16string cell, separator, written;
};

class QuoteTest : public ::testing::TestWithParam<QuoteCase> {};

TEST_P(QuoteTest, QuotesOnlyCellsThatWouldSplit) {
  // Starting from "<" rather than an empty string shows that AppendCell adds to what is already
  // there; a call that cleared or replaced the string would fail each case.
  std::u16string out = u"<";
  TableText::AppendCell(out, GetParam().cell, GetParam().separator);
  EXPECT_EQ(out, u"<" + GetParam().written);
}

// The separator decides, not the comma itself: 1,5 is quoted under "," and stays bare under ";".
// Line breaks are quoted whatever the separator, since a reader would end the row there. A quote
// inside a cell is doubled and the cell wrapped, so say "hi" grows from 8 to 12 characters.
INSTANTIATE_TEST_SUITE_P(
    Cells, QuoteTest,
    ::testing::Values(QuoteCase{"PlainCell", u"12.5", u",", u"12.5"},
                      QuoteCase{"EmptyCell", u"", u",", u""},
                      QuoteCase{"CommaDecimalUnderComma", u"1,5", u",", u"\"1,5\""},
                      QuoteCase{"CommaDecimalUnderSemicolon", u"1,5", u";", u"1,5"},
                      QuoteCase{"QuotesAreDoubled", u"say \"hi\"", u",", u"\"say \"\"hi\"\"\""},
                      QuoteCase{"TabUnderTab", u"a\tb", u"\t", u"\"a\tb\""},
                      QuoteCase{"LineBreak", u"a\r\nb", u"\t", u"\"a\r\nb\""},
                      QuoteCase{"LoneLineFeed", u"a\nb", u",", u"\"a\nb\""},
                      QuoteCase{"LeadingBlanksStay", u"   x", u",", u"   x"},
                      QuoteCase{"LongSeparator", u"a;;b", u";;", u"\"a;;b\""}),
    [](const auto& info) { return std::string(info.param.name); });

struct SeparatorCase {
  const char* name;
  std::u16string list, decimal, separator;
};

class SeparatorTest : public ::testing::TestWithParam<SeparatorCase> {};

TEST_P(SeparatorTest, FollowsTheLocale) {
  LocaleRecord record;
  record.listSeparator = GetParam().list;
  record.decimalSeparator = GetParam().decimal;
  // Keeps the thousands separator different from the decimal one, so that the record describes a
  // usable locale: a decimal comma gets a point, anything else a comma.
  record.thousandsSeparator = GetParam().decimal == u"," ? u"." : u",";
  ScopedLocaleRecord scoped(record);
  Qor::LocaleInfo locale(false);
  EXPECT_EQ(TableText::CsvSeparator(locale), GetParam().separator);
}

// A comma list separator beside a decimal comma gives way to a semicolon, because numbers such as
// 1,5 would otherwise contain the separator. An empty list separator falls back to the comma.
INSTANTIATE_TEST_SUITE_P(
    Locales, SeparatorTest,
    ::testing::Values(SeparatorCase{"UnitedStates", u",", u".", u","},
                      SeparatorCase{"Germany", u";", u",", u";"},
                      SeparatorCase{"EmptyListSeparator", u"", u".", u","},
                      SeparatorCase{"CommaDecimalWithCommaList", u",", u",", u";"}),
    [](const auto& info) { return std::string(info.param.name); });

// One character above U+00FF changes the encoding of the whole text: the micro sign is the single
// byte B5 in the second case, but C2 B5 once a Greek delta stands beside it. The last case is a
// surrogate pair, which must become one four-byte sequence.
TEST(CsvBytesTest, OneBytePerCharacterUpToU00FFElseUtf8WithMark) {
  EXPECT_EQ(TableText::CsvBytes(u""), "");
  EXPECT_EQ(TableText::CsvBytes(u"5 \u00B5L\r\n"), "5 \xB5L\r\n");
  EXPECT_EQ(TableText::CsvBytes(u"m\u00B2,\u00FF"), "m\xB2,\xFF");
  EXPECT_EQ(TableText::CsvBytes(u"\u0394,\u00B5"), "\xEF\xBB\xBF\xCE\x94,\xC2\xB5");
  EXPECT_EQ(TableText::CsvBytes(u"\U0001F600"), "\xEF\xBB\xBF\xF0\x9F\x98\x80");
}

// ---- Awkward cells, read back

std::string ReadFile(const std::string& path) {
  // Binary mode keeps CR LF pairs as they are; text mode would turn them into LF on Windows and
  // spoil the comparison of cells with line breaks.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A CSV file's text: UTF-8 after a byte-order mark, else one character per byte.
std::u16string DecodeCsv(const std::string& bytes) {
  if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) return Utf8ToUtf16(bytes.substr(3));
  std::u16string text;
  // The loop variable is unsigned because a signed char of B5 would be sign-extended to U+FFB5
  // instead of U+00B5.
  for (unsigned char c : bytes) text.push_back(c);
  return text;
}

std::string JsonString(std::u16string_view text) {
  std::string out = "\"";
  for (char c : Utf16ToUtf8(text)) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        // The cast keeps UTF-8 bytes from 0x80 up out of this branch; as signed chars they would
        // be negative and count as control characters.
        if (static_cast<unsigned char>(c) < 0x20) {
          char buffer[8];
          std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
          out += buffer;
        } else {
          out.push_back(c);
        }
    }
  }
  return out + "\"";
}

void WriteOut(const std::string& dir, const std::string& name, const std::string& bytes) {
  std::ofstream out(dir + "/" + name, std::ios::binary);
  out << bytes;
  EXPECT_TRUE(out.good()) << name;
}

class AwkwardCellsTest : public ExportTest {};

TEST_F(AwkwardCellsTest, AnRfc4180ReaderGetsEveryCellBack) {
  table.main.titles = {u"Plain", u"Title, with comma", u"\"Quoted\" title", u"Semi;colon"};
  table.main.rows = {
      {u"", u"1,5", u"say \"hi\"", u"a;b", u"plain"},
      {u"", u"line one\r\nline two", u"", u"  leading blanks", u"cr\ronly"},
      {u"", u"tab\there", u"\"", u"\"\"", u","},
      {u"", u"", u"lone\nfeed", u"5 \u00B5L; m\u00B2", u";"},
      {u"", u"trailing  ", u"x", u"", u""},
  };
  MakeTable();
  const TableView::TableExportSource source = Source(TableView::kOptionWithTitles);
  std::vector<std::vector<std::u16string>> cells{table.main.titles};
  // The first entry of a row is its label, left empty here and not exported with these options, so
  // the expected cells start at the second entry. The titles form the first expected row.
  for (const auto& row : table.main.rows) cells.emplace_back(row.begin() + 1, row.end());

  const std::string dir = ::testing::TempDir();
  struct Written {
    const char* name;
    char16_t separator;
    std::string bytes;
  };
  std::vector<Written> files;
  for (char16_t separator : {u',', u';'}) {
    const std::string path = dir + "awkward.csv";
    const std::u16string name = Utf8ToUtf16(path);
    ASSERT_EQ(TableView::ExportTableCsv(source, name.c_str(), std::u16string(1, separator)),
              S_OK);
    // Both passes write to the same path, so the bytes must be read before the next export
    // replaces them.
    files.push_back({separator == u',' ? "awkward_comma.csv" : "awkward_semicolon.csv", separator,
                     ReadFile(path)});
  }
  ASSERT_EQ(TableView::CopyTableToClipboard(source), S_OK);
  files.push_back({"awkward_clipboard.tsv", u'\t', Utf16ToUtf8(sw::clipboard::Text())});

  for (const Written& file : files) {
    SCOPED_TRACE(file.name);
    // The clipboard text was turned into UTF-8 without a byte-order mark, so DecodeCsv would take
    // its two-byte characters for two characters each.
    const std::u16string text =
        file.separator == u'\t' ? Utf8ToUtf16(file.bytes) : DecodeCsv(file.bytes);
    const auto read = ReadRfc4180(text, file.separator);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, cells);
  }
  // Every character here is at most U+00FF: one byte each, no byte-order mark.
  EXPECT_NE(files[0].bytes.find("\xB5L"), std::string::npos);

  const std::string out = imagecheck::UiOutDir();
  // Without an output folder the test ends here, with all comparisons already made; what follows
  // just saves the files and the expected cells for use outside the test.
  if (out.empty()) return;
  for (const Written& file : files) WriteOut(out, file.name, file.bytes);
  std::string json = "[\n";
  for (size_t r = 0; r < cells.size(); ++r) {
    json += "  [";
    for (size_t c = 0; c < cells[r].size(); ++c)
      json += (c ? ", " : "") + JsonString(cells[r][c]);
    json += r + 1 < cells.size() ? "],\n" : "]\n";
  }
  WriteOut(out, "awkward_cells.json", json + "]\n");
}

}  // namespace
}  // namespace tableview_test
