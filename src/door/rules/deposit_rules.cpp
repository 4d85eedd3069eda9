/*
 * Works out how much a deposit or withdrawal may move and what it does to the caller's figures,
 * without touching any state of its own. The figures pass from DepositFiguresOf to JudgeDeposit,
 * then unchanged to ApplyDeposit, whose result StoreDepositFigures puts back into the account.
 * JudgeDeposit first holds the amount to the room of the transaction, then checks the session,
 * exit and host limits that the room does not cover.
 */
#include "door/rules/deposit_rules.h"

#include <algorithm>

namespace door {
namespace {

// A room's difference: what a limit still allows, 0 once it is passed.
uint16_t Left(uint16_t limit, uint16_t used) { return used > limit ? 0 : limit - used; }

// Sixteen: a host's figure as a bound of a 16-bit room.
uint16_t Sixteen(int64_t value) { return static_cast<uint16_t>(std::clamp<int64_t>(value, 0, 65535)); }

}  // namespace

DepositFigures DepositFiguresOf(const records::UserAccount& account, const records::SessionLimits& limits,
                                uint16_t session_time_left, uint16_t session_kbytes_left,
                                int16_t exit_minutes_used) {
  // HostBounds and the three host figures keep their defaults here, so a caller under such a host
  // must set them before asking for a room.
  DepositFigures f;
  f.TimeBalance = account.TimeBalance;
  f.KbyteBalance = account.KbyteBalance;
  f.TimeDepositedToday = account.TimeDepositedToday;
  f.KbytesDepositedToday = account.KbytesDepositedToday;
  f.TimeWithdrawnToday = account.TimeWithdrawnToday;
  f.KbytesWithdrawnToday = account.KbytesWithdrawnToday;
  f.MaxTimeBalance = limits.MaxTimeBalance;
  f.MaxKbyteBalance = limits.MaxKbyteBalance;
  f.MaxTimeDepositPerDay = limits.MaxTimeDepositPerDay;
  f.MaxKbyteDepositPerDay = limits.MaxKbyteDepositPerDay;
  f.MaxTimeWithdrawalPerDay = limits.MaxTimeWithdrawalPerDay;
  f.MaxKbyteWithdrawalPerDay = limits.MaxKbyteWithdrawalPerDay;
  f.SessionTimeLeft = session_time_left;
  f.SessionKbytesLeft = session_kbytes_left;
  f.ExitMinutesUsed = exit_minutes_used;
  return f;
}

void StoreDepositFigures(const DepositFigures& f, records::UserAccount& account) {
  account.TimeBalance = f.TimeBalance;
  account.KbyteBalance = f.KbyteBalance;
  account.TimeDepositedToday = f.TimeDepositedToday;
  account.KbytesDepositedToday = f.KbytesDepositedToday;
  account.TimeWithdrawnToday = f.TimeWithdrawnToday;
  account.KbytesWithdrawnToday = f.KbytesWithdrawnToday;
}

uint16_t TimeDepositRoom(const DepositFigures& f) {
  // The tightest limit wins: 60 a day with 20 already deposited leaves 40, a session of 30 leaves
  // 30, and a balance of 90 under a maximum of 100 leaves 10, so the room is 10.
  const uint16_t room = std::min({Left(f.MaxTimeDepositPerDay, f.TimeDepositedToday), f.SessionTimeLeft,
                                  Left(f.MaxTimeBalance, f.TimeBalance)});
  return f.HostBounds ? std::min(room, Sixteen(f.HostMinuteBank)) : room;
}

uint16_t KbyteDepositRoom(const DepositFigures& f) {
  const uint16_t room = std::min({Left(f.MaxKbyteDepositPerDay, f.KbytesDepositedToday), f.SessionKbytesLeft,
                                  Left(f.MaxKbyteBalance, f.KbyteBalance)});
  // Credits are bytes and a part kbyte is dropped, so 10000 bytes bound the deposit at 9; negative
  // credits give a room of 0.
  return f.HostBounds ? std::min(room, Sixteen(f.HostCredits / 1024)) : room;
}

uint16_t TimeWithdrawalRoom(const DepositFigures& f) {
  // The session's minutes play no part in this room, which is why JudgeDeposit tests them
  // separately for a withdrawal.
  return std::min(Left(f.MaxTimeWithdrawalPerDay, f.TimeWithdrawnToday), f.TimeBalance);
}

uint16_t KbyteWithdrawalRoom(const DepositFigures& f) {
  return std::min(Left(f.MaxKbyteWithdrawalPerDay, f.KbytesWithdrawnToday), f.KbyteBalance);
}

uint16_t Room(const DepositFigures& f, Teller teller) {
  switch (teller) {
    case Teller::TimeDeposit: return TimeDepositRoom(f);
    case Teller::KbyteDeposit: return KbyteDepositRoom(f);
    case Teller::TimeWithdrawal: return TimeWithdrawalRoom(f);
    case Teller::KbyteWithdrawal: return KbyteWithdrawalRoom(f);
  }
  // A value outside the enumerators gets no room, so no amount can be accepted for it.
  return 0;
}

uint16_t OfferedFigure(const DepositFigures& f, Teller teller) {
  uint16_t room = Room(f, teller);
  if (teller != Teller::TimeDeposit) return room;
  // A room of 12 is offered as 7. The test keeps the subtraction from going below 0 and wrapping
  // in 16 bits.
  return room > kTimeDepositReserve ? room - kTimeDepositReserve : 0;
}

std::string_view RefusalText(Teller teller) {
  switch (teller) {
    case Teller::TimeDeposit: return kTimeDepositRefusal;
    case Teller::KbyteDeposit: return kKbyteDepositRefusal;
    case Teller::TimeWithdrawal: return kTimeWithdrawalRefusal;
    case Teller::KbyteWithdrawal: return kKbyteWithdrawalRefusal;
  }
  return {};
}

AmountVerdict JudgeDeposit(const DepositFigures& f, Teller teller, int64_t amount) {
  // After this check the amount is at least 1 and at most 65535, so the sums below cannot overflow
  // in 64 bits.
  AmountVerdict verdict = JudgeAmount(amount, Room(f, teller));
  if (verdict != AmountVerdict::Accepted) return verdict;
  switch (teller) {
    case Teller::TimeDeposit:
      // Needed even within the room, because the room may be the whole session: with 12 minutes
      // left, 7 is taken and 8 is refused.
      if (f.SessionTimeLeft - amount < kTimeDepositReserve) return AmountVerdict::Refused;
      // A deposit counts as minutes used: from 32760, an amount of 7 still fits and 8 does not.
      if (f.ExitMinutesUsed + amount > 32767) return AmountVerdict::Refused;
      break;
    case Teller::KbyteDeposit:
      // A deposit moves the net change down: at -2097000, 151 more kbytes reach the limit exactly
      // and 152 are refused.
      if (f.HostBounds && f.NetCreditKbytes - amount < -kNetCreditKbytesRange) return AmountVerdict::Refused;
      break;
    case Teller::TimeWithdrawal:
      // Either figure cut at its limit would hand the BBS a session that
      // disagrees with the bank.
      if (f.SessionTimeLeft + amount > 65535) return AmountVerdict::Refused;
      if (f.ExitMinutesUsed - amount < -32768) return AmountVerdict::Refused;
      break;
    case Teller::KbyteWithdrawal:
      if (f.HostBounds) {
        // Under HostBounds this replaces the 65535 test on the session, so the session figure may
        // be cut when the amount is applied.
        if (f.NetCreditKbytes + amount > kNetCreditKbytesRange) return AmountVerdict::Refused;
      } else if (f.SessionKbytesLeft + amount > 65535) {
        return AmountVerdict::Refused;
      }
      break;
  }
  return AmountVerdict::Accepted;
}

DepositEffect ApplyDeposit(const DepositFigures& f, Teller teller, uint16_t amount) {
  // The rooms keep every sum within 16 bits for an accepted amount; the
  // cuts only guard a caller who skipped JudgeDeposit.
  DepositEffect e{f, 0, 0};
  // Only the copy is changed, so f still holds the old figures for the differences at the end.
  // ExitMinutesUsed and the host figures are carried over as they were, so they must be brought up
  // to date before another amount is judged.
  DepositFigures& n = e.figures;
  switch (teller) {
    case Teller::TimeDeposit:
      n.TimeBalance = CutBalance(int64_t{f.TimeBalance} + amount);
      n.TimeDepositedToday = CutBalance(int64_t{f.TimeDepositedToday} + amount);
      n.SessionTimeLeft = CutBalance(int64_t{f.SessionTimeLeft} - amount);
      break;
    case Teller::KbyteDeposit:
      n.KbyteBalance = CutBalance(int64_t{f.KbyteBalance} + amount);
      n.KbytesDepositedToday = CutBalance(int64_t{f.KbytesDepositedToday} + amount);
      n.SessionKbytesLeft = CutBalance(int64_t{f.SessionKbytesLeft} - amount);
      break;
    case Teller::TimeWithdrawal:
      n.TimeBalance = CutBalance(int64_t{f.TimeBalance} - amount);
      n.TimeWithdrawnToday = CutBalance(int64_t{f.TimeWithdrawnToday} + amount);
      n.SessionTimeLeft = CutBalance(int64_t{f.SessionTimeLeft} + amount);
      break;
    case Teller::KbyteWithdrawal:
      n.KbyteBalance = CutBalance(int64_t{f.KbyteBalance} - amount);
      n.KbytesWithdrawnToday = CutBalance(int64_t{f.KbytesWithdrawnToday} + amount);
      // Under HostBounds an accepted amount can pass the top: 65000 plus 1000 is stored as 65535,
      // and the session change becomes 535 while the balance still falls by 1000.
      n.SessionKbytesLeft = CutBalance(int64_t{f.SessionKbytesLeft} + amount);
      break;
  }
  // Taken from the stored figures, so the sign follows the session: a deposit of 15 from 40
  // minutes gives -15, a withdrawal of 15 gives 15.
  e.session_time_change = int32_t{n.SessionTimeLeft} - f.SessionTimeLeft;
  e.session_kbyte_change = int32_t{n.SessionKbytesLeft} - f.SessionKbytesLeft;
  return e;
}

}  // namespace door
