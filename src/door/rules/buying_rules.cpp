/*
 * Prices and settles a swap between the two bank balances as pure arithmetic. BuyMinutes and
 * BuyKbytes each copy the balances into a Purchase and hand Buy the gaining and the paying one,
 * with the matching offer and price function. Buy changes that copy only after its checks have
 * passed, so a refused or empty purchase returns the balances as given.
 */
#include "door/rules/buying_rules.h"

namespace door {

uint32_t MinutesOnOffer(uint16_t kbyte_balance, uint16_t block_cost) {
  // The division drops a part block before the multiplication: 120 kbytes at a BlockCost of 3
  // offer 2 x 3 = 6 minutes.
  return kbyte_balance / kKbytesPerBlock * block_cost;
}

uint32_t KbytesOnOffer(uint16_t time_balance, uint16_t block_cost) {
  if (block_cost == 0) return 0;
  return time_balance / block_cost * kKbytesPerBlock;
}

namespace {

uint64_t DivideRoundingUp(uint64_t numerator, uint64_t denominator) {
  return numerator / denominator + (numerator % denominator != 0 ? 1 : 0);
}

}  // namespace

uint64_t MinutesPrice(uint64_t minutes, uint16_t block_cost) {
  if (block_cost == 0) return 0;
  // At a BlockCost of 3, 7 minutes cost 350 / 3, rounded up to 117 kbytes.
  return DivideRoundingUp(minutes * kKbytesPerBlock, block_cost);
}

uint64_t KbytesPrice(uint64_t kbytes, uint16_t block_cost) {
  return DivideRoundingUp(kbytes * block_cost, kKbytesPerBlock);
}

namespace {

// One purchase: `gaining` rises by the amount, `paying` falls by its price.
// The offer is whole blocks of the paying balance, so an accepted price
// always fits in it.
AmountVerdict Buy(uint16_t& gaining, uint16_t& paying, uint32_t offer, uint64_t (*price)(uint64_t, uint16_t),
                  uint16_t block_cost, int64_t amount) {
  AmountVerdict verdict = JudgeAmount(amount, offer);
  if (verdict != AmountVerdict::Accepted) return verdict;
  // JudgeAmount has held the amount to the offer, but an offer can be larger than the gaining
  // balance has room for.
  if (gaining + amount > 65535) return AmountVerdict::Refused;
  uint64_t cost = price(static_cast<uint64_t>(amount), block_cost);
  if (cost > paying) return AmountVerdict::Refused;  // unreachable within the offer; never wrap
  gaining = static_cast<uint16_t>(gaining + amount);
  paying = static_cast<uint16_t>(paying - cost);
  return AmountVerdict::Accepted;
}

}  // namespace

Purchase BuyMinutes(uint16_t time_balance, uint16_t kbyte_balance, uint16_t block_cost, int64_t amount) {
  Purchase p{AmountVerdict::Nothing, time_balance, kbyte_balance};
  p.Verdict = Buy(p.TimeBalance, p.KbyteBalance, MinutesOnOffer(kbyte_balance, block_cost), MinutesPrice,
                  block_cost, amount);
  return p;
}

Purchase BuyKbytes(uint16_t time_balance, uint16_t kbyte_balance, uint16_t block_cost, int64_t amount) {
  Purchase p{AmountVerdict::Nothing, time_balance, kbyte_balance};
  p.Verdict = Buy(p.KbyteBalance, p.TimeBalance, KbytesOnOffer(time_balance, block_cost), KbytesPrice,
                  block_cost, amount);
  return p;
}

}  // namespace door
