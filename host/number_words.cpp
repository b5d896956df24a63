// number_words.cpp — reading and refusing the model, setting and channel numbers of the doors.
#include "host/number_words.h"

#include <charconv>

#include "host/message_text.h"

namespace Vireonix {

std::optional<int> ReadWholeNumber(std::string_view text) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [at, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || at != end) return std::nullopt;
  return value;
}

std::string SettingNumberRefusal(std::string_view what, std::string_view text) {
  return "the " + std::string(what) + " number '" + EscapedText(text) + "' is not a whole number";
}

std::optional<int> ReadChannelNumber(std::string_view text) {
  const std::optional<int> n = ReadWholeNumber(text);
  if (!n || *n < 1) return std::nullopt;
  return n;
}

std::string ChannelNumberRefusal(std::string_view text) {
  return "takes a channel number from 1, not " + QuotedText(text);
}

}  // namespace Vireonix
