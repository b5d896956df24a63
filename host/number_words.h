// number_words.h — the numbers the vireonix command's doors take in their arguments (a model or
// setting number, a channel number) read by one rule each, and refused in the same words at every
// door that takes them (`document --set`, a channel option of each sub-command, a workflow
// script's lines); each door puts its own prefix before the words.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace Vireonix {

// A whole number of type int: decimal digits, a '-' before them for a negative one, nothing
// else (no blank, no '+', no point); nullopt for any other text and for one beyond an int.
std::optional<int> ReadWholeNumber(std::string_view text);

// Why `text` is no model or setting number (`what` is "model" or "setting"): "the setting number
// '2147483648' is not a whole number". A number that reads but names nothing is refused later,
// by the module, in the words of the setting's door.
std::string SettingNumberRefusal(std::string_view what, std::string_view text);

// A channel number counted from 1 (1 to the largest int); nullopt otherwise.
std::optional<int> ReadChannelNumber(std::string_view text);
// Why `text` is no channel number: "takes a channel number from 1, not "0"".
std::string ChannelNumberRefusal(std::string_view text);

}  // namespace Vireonix
