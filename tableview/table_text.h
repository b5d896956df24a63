// table_text.h — the spreadsheet text the table exports write: one cell's quoting, the CSV
// separator of a locale and the bytes of a CSV file.
//
// Quoting: a cell holding the separator, a double quote, CR or LF is enclosed in double quotes
// with each inner double quote doubled (so a spreadsheet or any RFC 4180 reader gives the cell
// back whole); every other cell is written as it is, leading blanks included.
#pragma once
#include <string>
#include <string_view>

namespace Qor {
class LocaleInfo;
}

namespace TableText {

// Appends `cell` to `out`, quoted when it must be (above).
void AppendCell(std::u16string& out, std::u16string_view cell, std::u16string_view separator);

// The CSV separator of a locale: its list separator, "," when that is empty, and ";" instead of
// a "," list separator when the decimal separator is "," (so that 1,5 stays one unquoted cell).
std::u16string CsvSeparator(const Qor::LocaleInfo& locale);

// The bytes of a CSV file holding `text`: one byte per character when every character is at most
// U+00FF (no byte-order mark), otherwise the whole text as UTF-8 after the bytes EF BB BF.
std::string CsvBytes(std::u16string_view text);

}  // namespace TableText
