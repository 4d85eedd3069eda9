#include "door/rules/interest_rules.h"

namespace door {

uint16_t ApplyInterest(uint16_t balance, int16_t rate, uint16_t maximum) {
  // 65535 x 32767 and 65535 x -32768 both fit in 32 bits.
  int32_t interest = static_cast<int32_t>(balance) * rate / 100;
  int32_t result = static_cast<int32_t>(balance) + interest;
  if (result < 0 || result > maximum) return balance;
  return static_cast<uint16_t>(result);
}

}  // namespace door
