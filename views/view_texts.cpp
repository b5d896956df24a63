/*
 * Turns numbers into display text and assembles the captions and equation endings that views show.
 * The string resources come from the module's table through Load, and texts needed repeatedly sit
 * in function-local statics, so the first call loads them and later calls share one object.
 * RSquaredClause leaves the number format to its caller.
 */
#include "views/view_texts.h"

#include <cmath>
#include <string>

#include "document/edit_numbers.h"
#include "foundation/branded_string.h"
#include "foundation/string_streams.h"
#include "hostclient/module_state.h"

namespace Cardyx {
namespace ViewTexts {

namespace {
constexpr UINT kTimedOutText = 222;
constexpr UINT kCopyRegressionFormat = 212;
constexpr UINT kSquaredMark = 251;

Qor::String Joined(std::u16string_view a, std::u16string_view b, std::u16string_view c) {
  std::u16string s(a);
  s.append(b).append(c);
  return Qor::String(std::u16string_view(s));
}
}  // namespace

std::u16string Number(double value) {
  const double m = std::fabs(value);
  if (value == 0) return u"0";
  // Zero has already returned, so 0.005 and 250000 take the exponent form, while 0.01 and 99999 do
  // not.
  if (std::isfinite(value) && (m < 0.01 || m >= 100000)) {
    // FormatNumberText's scientific flags with 3 decimals: 4 significant digits.
    constexpr std::int32_t kScientific = 3;
    std::u16string text;
    if (Qor::FormatNumberText(value, text, 3, kScientific)) return text;
  }
  // Also reached when FormatNumberText reports failure, so the caller still gets a text.
  return FormatDoubleForEdit(value).ToStdString();
}

Qor::String Load(UINT id) { return LoadBrandedString(ModuleState::Instance(), id, true); }

const Qor::String& TimedOut() {
  static const Qor::String text = Load(kTimedOutText);
  return text;
}

const Qor::String& SquaredMark() {
  static const Qor::String text = Load(kSquaredMark);
  return text;
}

std::u16string RSquaredClause(double r2, const std::function<std::u16string(double)>& number) {
  std::u16string text = u", r";
  text += SquaredMark().View();
  text += std::isfinite(r2) ? u" = " + number(r2) : std::u16string(u" not computable");
  return text;
}

Qor::String CopyRegressionText(const Qor::String& viewName) {
  static const Qor::String format = Load(kCopyRegressionFormat);
  const std::u16string_view f = format.View();
  const std::size_t at = f.find(u"%1");
  // A format without the marker comes back whole, without the view name; otherwise at + 2 skips
  // the marker's two characters.
  if (at == std::u16string_view::npos) return format;
  return Joined(f.substr(0, at), viewName.View(), f.substr(at + 2));
}

Qor::String CopyText(const Qor::String& viewName) {
  // The ampersand makes the next letter the access key in Windows menus.
  return Joined(u"&Copy ", viewName.View(), u"");
}
Qor::String PrintText(const Qor::String& viewName) {
  return Joined(u"&Print ", viewName.View(), u"...");
}

}  // namespace ViewTexts
}  // namespace Cardyx
