#pragma once
// NumberText: setdesk's number fields. Texts become 16-bit words and words
// become texts; every number box, percent box and limits column uses it.

#include <cstdint>
#include <string>
#include <string_view>

namespace setup {

// NumberValue: text to number. Leading blanks are skipped, an optional "+"
// or "-" follows, then decimal digits or "$" and hexadecimal digits (either
// case), with nothing after them. The value is formed in 32 bits; a decimal
// magnitude above 2147483647, a hexadecimal value of more than 32 bits, an
// empty text or any other text gives 0. Only the low 16 bits are kept, so
// "70000" gives 4464 and "-1" gives 65535.
uint16_t NumberValue(std::string_view text);

// NumberText: the word as an unsigned decimal, 0 to 65535, no sign, no
// blanks.
std::string NumberText(uint16_t value);

// SignedNumberText: a signed field as the percent box presets it: the
// magnitude, with "-" in front when the value is negative.
std::string SignedNumberText(int16_t value);

// PercentValue: what a percent box stores for the edited text. An empty
// text keeps the old value. A leading "-" negates the rest; the result is
// clamped to -100..100.
int16_t PercentValue(std::string_view text, int16_t old_value);

}  // namespace setup
