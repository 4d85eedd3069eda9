#pragma once
// The daily interest paid (or charged, at a negative rate) on a balance.

#include <cstdint>

namespace door {

// ApplyInterest: the balance after one day's interest at `rate` percent.
// The interest is balance x rate / 100 in 32-bit arithmetic, truncated
// toward zero (10% of 55 is 5, -10% of 55 is -5). It is applied only when
// the result stays within 0 and `maximum`; otherwise the balance is kept
// whole, so a rise that would pass the maximum is not cut to it. Any 16-bit
// rate is safe, even one outside -100..100 from a damaged configuration.
uint16_t ApplyInterest(uint16_t balance, int16_t rate, uint16_t maximum);

}  // namespace door
