#pragma once
// Deposits and withdrawals: the four rooms, the figure each question
// offers, the decision on an amount and what an accepted amount changes.
// Screens pass fresh figures; nothing here reads or writes a file.

#include <cstdint>
#include <string_view>

#include "door/rules/amount_rules.h"
#include "records/limits.h"
#include "records/user_account.h"

namespace door {

// The figures a deposit or withdrawal is bounded by and changes: the
// caller's account, the caller's limits (`SessionLimits`) and the session.
struct DepositFigures {
  // From the caller's account.
  uint16_t TimeBalance = 0;
  uint16_t KbyteBalance = 0;
  uint16_t TimeDepositedToday = 0;
  uint16_t KbytesDepositedToday = 0;
  uint16_t TimeWithdrawnToday = 0;
  uint16_t KbytesWithdrawnToday = 0;
  // From SessionLimits.
  uint16_t MaxTimeBalance = 0;
  uint16_t MaxKbyteBalance = 0;
  uint16_t MaxTimeDepositPerDay = 0;
  uint16_t MaxKbyteDepositPerDay = 0;
  uint16_t MaxTimeWithdrawalPerDay = 0;
  uint16_t MaxKbyteWithdrawalPerDay = 0;
  // From the session.
  uint16_t SessionTimeLeft = 0;
  uint16_t SessionKbytesLeft = 0;
  // From EXITINFO.BBS: minutes used today, which moves against the minutes
  // left and must stay within its 16 bits too.
  int16_t ExitMinutesUsed = 0;
  // Under a host that keeps the caller's minute bank and credits itself and
  // takes changes to them back (Synchronet): what it holds now, this call's
  // changes included, and this call's net credit change.
  bool HostBounds = false;
  int64_t HostMinuteBank = 0;  // minutes
  int64_t HostCredits = 0;     // bytes
  int64_t NetCreditKbytes = 0;

  friend bool operator==(const DepositFigures&, const DepositFigures&) = default;
};

// DepositFiguresOf: the figures gathered from the caller's account, his
// limits and the session's minutes and kbytes left.
DepositFigures DepositFiguresOf(const records::UserAccount& account, const records::SessionLimits& limits,
                                uint16_t session_time_left, uint16_t session_kbytes_left,
                                int16_t exit_minutes_used = 0);
// StoreDepositFigures: puts the account's six figures back; every other
// field of the account, and the limits, stay as they are.
void StoreDepositFigures(const DepositFigures& f, records::UserAccount& account);

enum class Teller { TimeDeposit, KbyteDeposit, TimeWithdrawal, KbyteWithdrawal };

// The net credit change a call may reach either way under HostBounds, in
// kbytes: its bytes must fit the 32-bit number the host reads them as.
inline constexpr int64_t kNetCreditKbytesRange = 2097151;

// Minutes a time deposit must leave in the session.
inline constexpr uint16_t kTimeDepositReserve = 5;

// The refusal texts, one for every reason within each transaction, with
// their own blanks: only the time deposit's starts with one.
inline constexpr std::string_view kTimeDepositRefusal = " This would exceed your maximum daily deposit";
inline constexpr std::string_view kKbyteDepositRefusal = "This would exceed your maximum daily deposit";
inline constexpr std::string_view kTimeWithdrawalRefusal = "This would exceed your maximum daily withdrawal";
inline constexpr std::string_view kKbyteWithdrawalRefusal = "This would exceed your maximum daily withdrawal";

// The four rooms. Each difference whose limit has already been passed (the
// sysop lowered it, say) counts as 0, so no room is ever negative.
// TimeDepositRoom: the least of the day's deposit maximum less today's
// deposits, the session's minutes left, and the maximum balance less the
// balance. KbyteDepositRoom: the same in kbytes. Withdrawal rooms: the
// smaller of the day's withdrawal maximum less today's withdrawals and the
// balance; the session and the maximum balance do not bound them. With
// HostBounds, a time deposit is also bounded by the host's minute bank and
// a kbyte deposit by its credits div 1024: the host cuts a change below zero
// to zero, so more would be minted.
uint16_t TimeDepositRoom(const DepositFigures& f);
uint16_t KbyteDepositRoom(const DepositFigures& f);
uint16_t TimeWithdrawalRoom(const DepositFigures& f);
uint16_t KbyteWithdrawalRoom(const DepositFigures& f);
// Room: the room of the given transaction; it also sizes the amount field.
uint16_t Room(const DepositFigures& f, Teller teller);

// OfferedFigure: the figure the question shows as "Available". For a time
// deposit it is the room less the five-minute reserve when the room is more
// than 5, else 0; the other three offer the full room. The offer is only a
// hint: a time deposit of up to the whole room is still taken when the
// session keeps five minutes.
uint16_t OfferedFigure(const DepositFigures& f, Teller teller);

// RefusalText: the one refusal text of the given transaction.
std::string_view RefusalText(Teller teller);

// JudgeDeposit: the decision on an amount read by AmountValue. Nothing for
// 0; Accepted for 1 to the room, where a time deposit must also leave at
// least five minutes in the session (so a room of 3 set by a session of 3
// minutes refuses every entry); Refused otherwise, negative entries too. A
// withdrawal that would carry the session's minutes or kbytes left past
// 65535 is refused rather than wrapping them, and so is a time deposit or
// withdrawal that would carry EXITINFO.BBS's minutes used today outside
// -32768 to 32767: cut there, it would no longer match the minutes left.
// With HostBounds the net credit change stays within kNetCreditKbytesRange
// either way, and a kbyte withdrawal past 65535 kbytes in the session is
// taken (the session's figure is the host's credits cut to 16 bits).
AmountVerdict JudgeDeposit(const DepositFigures& f, Teller teller, int64_t amount);

// What an accepted amount does.
struct DepositEffect {
  DepositFigures figures;        // the new balances, counters and session figures
  int32_t session_time_change;   // for the exit information: ExitTimeLeft moves
  int32_t session_kbyte_change;  // by these, ExitMinutesUsed / ExitKbytesToday
                                 // by the opposite
};

// ApplyDeposit: the effect of `amount`, which JudgeDeposit accepted on the
// same figures. A deposit raises the balance and today's deposit counter and
// lowers the session figure; a withdrawal lowers the balance, raises today's
// withdrawal counter and raises the session figure.
DepositEffect ApplyDeposit(const DepositFigures& f, Teller teller, uint16_t amount);

}  // namespace door
