// wide_facets.cpp — the char16_t classification and number punctuation facets.
//
// std::ctype<char16_t> and std::numpunct<char16_t> are declared by the standard library without
// definitions; the definitions below complete them, and std::num_put / std::num_get, which are
// generic templates, then work for char16_t unchanged.
#include "foundation/wide_facets.h"

#include <mutex>
#include <string>

namespace Qor {

// The no-break spaces 0xA0 and 0x202F count as white space too. The zero-width space 0x200B lies
// just past the 0x2000 to 0x200A range and does not.
bool IsSpace16(char16_t c) {
  return c == u' ' || (c >= u'\t' && c <= u'\r') || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

namespace {
// 0xD7 is the multiplication sign, which sits among the capital letters but has no case; 0xF7, the
// division sign, is its counterpart below.
bool IsLatinUpper(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7);
}
bool IsLatinLower(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= 0xDF && c <= 0xFF && c != 0xF7);
}
}  // namespace

char16_t ToLower16(char16_t c) { return IsLatinUpper(c) ? static_cast<char16_t>(c + 0x20) : c; }

// Two lower-case letters have no capital 0x20 below them: 0xDF would become 0xBF, an inverted
// question mark, and 0xFF would become 0xDF. Both come back unchanged, while 0xE9 gives 0xC9.
char16_t ToUpper16(char16_t c) {
  return IsLatinLower(c) && c != 0xDF && c != 0xFF ? static_cast<char16_t>(c - 0x20) : c;
}

namespace {

// Builds the full mask of one unit for the do_is and do_scan members below, so a change here also
// moves what streams treat as a blank.
std::ctype_base::mask Classify(char16_t c) {
  using M = std::ctype_base;
  if (c < 0x80) {
    static const std::ctype<char>::mask* table = std::ctype<char>::classic_table();
    return table[c];
  }
  M::mask m = 0;
  if (IsSpace16(c)) m |= M::space;
  // 0x80 to 0x9F end here, so 0x85 carries both space and cntrl, and none of these units gets
  // print.
  if (c < 0xA0) return m | M::cntrl;
  if (IsLatinUpper(c)) m |= M::upper | M::alpha;
  if (IsLatinLower(c)) m |= M::lower | M::alpha;
  if (c >= 0x100) m |= M::alpha;
  if (!(m & M::space)) m |= M::print | M::graph;
  // Has to follow the print and graph step: where the library's graph mask contains the alpha bit,
  // that step has just set it, and signs such as 0xA3 would pass as letters.
  if (c >= 0xA1 && c <= 0xBF) m = (m & ~M::alpha) | M::punct;
  return m;
}

}  // namespace
}  // namespace Qor

namespace std {

// These member specializations must stay ahead of WithWideFacets, which creates the facet: C++
// wants a specialization declared before the first use that would instantiate the template.
template <>
ctype<char16_t>::~ctype() {}

template <>
bool ctype<char16_t>::do_is(mask m, char16_t c) const {
  return (Qor::Classify(c) & m) != 0;
}

template <>
const char16_t* ctype<char16_t>::do_is(const char16_t* lo, const char16_t* hi, mask* vec) const {
  for (; lo < hi; ++lo, ++vec) *vec = Qor::Classify(*lo);
  return hi;
}

template <>
const char16_t* ctype<char16_t>::do_scan_is(mask m, const char16_t* lo, const char16_t* hi) const {
  while (lo < hi && !(Qor::Classify(*lo) & m)) ++lo;
  return lo;
}

template <>
const char16_t* ctype<char16_t>::do_scan_not(mask m, const char16_t* lo, const char16_t* hi) const {
  while (lo < hi && (Qor::Classify(*lo) & m)) ++lo;
  return lo;
}

template <>
char16_t ctype<char16_t>::do_toupper(char16_t c) const {
  return Qor::ToUpper16(c);
}

template <>
const char16_t* ctype<char16_t>::do_toupper(char16_t* lo, const char16_t* hi) const {
  for (; lo < hi; ++lo) *lo = Qor::ToUpper16(*lo);
  return hi;
}

template <>
char16_t ctype<char16_t>::do_tolower(char16_t c) const {
  return Qor::ToLower16(c);
}

template <>
const char16_t* ctype<char16_t>::do_tolower(char16_t* lo, const char16_t* hi) const {
  for (; lo < hi; ++lo) *lo = Qor::ToLower16(*lo);
  return hi;
}

template <>
char16_t ctype<char16_t>::do_widen(char c) const {
  // Going through unsigned char keeps bytes from 0x80 up in Latin-1: where char is signed, 0xE9
  // would otherwise extend to 0xFFE9 instead of 0x00E9.
  return static_cast<unsigned char>(c);
}

template <>
const char* ctype<char16_t>::do_widen(const char* lo, const char* hi, char16_t* dest) const {
  for (; lo < hi; ++lo, ++dest) *dest = static_cast<unsigned char>(*lo);
  return hi;
}

template <>
char ctype<char16_t>::do_narrow(char16_t c, char dfault) const {
  // Only ASCII is narrowed, so widening the byte 0xE9 and narrowing it again gives dfault.
  return c < 0x80 ? static_cast<char>(c) : dfault;
}

template <>
const char16_t* ctype<char16_t>::do_narrow(const char16_t* lo, const char16_t* hi, char dfault,
                                           char* to) const {
  for (; lo < hi; ++lo, ++to) *to = *lo < 0x80 ? static_cast<char>(*lo) : dfault;
  return hi;
}

template <>
void numpunct<char16_t>::_M_initialize_numpunct(__c_locale) {
  // Fills a cache the constructor was handed, or allocates one; the destructor below deletes it in
  // either case.
  if (!_M_data) _M_data = new __numpunct_cache<char16_t>;
  _M_data->_M_grouping = "";
  _M_data->_M_grouping_size = 0;
  _M_data->_M_use_grouping = false;
  _M_data->_M_decimal_point = u'.';
  _M_data->_M_thousands_sep = u',';
  for (size_t i = 0; i < __num_base::_S_oend; ++i)
    _M_data->_M_atoms_out[i] = static_cast<char16_t>(__num_base::_S_atoms_out[i]);
  for (size_t i = 0; i < __num_base::_S_iend; ++i)
    _M_data->_M_atoms_in[i] = static_cast<char16_t>(__num_base::_S_atoms_in[i]);
  _M_data->_M_truename = u"true";
  _M_data->_M_truename_size = 4;
  _M_data->_M_falsename = u"false";
  _M_data->_M_falsename_size = 5;
}

template <>
numpunct<char16_t>::~numpunct() {
  delete _M_data;
}

}  // namespace std

namespace Qor {
namespace {

// Number punctuation for char16_t: a stored decimal point and thousands separator, no grouping.
class WideNumPunct : public std::numpunct<char16_t> {
 public:
  WideNumPunct(char16_t decimal, char16_t thousands) : decimal_(decimal), thousands_(thousands) {}

 protected:
  char16_t do_decimal_point() const override { return decimal_; }
  char16_t do_thousands_sep() const override { return thousands_; }
  std::string do_grouping() const override { return std::string(); }
  std::u16string do_truename() const override { return u"true"; }
  std::u16string do_falsename() const override { return u"false"; }

 private:
  char16_t decimal_;
  char16_t thousands_;
};

}  // namespace

// Each facet is created with a reference count of 0, so the locales own it and the last one
// holding it deletes it. WideNumPunct inherits the id of std::numpunct<char16_t> and therefore
// takes that slot, where the number facets look for their punctuation.
std::locale WithWideFacets(const std::locale& base, char16_t decimalPoint, char16_t thousandsSep) {
  std::locale l(base, new std::ctype<char16_t>);
  l = std::locale(l, new WideNumPunct(decimalPoint, thousandsSep));
  l = std::locale(l, new std::num_put<char16_t>);
  l = std::locale(l, new std::num_get<char16_t>);
  return l;
}

const std::locale& ClassicLocale() {
  static const std::locale classic = WithWideFacets(std::locale::classic());
  return classic;
}

std::locale StreamLocale() {
  std::locale global;
  if (std::has_facet<std::num_put<char16_t>>(global)) return global;
  static std::mutex guard;
  std::lock_guard<std::mutex> lock(guard);
  // Read again under the lock, since another thread may have installed the facets after the first
  // test.
  global = std::locale();
  if (!std::has_facet<std::num_put<char16_t>>(global)) {
    // Keep the global locale's own punctuation for char16_t as well.
    const auto& np = std::use_facet<std::numpunct<wchar_t>>(global);
    // If the global locale's decimal point is a comma, char16_t streams then write 1.5 as 1,5 too.
    global = WithWideFacets(global, static_cast<char16_t>(np.decimal_point()),
                            static_cast<char16_t>(np.thousands_sep()));
    std::locale::global(global);  // the combined locale has no name: the C locale is untouched
  }
  return global;
}

}  // namespace Qor
