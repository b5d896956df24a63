// wide_facets.h — locale facets that let standard streams of char16_t (the module's wide text)
// format and read numbers.
//
// The standard library provides number formatting facets only for char and wchar_t; a stream of
// char16_t without them fails on every number. WithWideFacets returns a copy of a locale that adds
// the classification (ctype), number punctuation (decimal point and thousands separator, never any
// digit grouping) and the number formatting and reading facets for char16_t. Classification of
// char16_t follows ASCII and Latin-1; other units count as printable.
//
// The module's own streams (Qor::OStringStream, the format streams, Qor::basic_istrstream) imbue
// StreamLocale() when they are built; streams that must not depend on the user's settings imbue
// ClassicLocale().
#pragma once
#include <locale>

namespace Qor {

// `base` plus the char16_t facets, with the given decimal point and thousands separator.
std::locale WithWideFacets(const std::locale& base, char16_t decimalPoint = u'.',
                           char16_t thousandsSep = u',');
// The classic ("C") locale with the char16_t facets: "." decimal point, no grouping.
const std::locale& ClassicLocale();
// The process's global stream locale; the char16_t facets are added to it (once) when missing, so
// that every new standard stream of char16_t can write numbers.
std::locale StreamLocale();

// Classification helpers for one UTF-16 unit (ASCII and Latin-1 rules).
bool IsSpace16(char16_t c);
char16_t ToLower16(char16_t c);
char16_t ToUpper16(char16_t c);

}  // namespace Qor
