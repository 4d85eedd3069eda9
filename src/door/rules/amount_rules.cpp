/*
 * Takes an amount from typed text to a stored balance. The text becomes a 64-bit value, that value
 * is judged against the room, and narrowing to 16 bits comes last, so an oversized entry cannot
 * wrap into an acceptable one.
 */
#include "door/rules/amount_rules.h"

#include <limits>

namespace door {

int AmountFieldWidth(uint32_t room) {
  int digits = 1;
  while (room >= 10) {
    room /= 10;
    ++digits;
  }
  return digits;
}

int64_t AmountValue(std::string_view typed) {
  size_t i = 0;
  while (i < typed.size() && typed[i] == ' ') ++i;
  bool negative = false;
  if (i < typed.size() && (typed[i] == '+' || typed[i] == '-')) {
    negative = typed[i] == '-';
    ++i;
  }
  if (i == typed.size()) return 0;  // empty, blanks only, or a lone sign

  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  int64_t value = 0;
  for (; i < typed.size(); ++i) {
    char c = typed[i];
    if (c < '0' || c > '9') return 0;
    int digit = c - '0';
    // The test precedes the multiplication because signed overflow is undefined. Once the maximum
    // is reached, further digits leave it there, and it can still be negated without overflow.
    value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
  }
  return negative ? -value : value;
}

AmountVerdict JudgeAmount(int64_t value, uint32_t room) {
  if (value == 0) return AmountVerdict::Nothing;
  if (value < 0 || value > room) return AmountVerdict::Refused;
  return AmountVerdict::Accepted;
}

uint16_t CutBalance(int64_t balance) {
  if (balance < 0) return 0;
  if (balance > 65535) return 65535;
  return static_cast<uint16_t>(balance);
}

}  // namespace door
