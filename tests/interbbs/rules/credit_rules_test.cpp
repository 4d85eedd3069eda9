/*
 * Checks two yes-or-no rules on 16-bit balances with tables whose rows sit on a limit and one step
 * past it. Both rules are plain functions of their arguments, so the rows need no set-up and may
 * stand in any order.
 */
#include "interbbs/rules/credit_rules.h"

#include <gtest/gtest.h>

namespace interbbs {
namespace {

TEST(CreditAllowed, WithinTheMaximumAndOnlyAboveLevelZero) {
  struct Case {
    const char* what;
    uint16_t balance, amount, max_balance, security_level;
    bool allowed;
  };
  // The sum has to be formed in more than 16 bits: 65000 + 1000 is 66000, which would wrap to 464
  // and seem to fit. The maximum itself is still allowed, as 1950 + 50 = 2000 shows.
  const Case cases[] = {
      {"room to spare", 100, 50, 2000, 10, true},
      {"exactly to the maximum", 1950, 50, 2000, 10, true},
      {"one past the maximum", 1951, 50, 2000, 10, false},
      {"already above the maximum", 2500, 1, 2000, 10, false},
      {"a level of 0 takes nothing", 0, 1, 2000, 0, false},
      {"level 1 is enough", 0, 1, 2000, 1, true},
      {"a maximum of 0 takes nothing", 0, 1, 0, 255, false},
      {"the 16-bit top reached, not wrapped", 65535, 0, 65535, 10, true},
      {"the sum passes 65535 and is not wrapped to fit", 65535, 1, 65535, 10, false},
      {"both at the top", 32768, 32767, 65535, 10, true},
      {"the sum wraps to a small number in 16 bits", 65000, 1000, 65535, 10, false},
  };
  for (const Case& c : cases) {
    // Adds the row's name to a failure message, for this pass of the loop only.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CreditAllowed(c.balance, c.amount, c.max_balance, c.security_level), c.allowed);
  }
}

TEST(RefundFits, BothBalancesStayWithin65535) {
  struct Case {
    const char* what;
    uint16_t time_balance, kbyte_balance, minutes, kbytes;
    bool fits;
  };
  // One answer covers both balances, so a refund fits whole or not at all: 10 minutes onto 0 would
  // fit, but 1 kbyte onto 65535 refuses both.
  const Case cases[] = {
      {"empty balances", 0, 0, 65535, 65535, true},
      {"nothing to pay back", 65535, 65535, 0, 0, true},
      {"minutes to exactly 65535", 65000, 0, 535, 0, true},
      {"minutes one past", 65000, 0, 536, 0, false},
      {"kbytes to exactly 65535", 0, 65000, 0, 535, true},
      {"kbytes one past", 0, 65000, 0, 536, false},
      {"minutes fit, kbytes do not", 0, 65535, 10, 1, false},
      {"kbytes fit, minutes do not", 65535, 0, 1, 10, false},
      {"a full balance takes no more", 65535, 100, 1, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(RefundFits(c.time_balance, c.kbyte_balance, c.minutes, c.kbytes), c.fits);
  }
}

}  // namespace
}  // namespace interbbs
