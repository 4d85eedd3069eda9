#include "door/rules/interest_rules.h"

#include <gtest/gtest.h>

namespace door {
namespace {

TEST(ApplyInterest, Table) {
  struct Case {
    uint16_t balance;
    int16_t rate;
    uint16_t maximum;
    uint16_t expected;
  };
  const Case cases[] = {
      {55, 10, 1000, 60},        // 5.5 truncated to 5
      {55, -10, 1000, 50},       // -5.5 truncated toward zero to -5
      {55, 10, 58, 55},          // 60 would pass the maximum: not applied, not cut
      {55, 10, 60, 60},          // exactly the maximum is allowed
      {55, 0, 1000, 55},
      {9, 10, 1000, 9},          // 0.9 truncates to nothing
      {9, -10, 1000, 9},
      {1234, -100, 2000, 0},     // -100 empties
      {0, 100, 10, 0},
      {500, 100, 1000, 1000},    // doubling up to the maximum
      {500, 100, 999, 500},
      {100, -101, 1000, 100},    // below 0: kept (damaged rate)
      {65535, 100, 65535, 65535},  // would be 131070: kept, no wrap
      {65535, -100, 65535, 0},
      {65535, 32767, 65535, 65535},   // largest product stays in range
      {65535, -32768, 65535, 65535},
      {100, -10, 50, 100},       // already above the maximum: 90 still passes it
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ApplyInterest(c.balance, c.rate, c.maximum), c.expected)
        << c.balance << " at " << c.rate << "% max " << c.maximum;
  }
}

}  // namespace
}  // namespace door
