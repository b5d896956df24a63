// prefixed_unit.cpp — the prefix table, prefixed units and rationals.
#include "foundation/prefixed_unit.h"

#include "foundation/prefix_letters.h"

#include <atomic>
#include <bit>
#include <cmath>

namespace {

struct PrefixRow {
  char16_t letter;
  std::int32_t exponent;
  std::int32_t code;
  double scale;   // 10^-exponent
  double factor;  // 10^exponent, the exact decimal constant (1/scale is not always exact)
};

constexpr PrefixRow kPrefixes[] = {
    {u'E', 18, 0, 1e-18, 1e18}, {u'P', 15, 0, 1e-15, 1e15},  {u'T', 12, 0, 1e-12, 1e12},
    {u'G', 9, 11, 1e-9, 1e9},   {u'M', 6, 10, 1e-6, 1e6},    {u'k', 3, 9, 1e-3, 1e3},
    {u'm', -3, 7, 1e3, 1e-3},   {u'u', -6, 6, 1e6, 1e-6},    {u'\u00B5', -6, 6, 1e6, 1e-6},
    {u'n', -9, 5, 1e9, 1e-9},   {u'p', -12, 4, 1e12, 1e-12}, {u'f', -15, 3, 1e15, 1e-15},
    {u'a', -18, 2, 1e18, 1e-18}};

// A written micro letter (the Greek mu among them) finds the micro row.
const PrefixRow* Row(char16_t letter) {
  if (HeldPrefixLetter(letter) == u'\u00B5') letter = u'\u00B5';
  for (const PrefixRow& r : kPrefixes)
    if (r.letter == letter) return &r;
  return nullptr;
}

std::atomic<UnitNameFactory> g_unitNameFactory{nullptr};

}  // namespace

std::int32_t SiPrefixExponent(char16_t letter) {
  const PrefixRow* r = Row(letter);
  return r ? r->exponent : 0;
}

double SiPrefixScale(char16_t letter) {
  if (letter == 0 || letter == u'\u00A0') return 1.0;
  const PrefixRow* r = Row(letter);
  return r ? r->scale : 0.0;
}

double PrefixedUnit::PrefixFactor() const {
  const PrefixRow* r = prefix_ ? Row(prefix_) : nullptr;
  return r ? r->factor : 1.0;
}

Qor::String PrefixedUnit::ToString() const {
  std::u16string text;
  if (prefix_) text.push_back(prefix_);
  text += unit_;
  return Qor::String(std::u16string_view(text));
}

std::int32_t PrefixedUnit::PrefixCode() const {
  if (prefix_ == 0) return 1;
  const PrefixRow* r = Row(prefix_);
  return r ? r->code : 0;
}

void PrefixedUnit::SetPrefixFromCode(std::int32_t code) {
  switch (code) {
    case 2:
      prefix_ = u'a';
      break;
    case 3:
      prefix_ = u'f';
      break;
    case 4:
      prefix_ = u'p';
      break;
    case 5:
      prefix_ = u'n';
      break;
    case 6:
      prefix_ = u'\u00B5';
      break;
    case 7:
      prefix_ = u'm';
      break;
    case 9:
      prefix_ = u'k';
      break;
    case 10:
      prefix_ = u'M';
      break;
    case 11:
      prefix_ = u'G';
      break;
    default:
      prefix_ = 0;
      break;
  }
}

void SetUnitNameFactory(UnitNameFactory factory) { g_unitNameFactory = factory; }

HRESULT PrefixedUnit::CreateUnitName(IUnitName** result) const {
  if (result == nullptr) return E_POINTER;
  if (*result != nullptr) {
    reinterpret_cast<IUnknown*>(*result)->Release();
    *result = nullptr;
  }
  const Qor::String unit{std::u16string_view(unit_)};
  UnitNameFactory factory = g_unitNameFactory.load();
  if (factory == nullptr) return S_FALSE;
  return factory(PrefixCode(), unit, result);
}

Qor::Rational MakeRational(std::int64_t a, std::int64_t b) {
  if (b == 0) throw QorRationalImp::bad_rational();
  if (a == 0) return {0, 1};
  std::uint64_t x = a < 0 ? 0 - static_cast<std::uint64_t>(a) : static_cast<std::uint64_t>(a);
  std::uint64_t y = b < 0 ? 0 - static_cast<std::uint64_t>(b) : static_cast<std::uint64_t>(b);
  while (y != 0) {
    const std::uint64_t r = x % y;
    x = y;
    y = r;
  }
  const auto g = static_cast<std::int64_t>(x);  // a gcd of 2^63 only arises for INT64_MIN pairs
  std::int64_t n = g > 0 ? a / g : a, d = g > 0 ? b / g : b;
  if (d < 0) {
    n = -n;
    d = -d;
  }
  return {n, d};
}

void ApproximateRational(double x, std::int32_t* numerator, std::int32_t* denominator) {
  const double tiny = std::bit_cast<double>(std::uint64_t{0x3E00000000400000});
  // Every numerator and denominator stays below 0x7ffffffe: the steps below keep the next
  // convergent under it, and the first one (the integer part) is held there too, so a value of
  // 2^31 or more (or infinity) gives the largest numerator allowed. NaN gives 0/1.
  constexpr std::int64_t kLargest = 0x7ffffffe - 1;
  double y = std::isnan(x) ? 0.0 : std::fabs(x);
  auto truncate = [](double v) -> std::int64_t {
    return v >= static_cast<double>(kLargest) ? kLargest : static_cast<std::int64_t>(v);
  };
  std::int64_t h = truncate(y), k = 1, hp = 1, kp = 0;
  for (int i = 0; i < 20; ++i) {
    const double f = y - std::trunc(y);
    if (!(f >= tiny)) break;  // also stops on infinity
    y = 1.0 / f;
    const std::int64_t t = truncate(y);
    if (h > 0 && t >= (0x7ffffffe - hp) / h) break;
    if (k > 0 && t >= (0x7ffffffe - kp) / k) break;
    const std::int64_t nh = t * h + hp, nk = t * k + kp;
    hp = h;
    kp = k;
    h = nh;
    k = nk;
  }
  *denominator = static_cast<std::int32_t>(k);
  *numerator = static_cast<std::int32_t>(x > 0 ? h : -h);
}
