#pragma once
// The amount question's rules, shared by deposits, withdrawals, transfers and
// purchases: how wide the field is, how the typed text reads as a number,
// and whether the number is taken, refused or means "nothing".

#include <cstdint>
#include <string_view>

namespace door {

// AmountFieldWidth: the input field is as many characters wide as `room`
// (the largest amount allowed, not the figure offered) has decimal digits;
// a room of 0 still gets one character.
int AmountFieldWidth(uint32_t room);

// AmountValue: the typed text read as one whole decimal number. Leading
// blanks are skipped and one leading "+" or "-" is allowed; anything else
// (an empty text, a lone sign, "5abc", "7 ", "$10") is not a number and
// counts as 0. The full value is kept, never cut to 16 bits, so 70000 stays
// too large for any room; a value too long for 64 bits saturates, which is
// just as far out of every room.
int64_t AmountValue(std::string_view typed);

enum class AmountVerdict {
  Nothing,   // 0 or not a number: the transaction ends silently
  Accepted,  // 1 to room
  Refused,   // negative, or larger than room: the transaction's refusal text
};

// JudgeAmount: Nothing for 0, Refused for a negative value or one above
// `room`, otherwise Accepted.
AmountVerdict JudgeAmount(int64_t value, uint32_t room);

// CutBalance: a balance worked out in wide arithmetic, held to what a 16-bit
// balance can store (0 to 65535) instead of wrapping.
uint16_t CutBalance(int64_t balance);

}  // namespace door
