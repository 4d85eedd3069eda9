#pragma once
// Robbery: who may rob, how many attempts a run of the door allows, who can
// be picked as a victim, the roll, and the amounts won or lost. The screen
// seeds the random source from the clock before each attempt (RobberySeed,
// robbery_screen.h), then draws the roll and the amounts from it in that
// order.

#include <cstdint>
#include <string_view>

#include "door/rules/random.h"

namespace door {

// Both balances needed, by the robber and by a victim alike.
inline constexpr uint16_t kRobberyMinimumTime = 15;
inline constexpr uint16_t kRobberyMinimumKbytes = 30;

// MeetsRobberyMinimum: at least 15 minutes and 30 kbytes in the account (the
// bank balances, not the session). A caller below it may not rob; a victim
// below it cannot be robbed, which costs the robber no attempt.
bool MeetsRobberyMinimum(uint16_t time_balance, uint16_t kbyte_balance);

// AttemptsExceeded: true once `rob_attempts` (made in this run of the door,
// bank and users alike) is greater than `rob_attempt_limit`. The test is
// "greater than" on purpose: a limit of 3 allows 4 attempts, 0 allows one.
bool AttemptsExceeded(uint32_t rob_attempts, uint16_t rob_attempt_limit);

enum class RobPass { MayRob, TooPoor, AttemptsExceeded };

// CheckRobPass: what a pass of the robbery screen does first. TooPoor when
// the caller's balances are below the minimum (checked first), then
// AttemptsExceeded, else MayRob.
RobPass CheckRobPass(uint16_t time_balance, uint16_t kbyte_balance, uint32_t rob_attempts,
                     uint16_t rob_attempt_limit);

// OfferedAsVictim: whether the victim search offers this account: the typed
// text is not empty, the name in capitals contains it in capitals, the
// account has opted in, and the name in capitals is not the caller's own.
bool OfferedAsVictim(std::string_view user_name, bool robbery_allowed, std::string_view typed,
                     std::string_view caller_name);

// RobRoll: r(99) + 1, that is 1 to 99, from the seeded source.
uint32_t RobRoll(RandomSource& random);
// RobSucceeds: the roll is at most `rob_success_rate`: a rate of 0 never
// succeeds, 99 or more always does, 33 succeeds 33 times in 99.
bool RobSucceeds(uint32_t roll, uint16_t rob_success_rate);

struct RobAmounts {
  uint16_t minutes = 0;
  uint16_t kbytes = 0;
  friend bool operator==(const RobAmounts&, const RobAmounts&) = default;
};

// The draws, minutes first, as they come from the source before any cut:
// UserRobberyTake: r(victim's TimeBalance div 5) + 1 and r(victim's
// KbyteBalance div 5) + 1. UserRobberyLoss: r(caller's TimeBalance div 3) + 1
// and r(caller's KbyteBalance div 3) + 1. BankRobberyTake: r(29) + 1 and
// r(59) + 1. BankRobberyLoss: r(14) + 1 and r(29) + 1.
RobAmounts UserRobberyTake(RandomSource& random, uint16_t victim_time_balance, uint16_t victim_kbyte_balance);
RobAmounts UserRobberyLoss(RandomSource& random, uint16_t caller_time_balance, uint16_t caller_kbyte_balance);
RobAmounts BankRobberyTake(RandomSource& random);
RobAmounts BankRobberyLoss(RandomSource& random);

// CutToMaximum: `amount` cut to what `maximum` still allows above `balance`:
// maximum less balance when the sum would pass it, 0 when the balance is
// already at or above it. A cut amount can be 0.
uint16_t CutToMaximum(uint16_t amount, uint16_t balance, uint16_t maximum);

// The caller's side of a robbery: his balances and his own maximum balances
// (from SessionLimits).
struct Robber {
  uint16_t TimeBalance = 0;
  uint16_t KbyteBalance = 0;
  uint16_t MaxTimeBalance = 0;
  uint16_t MaxKbyteBalance = 0;
};

// The outcome of one attempt: the roll's verdict, the amounts as shown,
// logged, entered in the bank book and told to the victim, and the new
// balances of both sides (the victim's are 0 for the bank).
struct RobOutcome {
  bool succeeded = false;
  RobAmounts amounts;
  uint16_t caller_time_balance = 0;
  uint16_t caller_kbyte_balance = 0;
  uint16_t victim_time_balance = 0;
  uint16_t victim_kbyte_balance = 0;
};

// RobUser: one attempt on a user who meets the robbery minimum, drawn from
// a source the screen has just seeded: the roll, then the amounts. On
// success the robber takes UserRobberyTake cut by his own maxima; on
// failure he loses UserRobberyLoss to the victim, who may pass his maximum
// but whose balances stop at 65535 rather than wrapping; the loss is cut to
// what the victim can still take, so the robber loses only what the victim
// gains. No balance goes below 0.
RobOutcome RobUser(RandomSource& random, uint16_t rob_success_rate, const Robber& caller,
                   uint16_t victim_time_balance, uint16_t victim_kbyte_balance);

// RobBank: one attempt on the bank: on success BankRobberyTake cut by the
// robber's maxima comes from nothing; on failure BankRobberyLoss vanishes.
RobOutcome RobBank(RandomSource& random, uint16_t rob_success_rate, const Robber& caller);

}  // namespace door
