// fuzz_macro_script.cpp — the reader of the host's macro language (host/macro/macro_script.h),
// which `vireonix run` applies to a user's macro file.
//
// Checks beyond "no crash": a parse either gives statements in increasing line order, each call
// with a target and a command name, each assignment with exactly one value, arrays only as an
// assignment's value and holding no arrays, or throws MacroSyntaxError naming a line and column
// inside the text; nothing else escapes. Every string value read, written again as the recorder
// writes string literals, reads back to the same text.
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "host/macro/macro_recorder.h"
#include "host/macro/macro_script.h"
#include "platform/base/utf.h"

namespace {

void WriteSeeds(const FuzzSupport::SeedWriter& seeds) {
  seeds.Copy("example", "examples/analyze_and_select.macro");
  seeds.Write(
      "values",
      "\xEF\xBB\xBF' Begin Test\r\ngain = 2.5e-3\r\npoints = Array(1, -2, \"a,b\", gain, True)\r\n"
      "Doc.Test(gain, points, nan, -inf, 2147483648, \"\\u0001\\uD800\\\"\\\\\\n\\r\\t\")\r\n"
      "' End Test\r\n\r\n");
  seeds.Write("errors", "Doc.X(1\nDoc.X(\"abc\nDoc.X(1e400)\nx = Array(Array(1))\n");
  // Characters other readers end lines at, each hiding a statement behind a comment.
  seeds.Write("line-ends",
              "Doc.X() ' a\xE2\x80\xA8" "Doc.Y(99)\nDoc.X() ' b\xE2\x80\xA9" "Doc.Y()\n' c\xC2\x85" "Doc.Y()\n"
              "' d\vDoc.Y()\n' e\fDoc.Y()\n' f\x85note\n");
}

void CheckValue(const Kiv::MacroValue& v, bool arrayAllowed) {
  FUZZ_CHECK(v.column >= 1);
  if (v.kind == Kiv::MacroValue::Kind::kArray) {
    FUZZ_CHECK(arrayAllowed);
    for (const Kiv::MacroValue& e : v.elements) CheckValue(e, false);
  }
  if (v.kind == Kiv::MacroValue::Kind::kString) {
    const std::string literal = Utf16ToUtf8(Kiv::MacroStringLiteral(v.text));
    const auto again = Kiv::ParseMacro("Doc.X(" + literal + ")");
    FUZZ_CHECK(again.size() == 1 && again[0].values.size() == 1);
    FUZZ_CHECK(again[0].values[0].text == v.text);
  }
}

}  // namespace

CARDYX_FUZZ_SEEDS(WriteSeeds)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::size_t lines = 1;
  for (char c : text) lines += c == '\n' ? 1 : 0;
  try {
    const auto statements = Kiv::ParseMacro(text);
    // A macro that reads ends its lines with LF or CR LF: every carriage return before a line feed.
    for (std::size_t at = text.find('\r'); at != std::string_view::npos;
         at = text.find('\r', at + 1))
      FUZZ_CHECK(at + 1 < text.size() && text[at + 1] == '\n');
    // ... and no other character some reader ends a line at (VT, FF, U+0085, U+2028, U+2029).
    FUZZ_CHECK(text.find('\v') == std::string_view::npos);
    FUZZ_CHECK(text.find('\f') == std::string_view::npos);
    FUZZ_CHECK(text.find("\xC2\x85") == std::string_view::npos);
    FUZZ_CHECK(text.find("\xE2\x80\xA8") == std::string_view::npos);
    FUZZ_CHECK(text.find("\xE2\x80\xA9") == std::string_view::npos);
    int previous = 0;
    for (const Kiv::MacroStatement& s : statements) {
      FUZZ_CHECK(s.line > previous && static_cast<std::size_t>(s.line) <= lines);
      previous = s.line;
      FUZZ_CHECK(!s.name.empty());
      if (s.kind == Kiv::MacroStatement::Kind::kCall) {
        FUZZ_CHECK(!s.target.empty());
        for (const Kiv::MacroValue& v : s.values) CheckValue(v, false);
      } else {
        FUZZ_CHECK(s.values.size() == 1);
        CheckValue(s.values[0], true);
      }
    }
  } catch (const Kiv::MacroSyntaxError& e) {
    FUZZ_CHECK(e.Line() >= 1 && static_cast<std::size_t>(e.Line()) <= lines);
    FUZZ_CHECK(e.Column() >= 1 && static_cast<std::size_t>(e.Column()) <= size + 1);
    FUZZ_CHECK(std::string_view(e.what()).find('\n') == std::string_view::npos);
  }
  return 0;
}
