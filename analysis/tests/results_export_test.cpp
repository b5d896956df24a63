// The results model's texts for the host's exports: the table number format.
#include "analysis/results_export.h"

#include <gtest/gtest.h>

#include "analysis/tests/results_fixture.h"
#include "hostclient/results_interfaces.h"
#include "platform/base/utf.h"
#include "platform/com/bstr.h"

#include <charconv>
#include <cmath>
#include <iomanip>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using Cardyx::FormatTableNumber;

TEST(FormatTableNumber, NineSignificantDigitsAtMostAndEmptyForNoValue) {
  const std::vector<std::pair<double, std::string>> cases = {
      {56.27609531234, "56.2760953"},  // rounded to 9 significant digits
      {0.1, "0.1"},                    // no padding
      {-2.5, "-2.5"},
      {0.0, "0"},
      {-0.0, "0"},  // a negative zero (a sample written "-0") is a zero
      {1e-05, "1e-05"},
      {123456789012.0, "1.23456789e+11"},
      {570.0, "570"},
      {std::nan(""), ""},
      {INFINITY, ""},
      {-INFINITY, ""},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(FormatTableNumber(value), text) << value;
}

// The numbers without an exponent are written digit by digit; the text is printf's "%.9g" (the
// library's to_chars with 9 digits) at the edges of that range, where rounding carries into a
// new digit, at and around exact decimal ties, and over a million values of every size.
TEST(FormatTableNumber, TheTextOfNineSignificantDigitsForEveryValue) {
  const std::vector<std::pair<double, std::string>> cases = {
      {999999999.4, "999999999"},
      {999999999.6, "1e+09"},  // rounds up past the range: written with an exponent
      {99999.99996, "100000"},
      {9.9999999949, "9.99999999"},
      {9.999999996, "10"},
      {0.000099999999949, "9.99999999e-05"},
      {0.000099999999996, "0.0001"},
      {0.0001, "0.0001"},
      {0.00012345678949, "0.000123456789"},
      {-0.5, "-0.5"},
      {100000000.0, "100000000"},
      {-123456789.0, "-123456789"},
      {1234.5678949, "1234.56789"},
      {1234.56789500001, "1234.5679"},  // above the tie: up
      {1e-5, "1e-05"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(FormatTableNumber(value), text) << value;

  const auto expected = [](double value) {
    char buffer[40];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 9);
    return std::string(buffer, result.ptr);
  };
  std::mt19937_64 random(20261216);
  std::uniform_real_distribution<double> decade(-6.0, 10.0);
  int mismatches = 0;
  const auto check = [&](double value) {
    if (FormatTableNumber(value) != expected(value) && ++mismatches <= 5) {
      ADD_FAILURE() << std::setprecision(17) << value << ": " << FormatTableNumber(value)
                    << " instead of " << expected(value);
    }
  };
  for (int i = 0; i < 1'000'000; ++i) {
    const double value = std::pow(10.0, decade(random));
    check(random() & 1 ? value : -value);
  }
  // Ten significant digits ending in 5 (a tie at the ninth, as near as a double comes to it),
  // and the doubles on either side of each.
  for (int i = 0; i < 100'000; ++i) {
    const auto mantissa = (1'000'000'000ull + random() % 9'000'000'000ull) / 10 * 10 + 5;
    const int exponent = static_cast<int>(random() % 15) - 15;
    double value = std::stod(std::to_string(mantissa) + "e" + std::to_string(exponent));
    for (int k = 0; k < 3; ++k) value = std::nextafter(value, 0.0);
    for (int k = 0; k < 7; ++k, value = std::nextafter(value, INFINITY)) check(value);
  }
  // Short decimals: few digits, trailing zeros to strip.
  for (int i = 0; i < 100'000; ++i) {
    const int exponent = static_cast<int>(random() % 16) - 10;
    check(std::stod(std::to_string(random() % 1'000'000) + "e" + std::to_string(exponent)));
  }
  EXPECT_EQ(mismatches, 0);
}

// The text is decoded in pieces of 64 Ki bytes; a character cut by a seam, and invalid bytes on
// either side of it, come out as decoding the whole at once gives them.
TEST(Utf8ToBstr, CharactersAcrossThePiecesSeamsDecodeAsTheWhole) {
  constexpr std::size_t kSeam = std::size_t{1} << 16;
  struct Case {
    std::string bytes;      // placed to start one byte before the seam
    std::u16string units;   // what they decode to
  };
  const std::vector<Case> cases = {
      {"\xC3\xA9", u"\u00E9"},
      {"\xE2\x82\xAC", u"\u20AC"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
      {"\xE2\x82x", u"\uFFFD\uFFFDx"},  // a cut-short sequence: each byte replaced
      {"\x80\x80", u"\uFFFD\uFFFD"},    // continuation bytes where a character should start
  };
  for (std::size_t seam : {kSeam, 2 * kSeam}) {
    for (const Case& c : cases) {
      std::string text(seam - 1, 'a');
      std::u16string expected(seam - 1, u'a');
      text += c.bytes;
      expected += c.units;
      text += std::string(kSeam + 5, 'b');
      expected += std::u16string(kSeam + 5, u'b');
      BSTR bstr = Cardyx::Utf8ToBstr(text);
      ASSERT_NE(bstr, nullptr);
      const std::u16string got(bstr, SysStringLen(bstr));
      SysFreeString(bstr);
      EXPECT_EQ(got.size(), expected.size()) << "seam " << seam << ", bytes " << c.bytes.size();
      EXPECT_TRUE(got == expected) << "seam " << seam << ", bytes " << c.bytes.size();
    }
  }
  BSTR empty = Cardyx::Utf8ToBstr("");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(SysStringLen(empty), 0u);
  SysFreeString(empty);
}

// The loop table as the interface gives it is written straight into the BSTR in pieces of whole
// lines; over a table of several pieces and two records it is the text the table has as a whole,
// with its lines, numbering and point counts as the loops give them, the same whether its
// numbers are formatted on one thread or on several.
TEST(LoopTableExport, ATableOfManyPiecesIsTheWholeTableWithItsCounts) {
  results_test::ResultsFixture f;
  std::vector<results_test::LoopSpec> first, second;
  for (int i = 0; i < 1900; ++i) {
    first.push_back(
        {150 + (i % 37) * 0.37, 5 + (i % 5) * 0.1, 100 + (i % 11) * 0.73, 80 + (i % 13) * 1.1});
  }
  for (int i = 0; i < 700; ++i) {
    second.push_back(
        {140 + (i % 29) * 0.41, 4 + (i % 7) * 0.2, 95 + (i % 17) * 0.53, 70 + (i % 19) * 1.3});
  }
  f.AddRecord(0, first);
  f.AddRecord(1, second);
  f.Analyse();

  f.data.AddRef();  // the fixture owns the model: the export's reference never frees it
  ICardyxResultsExport* results = nullptr;
  ASSERT_EQ(f.data.QueryInterface(IID_ICardyxResultsExport, reinterpret_cast<void**>(&results)),
            S_OK);
  BSTR text = nullptr;
  LONG loops = 0;
  ASSERT_EQ(results->GetLoopTable(&text, &loops), S_OK);
  ASSERT_NE(text, nullptr);
  const std::u16string table(text, SysStringLen(text));
  SysFreeString(text);
  EXPECT_EQ(loops, 2600);

  Cardyx::RelationPointCounts counts;
  std::int32_t n = 0;
  const std::string whole = Cardyx::BuildLoopTable(f.data, counts, n, 1);
  ASSERT_GT(whole.size(), 2u << 16);  // three pieces at least
  EXPECT_TRUE(table == Utf8ToUtf16(whole));
  for (const unsigned threads : {2u, 3u}) {
    Cardyx::RelationPointCounts shared;
    std::int32_t m = 0;
    EXPECT_TRUE(Cardyx::BuildLoopTable(f.data, shared, m, threads) == whole) << threads;
    EXPECT_EQ(m, 2600);
    EXPECT_EQ(shared.endSystolic, counts.endSystolic);
  }

  // One header line and a line per loop; Record and Loop restart per record, First sample 100
  // apart from tick 0.
  std::istringstream lines(Utf16ToUtf8(table));
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line.rfind("Record\tLoop\tFirst sample (from 0)\tStatus (0 included, 1 excluded)\t", 0),
            0u);
  int row = 0;
  while (std::getline(lines, line)) {
    const int record = row < 1900 ? 1 : 2, loop = row < 1900 ? row + 1 : row - 1899;
    const std::string start = std::to_string(record) + "\t" + std::to_string(loop) + "\t" +
                              std::to_string((loop - 1) * 100) + "\t0\t";
    ASSERT_EQ(line.rfind(start, 0), 0u) << "line " << row + 2 << ": " << line.substr(0, 30);
    ++row;
  }
  EXPECT_EQ(row, 2600);

  // Every loop has finite corners: all of them enter the relations.
  BSTR relations = nullptr;
  ASSERT_EQ(results->GetRelations(&relations), S_OK);
  const std::string r = Utf16ToUtf8(std::u16string_view(relations, SysStringLen(relations)));
  SysFreeString(relations);
  EXPECT_NE(r.find("ESPVR linear: Pes = slope*Ves + intercept; slope="), std::string::npos) << r;
  EXPECT_NE(r.find(" n=2600\n"), std::string::npos) << r;
  results->Release();
}

// A sink that keeps the pieces it is handed, failing from its `failAt`-th piece on when asked.
class PieceSink final : public ICardyxTextSink {
 public:
  HRESULT Write(const char* bytes, ULONG count) override {
    if (pieces.size() == failAt) return E_ABORT;
    pieces.emplace_back(bytes, count);
    return S_OK;
  }
  std::vector<std::string> pieces;
  std::size_t failAt = static_cast<std::size_t>(-1);
};

// The table read first and written later: its UTF-8 is the text GetLoopTable gives, handed over
// in pieces of whole lines on one thread as on several, as often as asked; the relations' point
// counts come with the reading; the sink's failure stops the writing with its own code.
TEST(LoopTableExport, ATableReadFirstIsWrittenAsUtf8InWholeLines) {
  results_test::ResultsFixture f;
  std::vector<results_test::LoopSpec> loops;
  for (int i = 0; i < 2500; ++i)
    loops.push_back(
        {150 + (i % 37) * 0.37, 5 + (i % 5) * 0.1, 100 + (i % 11) * 0.73, 80 + (i % 13) * 1.1});
  f.AddRecord(0, loops);
  f.Analyse();
  f.data.AddRef();  // the fixture owns the model: the export's reference never frees it
  ICardyxResultsExport* results = nullptr;
  ASSERT_EQ(f.data.QueryInterface(IID_ICardyxResultsExport, reinterpret_cast<void**>(&results)),
            S_OK);
  BSTR text = nullptr;
  LONG rows = 0;
  ASSERT_EQ(results->GetLoopTable(&text, &rows), S_OK);
  const std::string whole = Utf16ToUtf8(std::u16string_view(text, SysStringLen(text)));
  SysFreeString(text);

  ICardyxLoopTableText* table = nullptr;
  LONG read = 0;
  ASSERT_EQ(results->ReadLoopTable(&table, &read), S_OK);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(read, 2500);
  BSTR relations = nullptr;
  ASSERT_EQ(results->GetRelations(&relations), S_OK);
  EXPECT_NE(std::u16string_view(relations, SysStringLen(relations)).find(u" n=2500\n"),
            std::u16string_view::npos);
  SysFreeString(relations);
  for (const LONG threads : {1, 3, 0, 1}) {
    PieceSink sink;
    ASSERT_EQ(table->WriteUtf8(&sink, threads), S_OK) << threads;
    std::string joined;
    for (const std::string& piece : sink.pieces) {
      ASSERT_FALSE(piece.empty());
      EXPECT_EQ(piece.back(), '\n') << "a piece of whole lines, " << threads << " threads";
      joined += piece;
    }
    EXPECT_GE(sink.pieces.size(), 3u);  // the header and a piece per run of rows
    EXPECT_TRUE(joined == whole) << threads << " threads";
  }
  for (const LONG threads : {1, 3}) {
    PieceSink failing;
    failing.failAt = 2;
    EXPECT_EQ(table->WriteUtf8(&failing, threads), E_ABORT) << threads;
    EXPECT_EQ(failing.pieces.size(), 2u) << threads;
  }
  EXPECT_EQ(table->WriteUtf8(nullptr, 1), E_POINTER);
  table->Release();
  results->Release();
}

}  // namespace
