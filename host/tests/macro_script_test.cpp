// The host's macro language: the reader (values, statements, errors with line and column) and the
// recorder's value texts, each checked against hand-written texts.
#include "host/macro/macro_script.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "host/macro/macro_recorder.h"
#include "platform/base/utf.h"

namespace {

using Kiv::MacroStatement;
using Kiv::MacroValue;

MacroValue OnlyArgument(const std::string& text) {
  const auto statements = Kiv::ParseMacro("Doc.X(" + text + ")");
  EXPECT_EQ(statements.size(), 1u);
  EXPECT_EQ(statements.at(0).values.size(), 1u);
  return statements.at(0).values.at(0);
}

TEST(MacroScript, NumbersAreIntegersWithinInt32ElseDoubles) {
  struct Case {
    const char* text;
    MacroValue::Kind kind;
    double value;
  };
  const Case cases[] = {
      {"2", MacroValue::Kind::kInteger, 2},
      {"-1", MacroValue::Kind::kInteger, -1},
      {"2147483647", MacroValue::Kind::kInteger, 2147483647},
      {"-2147483648", MacroValue::Kind::kInteger, -2147483648.0},
      {"2147483648", MacroValue::Kind::kDouble, 2147483648.0},
      {"2.5", MacroValue::Kind::kDouble, 2.5},
      {"1.001e+06", MacroValue::Kind::kDouble, 1001000},
      {"1e-05", MacroValue::Kind::kDouble, 1e-5},
      {"-0.5", MacroValue::Kind::kDouble, -0.5},
      {"1e-400", MacroValue::Kind::kDouble, 0},
      {"inf", MacroValue::Kind::kDouble, INFINITY},
      {"-INF", MacroValue::Kind::kDouble, -INFINITY},
  };
  for (const Case& c : cases) {
    const MacroValue v = OnlyArgument(c.text);
    EXPECT_EQ(v.kind, c.kind) << c.text;
    EXPECT_EQ(v.kind == MacroValue::Kind::kInteger ? v.integer : v.number, c.value) << c.text;
  }
  for (const char* nan : {"nan", "NaN", "-nan"}) EXPECT_TRUE(std::isnan(OnlyArgument(nan).number));
  const MacroValue negativeZero = OnlyArgument("-0");
  EXPECT_EQ(negativeZero.kind, MacroValue::Kind::kDouble);
  EXPECT_TRUE(std::signbit(negativeZero.number));
}

TEST(MacroScript, StringsBooleansVariablesAndArrays) {
  EXPECT_EQ(OnlyArgument(R"("a \"q\" \\ \n\r\t \u0001\uD800 é 😀")").text,
            u"a \"q\" \\ \n\r\t \u0001\xD800 é 😀");
  EXPECT_TRUE(OnlyArgument("TRUE").boolean);
  EXPECT_FALSE(OnlyArgument("False").boolean);
  EXPECT_EQ(OnlyArgument("slope_2").kind, MacroValue::Kind::kVariable);

  const auto s = Kiv::ParseMacro(
      "\xEF\xBB\xBF' Begin X\r\n\r\n  points = Array(1, 2.5, \"a,b\", v) ' the points\r\n"
      "Doc.X(points, \"'not a comment'\")\n' End X\n\n");
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].kind, MacroStatement::Kind::kAssignment);
  EXPECT_EQ(s[0].line, 3);
  EXPECT_EQ(s[0].name, u"points");
  ASSERT_EQ(s[0].values.at(0).kind, MacroValue::Kind::kArray);
  ASSERT_EQ(s[0].values[0].elements.size(), 4u);
  EXPECT_EQ(s[0].values[0].elements[2].text, u"a,b");
  EXPECT_EQ(s[1].kind, MacroStatement::Kind::kCall);
  EXPECT_EQ(s[1].line, 4);
  EXPECT_EQ(s[1].target, u"Doc");
  EXPECT_EQ(s[1].values.at(1).text, u"'not a comment'");
  EXPECT_TRUE(Kiv::ParseMacro("Doc.X()").at(0).values.empty());
}

constexpr char kMacroLoneCr[] = "a carriage return that ends no line (lines end with LF or CR LF)";

TEST(MacroScript, LinesEndWithLineFeedsOrCarriageReturnLineFeeds) {
  const auto statements = Kiv::ParseMacro("Doc.X()\r\n' c\r\nDoc.Y(\"a\\rb\")\nDoc.Z()");
  ASSERT_EQ(statements.size(), 3u);
  EXPECT_EQ(statements[1].line, 3);
  EXPECT_EQ(statements[1].values.at(0).text, u"a\rb");
  EXPECT_EQ(statements[2].line, 4);
  // The line-end refusal is a syntax error of its own kind: a usage error of the run.
  EXPECT_THROW(Kiv::ParseMacro("Doc.X()\rDoc.Y()"), Kiv::MacroLineEndError);
}

TEST(MacroScript, ErrorsNameTheLineAndColumn) {
  struct Case {
    const char* text;
    int line;
    int column;
    const char* what;
  };
  const Case cases[] = {
      {"Doc.X(1", 1, 8, "expected \")\""},
      {"\nDoc.X(1 2)", 2, 9, "expected \",\" or \")\" (found \"2\")"},
      {"Doc.X(\"abc)", 1, 12, "the string has no closing quote"},
      {"Doc.X(\"\\q\")", 1, 8, "unknown escape in a string"},
      {"Doc.X(\"\\u12G4\")", 1, 8, "\\u needs four hexadecimal digits"},
      {"Doc.X(1e400)", 1, 7, "the number is beyond the range of a double"},
      {"Doc.X(1.2.3)", 1, 10, "unexpected character in a number"},
      {"Doc.X(Array(1))", 1, 7, "an array is written as a variable of its own (name = Array(…))"},
      {"a = Array(1, Array(2))", 1, 14,
       "an array is written as a variable of its own (name = Array(…))"},
      {"Doc X", 1, 5, "expected \"=\" or \".\" (found \"X\")"},
      {"Doc.X() y", 1, 9, "unexpected text after the statement (found \"y\")"},
      {"Doc.", 1, 5, "expected a command name"},
      {"1 = 2", 1, 1, "expected a statement (found \"1\")"},
      {"é = 1", 1, 1, "expected a statement (found U+00E9)"},
      // An invisible character where a name ends: shown by its code point.
      {"Doc.Foo\u200B()", 1, 8, "expected \"(\" (found U+200B)"},
      {"Doc.X(é)", 1, 7, "expected a value (found U+00E9)"},
      {"Doc.X(\"\xC3\x28\")", 1, 8, "the line is not valid UTF-8"},
      // A carriage return ends a line only before its line feed: anywhere else (after a
      // comment, inside a string, at the end of the text) it is refused where it stands.
      {"' note\rDoc.X()\n", 1, 7, kMacroLoneCr},
      {"Doc.X()\r\nDoc.Y(\"a\rb\")\r\n", 2, 9, kMacroLoneCr},
      {"Doc.X()\r", 1, 8, kMacroLoneCr},
      {"Doc.X()\r\r\n", 1, 8, kMacroLoneCr},
  };
  for (const Case& c : cases) {
    try {
      Kiv::ParseMacro(c.text);
      ADD_FAILURE() << c.text << " parsed";
    } catch (const Kiv::MacroSyntaxError& e) {
      EXPECT_EQ(e.Line(), c.line) << c.text;
      EXPECT_EQ(e.Column(), c.column) << c.text;
      EXPECT_STREQ(e.what(), c.what) << c.text;
    }
  }
}

TEST(MacroRecorder, ValueTextsByTypeCode) {
  EXPECT_EQ(Kiv::MacroValueText(u"2.5", 0), u"2.5");
  EXPECT_EQ(Kiv::MacroValueText(u"slope", 1), u"slope");
  EXPECT_EQ(Kiv::MacroValueText(u"points", 3), u"points");
  EXPECT_EQ(Kiv::MacroValueText(u"1", 5), u"True");
  EXPECT_EQ(Kiv::MacroValueText(u"-1", 5), u"True");
  EXPECT_EQ(Kiv::MacroValueText(u"0", 5), u"False");
  EXPECT_EQ(Kiv::MacroValueText(u"a\"b\\c\nd\re\tf\x01g\x7F", 2),
            u"\"a\\\"b\\\\c\\nd\\re\\tf\\u0001g\\u007F\"");
  // A pair stays as it is; a lone surrogate of either kind is escaped.
  EXPECT_EQ(Kiv::MacroValueText(u"\U0001F600", 2), u"\"\U0001F600\"");
  EXPECT_EQ(Kiv::MacroValueText(std::u16string(u"x\xD83Dy\xDE00", 4), 2), u"\"x\\uD83Dy\\uDE00\"");
}

TEST(MacroRecorder, EveryStringLiteralReadsBackToItsText) {
  std::u16string all;
  for (char32_t c = 0; c < 0x80; ++c) all += static_cast<char16_t>(c);
  all += u"\xD800\xDBFF\xDC00\xDFFF\U0001F600é";
  const std::u16string literal = Kiv::MacroStringLiteral(all);
  EXPECT_EQ(OnlyArgument(Utf16ToUtf8(literal)).text, all);
}

}  // namespace
