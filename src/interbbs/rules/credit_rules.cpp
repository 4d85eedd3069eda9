/*
 * Checks amounts against 16-bit balances in wider arithmetic, so no sum wraps.
 */
#include "interbbs/rules/credit_rules.h"

namespace interbbs {

bool CreditAllowed(uint16_t balance, uint16_t amount, uint16_t max_balance, uint16_t security_level) {
  return uint32_t{balance} + amount <= max_balance && security_level > 0;
}

// The subtraction cannot go below zero: a balance of 65000 takes 535 but not 536.
bool RefundFits(uint16_t time_balance, uint16_t kbyte_balance, uint16_t minutes, uint16_t kbytes) {
  return minutes <= 65535u - time_balance && kbytes <= 65535u - kbyte_balance;
}

}  // namespace interbbs
