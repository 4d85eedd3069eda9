#pragma once
// Buying minutes with kbytes and kbytes with minutes, at the caller's
// level's `BlockCost` (minutes per 50-kbyte block). The offers count whole
// blocks of the paying balance; an amount is bought at the pro-rata price,
// rounded up, so that no purchase is free and splitting one never costs
// less than making it whole. Everything is worked out in 32 or 64 bits: an offer can pass
// 65535 even though the balances cannot.

#include <cstdint>
#include <string_view>

#include "door/rules/amount_rules.h"

namespace door {

inline constexpr uint32_t kKbytesPerBlock = 50;

// The one refusal text of a purchase; it names time for kbytes too.
inline constexpr std::string_view kPurchaseRefusal = " This would exceed your maximum time purchase. Press a key ...";

// MinutesOnOffer: (KbyteBalance div 50) x BlockCost. KbytesOnOffer:
// (TimeBalance div BlockCost) x 50. A BlockCost of 0 offers nothing either
// way rather than dividing by zero.
uint32_t MinutesOnOffer(uint16_t kbyte_balance, uint16_t block_cost);
uint32_t KbytesOnOffer(uint16_t time_balance, uint16_t block_cost);

// MinutesPrice: the kbytes that v minutes cost, (v x 50) / BlockCost
// rounded up. KbytesPrice: the minutes that v kbytes cost,
// (v x BlockCost) / 50 rounded up. Within the offer a price never exceeds
// the paying balance: for v <= (K div 50) x BlockCost, the price
// ceil(50v / BlockCost) <= K, and the same the other way. MinutesPrice is 0
// for a BlockCost of 0 (nothing is on offer then).
uint64_t MinutesPrice(uint64_t minutes, uint16_t block_cost);
uint64_t KbytesPrice(uint64_t kbytes, uint16_t block_cost);

// The outcome of a purchase: the verdict and the two balances after it
// (unchanged unless Accepted).
struct Purchase {
  AmountVerdict Verdict;
  uint16_t TimeBalance;
  uint16_t KbyteBalance;
};

// BuyMinutes: Nothing for 0; Refused for a negative amount, one above the
// minutes on offer, or one that would carry TimeBalance past 65535;
// otherwise Accepted, with TimeBalance raised by the amount and KbyteBalance
// lowered by its price. No maximum balance or daily figure applies.
Purchase BuyMinutes(uint16_t time_balance, uint16_t kbyte_balance, uint16_t block_cost, int64_t amount);
// BuyKbytes: the same the other way: KbyteBalance gains, TimeBalance pays.
Purchase BuyKbytes(uint16_t time_balance, uint16_t kbyte_balance, uint16_t block_cost, int64_t amount);

}  // namespace door
