// range_text.h — reading the four numbers of an analysis range from a calculation's settings text.
#pragma once
#include <cstdint>
#include <istream>

// An analysis range: start and end positions of {first word, second word} = {tick, record}.
struct RangeTextRecord {
  std::int32_t startFirst = 0;
  std::int32_t startSecond = 0;
  std::int32_t endFirst = 2147483647;
  std::int32_t endSecond = 2147483647;
};

// Reads four numbers in the order start second word, start first word, end second word, end first
// word (that is: start record, start tick, end record, end tick). A number that cannot be read
// leaves its default (start 0, end 2147483647) and ends the reading. Each is converted to int32
// (saturating, rounded half away from zero); a negative start word becomes 0 and a negative end
// word 2147483647.
void ReadRectText(std::basic_istream<char16_t>& in, RangeTextRecord& range);
