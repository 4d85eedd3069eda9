/*
 * Bounds a transfer by the recipient's remaining room and the sender's balance, with one helper
 * serving both minutes and kbytes.
 */
#include "door/rules/transfer_rules.h"

#include <algorithm>

namespace door {
namespace {

uint16_t Space(uint16_t recipient_balance, uint16_t recipient_maximum, uint16_t sender_balance) {
  // Tested before the subtraction, which would wrap: 120 against a maximum of 100 would come out
  // as 65516.
  if (recipient_balance > recipient_maximum) return 0;
  return std::min<uint16_t>(recipient_maximum - recipient_balance, sender_balance);
}

}  // namespace

uint16_t TimeSpace(uint16_t recipient_time_balance, uint16_t recipient_max_time_balance,
                   uint16_t sender_time_balance) {
  return Space(recipient_time_balance, recipient_max_time_balance, sender_time_balance);
}

uint16_t KbyteSpace(uint16_t recipient_kbyte_balance, uint16_t recipient_max_kbyte_balance,
                    uint16_t sender_kbyte_balance) {
  return Space(recipient_kbyte_balance, recipient_max_kbyte_balance, sender_kbyte_balance);
}

}  // namespace door
