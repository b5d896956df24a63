// Spreadsheet cells, the CSV separator and the CSV file's bytes.
#include "tableview/table_text.h"

#include <algorithm>

#include "foundation/locale_info.h"
#include "platform/base/utf.h"

namespace TableText {

// Builds spreadsheet text one cell at a time, picks the separator for a locale and turns the
// finished text into file bytes.
void AppendCell(std::u16string& out, std::u16string_view cell, std::u16string_view separator) {
  const bool quoted = (!separator.empty() && cell.find(separator) != std::u16string_view::npos) ||
                      cell.find_first_of(u"\"\r\n") != std::u16string_view::npos;
  if (!quoted) {
    out.append(cell);
    return;
  }
  out.push_back(u'"');
  for (char16_t c : cell) {
    if (c == u'"') out.push_back(u'"');
    out.push_back(c);
  }
  out.push_back(u'"');
}

std::u16string CsvSeparator(const Qor::LocaleInfo& locale) {
  std::u16string separator = locale.ListSeparator();
  if (separator.empty()) separator = u",";
  // A list separator other than a comma is kept whatever the decimal separator is.
  if (separator == u"," && std::u16string_view(locale.DecimalSeparator()) == u",")
    separator = u";";
  return separator;
}

std::string CsvBytes(std::u16string_view text) {
  const bool narrow = std::all_of(text.begin(), text.end(), [](char16_t c) { return c <= 0xFF; });
  // Each character up to U+00FF fits one byte, so the conversion loses nothing; a single higher
  // character moves the whole text to UTF-8.
  if (narrow) return std::string(text.begin(), text.end());
  std::string bytes = "\xEF\xBB\xBF";
  EncodeUtf8(text, bytes);
  return bytes;
}

}  // namespace TableText
