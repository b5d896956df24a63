// storage_errors.cpp — the XQor exceptions of the compound file's tables.
#include "foundation/storage/storage_errors.h"

#include <string>

#include "foundation/xqor.h"

namespace Qor::Compound {

// Widens the digits from std::to_string one by one, since the message is UTF-16; a null context
// ends the text at the parenthesis.
void ThrowTooManyEntries(std::size_t capacity, const char16_t* context) {
  std::u16string text = u"ElementTable::Resize : too many entries (";
  for (char c : std::to_string(capacity)) text += static_cast<char16_t>(c);
  text += u")";
  if (context) text += context;
  throw XQor(Qor::String(std::u16string_view(text)), kStorageTableError);
}

// Carries the same code as ThrowTooManyEntries, so only the text tells them apart.
void ThrowTableReadError() {
  throw XQor(Qor::String(u"Error reading Storage Entry Table"), kStorageTableError);
}

}  // namespace Qor::Compound
