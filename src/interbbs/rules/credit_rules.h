#pragma once
// The credit decisions of an arrived packet or receipt: whether a packet's
// amount is credited, and whether a refused transfer's refund can be paid
// back whole now. The processor passes fresh figures read under the user
// file's lock; nothing here reads or writes a file.

#include <cstdint>

namespace interbbs {

// CreditAllowed: true when the account may take the packet's amount: its
// security level is above 0 and the balance with the amount stays within
// the maximum balance of its limits (the amount's own kind: minutes or
// kbytes). Computed without 16-bit wrap-around.
bool CreditAllowed(uint16_t balance, uint16_t amount, uint16_t max_balance, uint16_t security_level);

// RefundFits: true when both the transfer's minutes and its kbytes fit on
// the sender's balances without carrying either past 65535, the most a
// balance holds. A refund that does not fit is never wrapped nor cut.
bool RefundFits(uint16_t time_balance, uint16_t kbyte_balance, uint16_t minutes, uint16_t kbytes);

}  // namespace interbbs
