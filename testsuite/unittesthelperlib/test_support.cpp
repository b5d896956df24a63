#include "testsuite/unittesthelperlib/test_support.h"

#include <algorithm>
#include <limits>

#include "foundation/string_streams.h"

namespace EventHelper {

bool same(const QorEventBase& a, const QorEventBase& b) {
  const double positionA = static_cast<double>(a.tick) + static_cast<double>(a.fraction);
  const double positionB = static_cast<double>(b.tick) + static_cast<double>(b.fraction);
  const bool positionMatch = std::fabs(positionA - positionB) < 0.001;  // NaN: no match
  const bool kindMatch = std::isfinite(a.value) == std::isfinite(b.value);
  bool result = positionMatch && kindMatch;
  if (std::isfinite(a.value)) {
    const bool bothTiny = std::fabs(a.value) < 1e-12 && std::fabs(b.value) < 1e-12;
    // Written as "not below" so that a NaN or infinite ratio counts as different.
    if (!bothTiny && !(std::fabs(a.value - b.value) / std::fabs(a.value) < 1e-5)) result = false;
  }
  return result;
}

std::u16string ToText(const QorEventBase& event) {
  // The classic locale, so that the text reads the same under any user setting.
  Qor::Automation::ClassicOStringStream text;
  text << u"[" << static_cast<double>(event.tick) + static_cast<double>(event.fraction) << u", "
       << event.value << u"]";
  return text.GetString().ToStdString();
}

}  // namespace EventHelper

void ScanChannelRefs(const Qor::String& text, std::vector<ChannelRef>& refs) {
  refs.clear();
  const std::u16string_view s = text.View();
  const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(s.size());
  std::size_t from = 0;
  for (;;) {
    const std::size_t found = s.find(u'c', from);
    if (found == std::u16string_view::npos) break;
    const std::ptrdiff_t c = static_cast<std::ptrdiff_t>(found);
    if (c > n - 3) break;  // fewer than two characters follow
    const bool r = c > 0 && s[found - 1] == u'r';
    const bool v = c > 0 && s[found - 1] == u'v';
    from = found + 1;
    if (s[found + 1] != u'h') continue;
    std::size_t digits = found + 2;
    if (c <= n - 8 && s.substr(found + 2, 5) == u"annel") digits = found + 7;
    if (digits >= s.size() || s[digits] < u'0' || s[digits] > u'9') continue;
    // A decimal number as a stream reads a 32-bit long: one out of range reads as its maximum.
    std::int64_t number = 0;
    for (std::size_t i = digits; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i)
      number = std::min<std::int64_t>(number * 10 + (s[i] - u'0'),
                                      std::numeric_limits<std::int32_t>::max());
    refs.push_back({static_cast<std::int32_t>(number - 1), r, v});
  }
  std::vector<ChannelRef> unique;
  for (const ChannelRef& ref : refs)
    if (std::find(unique.begin(), unique.end(), ref) == unique.end()) unique.push_back(ref);
  refs = std::move(unique);
}

namespace {
constexpr std::int32_t kModulus = 2147483647;  // 2^31 - 1
constexpr std::int32_t kMultiplier = 16807;
constexpr std::int32_t kQuotient = 127773;  // kModulus / kMultiplier

// 16807 × seed mod (2^31 - 1) by Schrage's method, the products wrapping in unsigned 32 bits.
std::int32_t Advance(std::int32_t seed) {
  const std::uint32_t product = static_cast<std::uint32_t>(kMultiplier) *
                                static_cast<std::uint32_t>(seed);
  const std::uint32_t wrap = static_cast<std::uint32_t>(seed / kQuotient) *
                             static_cast<std::uint32_t>(kModulus);
  std::int32_t next = static_cast<std::int32_t>(product - wrap);
  if (next < 0) next += kModulus;
  return next;
}
}  // namespace

float Ran1Uniform(std::int32_t& seed, std::int32_t& lastWord,
                  std::int32_t (&table)[kRan1TableSize]) {
  if (seed <= 0 || lastWord == 0) {
    const std::int64_t negated = -static_cast<std::int64_t>(seed);
    seed = negated < 1 ? 1 : static_cast<std::int32_t>(std::min<std::int64_t>(negated, kModulus - 1));
    for (int j = kRan1TableSize + 7; j >= 0; --j) {
      seed = Advance(seed);
      if (j < kRan1TableSize) table[j] = seed;
    }
    lastWord = table[0];
  }
  seed = Advance(seed);
  // 2^26: the top five bits of a word below 2^31 (masked, so a caller's odd state stays in range).
  const int j = (lastWord / 67108864) & (kRan1TableSize - 1);
  lastWord = table[j];
  table[j] = seed;
  constexpr float kLargest = 0.99999988f;
  const float result = static_cast<float>(lastWord * (1.0 / kModulus));
  return result > kLargest ? kLargest : result;
}
