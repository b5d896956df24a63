// prefix_letters.h — the prefix letters a unit may be written with, and the letter each is held
// as. One table for every reader of a unit text: the settings' unit values, a recording's header
// units and the host's unit codes. Header-only, so that the stand-in host shares it without
// linking the module's library.
//
// Written letters: a f p n u U+00B5 U+03BC m k M G. Micro has three written forms: the ASCII "u",
// the micro sign U+00B5 and the Greek small letter mu U+03BC (what many keyboards and fonts give
// for it); all three are held as the micro sign.
#pragma once
#include <cstdint>

struct WrittenPrefixLetter {
  char16_t written;  // as it may appear in a unit text
  char16_t held;     // the letter kept for it
  std::int32_t exponent;
  std::int32_t hostCode;  // the host's prefix code (1 is "no prefix")
};

inline constexpr WrittenPrefixLetter kWrittenPrefixLetters[] = {
    {u'a', u'a', -18, 2},           {u'f', u'f', -15, 3},
    {u'p', u'p', -12, 4},           {u'n', u'n', -9, 5},
    {u'u', u'\u00B5', -6, 6},       {u'\u00B5', u'\u00B5', -6, 6},
    {u'\u03BC', u'\u00B5', -6, 6},  {u'm', u'm', -3, 7},
    {u'k', u'k', 3, 9},             {u'M', u'M', 6, 10},
    {u'G', u'G', 9, 11}};

// The row of a written prefix letter; null for a character that is no prefix letter.
constexpr const WrittenPrefixLetter* FindWrittenPrefixLetter(char16_t letter) {
  for (const WrittenPrefixLetter& r : kWrittenPrefixLetters)
    if (r.written == letter) return &r;
  return nullptr;
}

// The letter a written prefix letter is held as (U+00B5 for "u", U+00B5 and U+03BC); 0 for a
// character that is no prefix letter.
constexpr char16_t HeldPrefixLetter(char16_t letter) {
  const WrittenPrefixLetter* r = FindWrittenPrefixLetter(letter);
  return r ? r->held : char16_t{0};
}
