/*
 * Checks the teller arithmetic for moving minutes and kbytes between an account and the running
 * session. DepositFiguresOf gathers account, limits and session into one DepositFigures; Room
 * gives the most a transaction may move, OfferedFigure the number put to the caller, JudgeDeposit
 * a verdict on a typed amount, and ApplyDeposit the figures afterwards together with the signed
 * change to the session. StoreDepositFigures then writes the results back to the account. The
 * tests share no state: most start from a fresh Roomy() and tighten just the figures they are
 * about, so changing a number in Roomy() shifts expected results in many tables.
 */
#include "door/rules/deposit_rules.h"

#include <gtest/gtest.h>

namespace door {
namespace {

// Generous limits, so each case names only the figure that binds it.
DepositFigures Roomy() {
  // The figures not set here, today's totals among them, keep their defaults. The tables count on
  // those being zero: the room for a time deposit is then the smallest of 3000, 5000 - 100 = 4900
  // and 600, which is 600.
  DepositFigures f;
  f.TimeBalance = 100;
  f.KbyteBalance = 1000;
  f.MaxTimeBalance = 5000;
  f.MaxKbyteBalance = 50000;
  f.MaxTimeDepositPerDay = 3000;
  f.MaxKbyteDepositPerDay = 30000;
  f.MaxTimeWithdrawalPerDay = 3000;
  f.MaxKbyteWithdrawalPerDay = 30000;
  f.SessionTimeLeft = 600;
  f.SessionKbytesLeft = 20000;
  return f;
}

// One set of figures with the four rooms expected from it, in the order time deposit, kbyte
// deposit, time withdrawal, kbyte withdrawal.
struct RoomCase {
  const char* what;
  DepositFigures f;
  uint16_t time_deposit, kbyte_deposit, time_withdrawal, kbyte_withdrawal;
};

// A deposit's room is the smallest of the daily maximum less today's deposits, the maximum balance
// less the balance, and what the session has left. A withdrawal's room is the smaller of the daily
// maximum less today's withdrawals and the balance itself.
TEST(Rooms, SmallestLimitBindsAndPassedLimitsCountAsZero) {
  // Gives back an altered copy of Roomy(), so one row's change cannot leak into the next.
  auto with = [](auto change) {
    DepositFigures f = Roomy();
    change(f);
    return f;
  };
  const RoomCase cases[] = {
      {"session binds deposits, balances bind withdrawals", Roomy(), 600, 20000, 100, 1000},
      {"daily deposit maximum less today's deposits",
       with([](DepositFigures& f) { f.MaxTimeDepositPerDay = 50; f.TimeDepositedToday = 20;
                                    // 50 - 20 leaves 30 minutes and 700 - 200 leaves 500 kbytes,
                                    // both below what the session and the maximum balance allow.
                                    f.MaxKbyteDepositPerDay = 700; f.KbytesDepositedToday = 200; }),
       30, 500, 100, 1000},
      {"maximum balance less the balance",
       with([](DepositFigures& f) { f.MaxTimeBalance = 130; f.MaxKbyteBalance = 1001; }),
       30, 1, 100, 1000},
      {"daily maximum lowered below today's deposits",
       with([](DepositFigures& f) { f.MaxTimeDepositPerDay = 100; f.TimeDepositedToday = 120;
                                    // 100 - 120 and 5 - 6 fall below zero. Kept in an unsigned
                                    // 16-bit figure they would wrap to huge rooms, 65516 and
                                    // 65535, so a limit already passed has to come out as 0.
                                    f.MaxKbyteDepositPerDay = 5; f.KbytesDepositedToday = 6; }),
       0, 0, 100, 1000},
      {"balance already above the maximum",
       with([](DepositFigures& f) { f.MaxTimeBalance = 99; f.MaxKbyteBalance = 0; }),
       0, 0, 100, 1000},
      {"daily withdrawal maximum less today's withdrawals",
       with([](DepositFigures& f) { f.MaxTimeWithdrawalPerDay = 60; f.TimeWithdrawnToday = 45;
                                    // 60 - 45 leaves 15 minutes, while 300 - 301 is already passed
                                    // and leaves 0 kbytes.
                                    f.MaxKbyteWithdrawalPerDay = 300; f.KbytesWithdrawnToday = 301; }),
       600, 20000, 15, 0},
      {"withdrawals ignore the session and the maximum balance",
       with([](DepositFigures& f) { f.SessionTimeLeft = 0; f.SessionKbytesLeft = 0;
                                    // With these four at zero both deposits have no room, yet the
                                    // withdrawals still reach the full balances of 100 and 1000.
                                    f.MaxTimeBalance = 0; f.MaxKbyteBalance = 0; }),
       0, 0, 100, 1000},
      {"all zero", DepositFigures{}, 0, 0, 0, 0},
      {"all 65535",
       DepositFigures{0, 0, 0, 0, 0, 0, 65535, 65535, 65535, 65535, 65535, 65535, 65535, 65535},
       65535, 65535, 0, 0},
  };
  for (const RoomCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(TimeDepositRoom(c.f), c.time_deposit);
    EXPECT_EQ(KbyteDepositRoom(c.f), c.kbyte_deposit);
    EXPECT_EQ(TimeWithdrawalRoom(c.f), c.time_withdrawal);
    EXPECT_EQ(KbyteWithdrawalRoom(c.f), c.kbyte_withdrawal);
    // Room picks the calculation by Teller value, so it must agree with the four direct functions;
    // two tellers swapped in it would show here.
    EXPECT_EQ(Room(c.f, Teller::TimeDeposit), c.time_deposit);
    EXPECT_EQ(Room(c.f, Teller::KbyteDeposit), c.kbyte_deposit);
    EXPECT_EQ(Room(c.f, Teller::TimeWithdrawal), c.time_withdrawal);
    EXPECT_EQ(Room(c.f, Teller::KbyteWithdrawal), c.kbyte_withdrawal);
  }
}

// The session is the tightest limit in every pair, even at 2000, since the daily maximum leaves
// 3000 and the balance 4900. The offer is the session less five and stops at 0, as with 3 minutes
// left, instead of going negative.
TEST(OfferedFigure, OnlyTheTimeDepositHoldsBackFiveMinutes) {
  DepositFigures f = Roomy();
  const std::pair<uint16_t, uint16_t> time_cases[] = {{30, 25}, {6, 1}, {5, 0}, {3, 0}, {0, 0}, {2000, 1995}};
  for (auto [session, offer] : time_cases) {
    f.SessionTimeLeft = session;
    EXPECT_EQ(OfferedFigure(f, Teller::TimeDeposit), offer) << session;
  }
  f = Roomy();
  // This figure and the two balances below are under five on purpose: a reserve wrongly applied to
  // these tellers would turn each offer into 0.
  f.SessionKbytesLeft = 3;
  EXPECT_EQ(OfferedFigure(f, Teller::KbyteDeposit), 3);
  f.TimeBalance = 4;
  f.KbyteBalance = 2;
  EXPECT_EQ(OfferedFigure(f, Teller::TimeWithdrawal), 4);
  EXPECT_EQ(OfferedFigure(f, Teller::KbyteWithdrawal), 2);
}

// Only the time deposit's text begins with a blank, and the comparison is exact, so trimming or
// evening out the texts fails here.
TEST(RefusalText, ExactTextsWithTheirBlanks) {
  EXPECT_EQ(RefusalText(Teller::TimeDeposit), " This would exceed your maximum daily deposit");
  EXPECT_EQ(RefusalText(Teller::KbyteDeposit), "This would exceed your maximum daily deposit");
  EXPECT_EQ(RefusalText(Teller::TimeWithdrawal), "This would exceed your maximum daily withdrawal");
  EXPECT_EQ(RefusalText(Teller::KbyteWithdrawal), "This would exceed your maximum daily withdrawal");
}

// The entry is kept as typed text and goes through AmountValue first, so a row covers both the
// reading of the entry and the verdict on it.
struct JudgeCase {
  const char* what;
  DepositFigures f;
  Teller teller;
  const char* typed;
  AmountVerdict verdict;
};

TEST(JudgeDeposit, Table) {
  auto with = [](auto change) {
    DepositFigures f = Roomy();
    change(f);
    return f;
  };
  const DepositFigures session30 = with([](DepositFigures& f) { f.SessionTimeLeft = 30; });
  // The session is raised or kept well above the daily maximum here, so the five-minute reserve
  // plays no part: 10 of 60 minutes leaves 50. Compare session3, where the room is also 3 but even
  // one minute would leave only 2.
  const DepositFigures daily10 = with([](DepositFigures& f) { f.MaxTimeDepositPerDay = 10; f.SessionTimeLeft = 60; });
  const DepositFigures daily3 = with([](DepositFigures& f) { f.MaxTimeDepositPerDay = 3; f.SessionTimeLeft = 60; });
  const DepositFigures session3 = with([](DepositFigures& f) { f.SessionTimeLeft = 3; });
  const DepositFigures lowered = with([](DepositFigures& f) { f.MaxTimeDepositPerDay = 100; f.TimeDepositedToday = 120; });
  const DepositFigures kroom12000 = with([](DepositFigures& f) { f.SessionKbytesLeft = 12000; });
  const DepositFigures withdraw_all = with([](DepositFigures& f) { f.TimeBalance = 80; f.MaxTimeWithdrawalPerDay = 80; });
  // 65500 + 35 is 65535, the last value 16 bits hold, and 36 would wrap to 0. The kbytes are full
  // already, so one more is refused. The balances of 100 and 1000 would have allowed all three
  // amounts.
  const DepositFigures full_session = with([](DepositFigures& f) { f.SessionTimeLeft = 65500; f.SessionKbytesLeft = 65535; });
  // Minutes used today near the ends of its 16 signed bits.
  const DepositFigures used_low = with([](DepositFigures& f) {
    // A withdrawal lowers the minutes used: -32700 - 68 is -32768, the lowest signed 16-bit value,
    // and 69 goes past it. Balance and daily maximum are raised to 5000 to keep them from binding
    // first.
    f.ExitMinutesUsed = -32700;
    f.TimeBalance = 5000;
    f.MaxTimeWithdrawalPerDay = 5000;
  });
  // A deposit raises the minutes used: 32700 + 67 is 32767, the highest signed 16-bit value, and
  // 68 is refused although the session has 600 minutes.
  const DepositFigures used_high = with([](DepositFigures& f) { f.ExitMinutesUsed = 32700; });

  // Nothing is reserved for an amount of 0, and it wins even when there is no room to give.
  // Entries that are not wholly a number, such as "5abc", "7 " or an empty one, end there too,
  // while "+1000" and "010" are read as numbers. A negative amount is Refused, not Nothing.
  const JudgeCase cases[] = {
      {"offer 25 of 30: 25 taken", session30, Teller::TimeDeposit, "25", AmountVerdict::Accepted},
      {"offer 25 of 30: 26 leaves only 4", session30, Teller::TimeDeposit, "26", AmountVerdict::Refused},
      {"room 10 by the daily maximum: all 10 taken", daily10, Teller::TimeDeposit, "10", AmountVerdict::Accepted},
      {"room 10: 11 too large", daily10, Teller::TimeDeposit, "11", AmountVerdict::Refused},
      {"room 3 by the daily maximum: 3 taken", daily3, Teller::TimeDeposit, "3", AmountVerdict::Accepted},
      {"room 3 by the session: 1 refused", session3, Teller::TimeDeposit, "1", AmountVerdict::Refused},
      {"room 3 by the session: 3 refused", session3, Teller::TimeDeposit, "3", AmountVerdict::Refused},
      {"room 3 by the session: 0 is nothing", session3, Teller::TimeDeposit, "0", AmountVerdict::Nothing},
      {"lowered daily maximum: room 0", lowered, Teller::TimeDeposit, "1", AmountVerdict::Refused},
      {"a negative entry", Roomy(), Teller::TimeDeposit, "-5", AmountVerdict::Refused},
      {"a negative kbyte withdrawal", Roomy(), Teller::KbyteWithdrawal, "-1", AmountVerdict::Refused},
      {"leading zeros", Roomy(), Teller::TimeDeposit, "010", AmountVerdict::Accepted},
      {"letters count as 0", Roomy(), Teller::TimeDeposit, "5abc", AmountVerdict::Nothing},
      {"trailing blank counts as 0", Roomy(), Teller::KbyteDeposit, "7 ", AmountVerdict::Nothing},
      {"empty", Roomy(), Teller::TimeWithdrawal, "", AmountVerdict::Nothing},
      {"kbyte room 12000: 70000 too large", kroom12000, Teller::KbyteDeposit, "70000", AmountVerdict::Refused},
      {"kbyte room 12000: 12000 taken", kroom12000, Teller::KbyteDeposit, "12000", AmountVerdict::Accepted},
      {"kbyte deposit has no reserve", kroom12000, Teller::KbyteDeposit, "11999", AmountVerdict::Accepted},
      {"withdraw the whole balance", withdraw_all, Teller::TimeWithdrawal, "80", AmountVerdict::Accepted},
      {"withdraw past the balance", withdraw_all, Teller::TimeWithdrawal, "81", AmountVerdict::Refused},
      {"kbyte withdrawal within the balance", Roomy(), Teller::KbyteWithdrawal, "+1000", AmountVerdict::Accepted},
      {"kbyte withdrawal past the balance", Roomy(), Teller::KbyteWithdrawal, "1001", AmountVerdict::Refused},
      {"time withdrawal that keeps the session in 16 bits", full_session, Teller::TimeWithdrawal, "35",
       AmountVerdict::Accepted},
      {"time withdrawal that would wrap the session", full_session, Teller::TimeWithdrawal, "36",
       AmountVerdict::Refused},
      {"kbyte withdrawal that would wrap the session", full_session, Teller::KbyteWithdrawal, "1",
       AmountVerdict::Refused},
      {"time withdrawal that keeps minutes used in 16 bits", used_low, Teller::TimeWithdrawal, "68",
       AmountVerdict::Accepted},
      {"time withdrawal that would cut minutes used", used_low, Teller::TimeWithdrawal, "69",
       AmountVerdict::Refused},
      {"time deposit that keeps minutes used in 16 bits", used_high, Teller::TimeDeposit, "67",
       AmountVerdict::Accepted},
      {"time deposit that would cut minutes used", used_high, Teller::TimeDeposit, "68", AmountVerdict::Refused},
      {"kbyte withdrawal is not bound by minutes used", used_low, Teller::KbyteWithdrawal, "1000",
       AmountVerdict::Accepted},
  };
  for (const JudgeCase& c : cases) {
    EXPECT_EQ(JudgeDeposit(c.f, c.teller, AmountValue(c.typed)), c.verdict) << c.what;
  }
}

// A host that keeps the minute bank and the credits (Synchronet) cuts a
// change below zero to zero: no deposit may pass what it holds, and the
// call's net credit change stays within 32-bit bytes either way.
TEST(JudgeDeposit, HostBoundsTable) {
  // Works like the helper in the tables above, with the host's limits switched on. The bank of 100
  // minutes and the 10240 kbytes of credits are both tighter than the session's 600 and 20000, so
  // they bind unless a row changes them.
  auto host = [](auto change) {
    DepositFigures f = Roomy();
    f.HostBounds = true;
    f.HostMinuteBank = 100;
    f.HostCredits = 10485760;  // 10240 kbytes
    change(f);
    return f;
  };
  const DepositFigures bank100 = host([](DepositFigures&) {});
  // 2^40 has all its low 32 bits zero, so cutting it to 16 or 32 bits would give an empty bank and
  // refuse everything. Handled whole, it leaves the session to decide: 600 - 5 = 595.
  const DepositFigures bank_large = host([](DepositFigures& f) { f.HostMinuteBank = int64_t{1} << 40; });
  // 6143 credits are one short of 6 kbytes, so the division must round down to 5.
  const DepositFigures odd_credits = host([](DepositFigures& f) { f.HostCredits = 5 * 1024 + 1023; });
  const DepositFigures near_low = host([](DepositFigures& f) {
    // The limit is 2097151 kbytes either way, because 2097152 x 1024 is 2^31, one past the signed
    // 32-bit maximum. Starting ten above the floor, a deposit of 10 just reaches it and 11 passes
    // it. The credits of 2^33 are large enough not to bind.
    f.NetCreditKbytes = -2097151 + 10;
    f.HostCredits = int64_t{1} << 33;
    f.SessionKbytesLeft = 65535;
  });
  const DepositFigures near_high = host([](DepositFigures& f) {
    // A withdrawal raises the net change, so 10 reaches the ceiling and 11 passes it. The session
    // stands at 65535 here, and the table still expects 10 to be accepted, unlike the full session
    // without host bounds above.
    f.NetCreditKbytes = 2097151 - 10;
    f.SessionKbytesLeft = 65535;
    f.KbyteBalance = 50000;
    f.MaxKbyteWithdrawalPerDay = 50000;
  });
  const JudgeCase cases[] = {
      {"time deposit of the whole bank", bank100, Teller::TimeDeposit, "100", AmountVerdict::Accepted},
      {"time deposit past the bank", bank100, Teller::TimeDeposit, "101", AmountVerdict::Refused},
      {"a bank past 16 bits leaves the other bounds", bank_large, Teller::TimeDeposit, "595",
       AmountVerdict::Accepted},
      {"the session still keeps five minutes", bank_large, Teller::TimeDeposit, "596", AmountVerdict::Refused},
      {"kbyte deposit of the whole credits", bank100, Teller::KbyteDeposit, "10240", AmountVerdict::Accepted},
      {"kbyte deposit past the credits", bank100, Teller::KbyteDeposit, "10241", AmountVerdict::Refused},
      {"credits div 1024", odd_credits, Teller::KbyteDeposit, "5", AmountVerdict::Accepted},
      {"a part kbyte is not deposited", odd_credits, Teller::KbyteDeposit, "6", AmountVerdict::Refused},
      {"net credit change reaching its floor", near_low, Teller::KbyteDeposit, "10", AmountVerdict::Accepted},
      {"net credit change past its floor", near_low, Teller::KbyteDeposit, "11", AmountVerdict::Refused},
      {"net credit change reaching its ceiling", near_high, Teller::KbyteWithdrawal, "10", AmountVerdict::Accepted},
      {"net credit change past its ceiling", near_high, Teller::KbyteWithdrawal, "11", AmountVerdict::Refused},
      {"withdrawals are not bound by the bank", host([](DepositFigures& f) { f.HostMinuteBank = 0; }),
       Teller::TimeWithdrawal, "100", AmountVerdict::Accepted},
  };
  for (const JudgeCase& c : cases) {
    EXPECT_EQ(JudgeDeposit(c.f, c.teller, AmountValue(c.typed)), c.verdict) << c.what;
  }
  // The host's bounds are part of the room itself, not just of the verdict: without them these two
  // would be 600 and 20000. Credits below zero leave no room at all.
  EXPECT_EQ(TimeDepositRoom(bank100), 100);
  EXPECT_EQ(KbyteDepositRoom(odd_credits), 5);
  EXPECT_EQ(KbyteDepositRoom(host([](DepositFigures& f) { f.HostCredits = -1; })), 0);
}

// Comparing the whole struct also catches a figure that moved when it should not have. Today's
// totals rise for deposits and withdrawals alike, and the change returned is seen from the
// session: -10 when the caller deposits 10, +10 when the caller withdraws it.
TEST(ApplyDeposit, EachTransactionMovesItsOwnFigures) {
  const DepositFigures f = Roomy();
  struct Case {
    Teller teller;
    DepositFigures expected;
    int32_t time_change, kbyte_change;
  };
  auto with = [&](auto change) {
    DepositFigures e = f;
    change(e);
    return e;
  };
  const Case cases[] = {
      {Teller::TimeDeposit,
       with([](DepositFigures& e) { e.TimeBalance = 110; e.TimeDepositedToday = 10; e.SessionTimeLeft = 590; }),
       -10, 0},
      {Teller::KbyteDeposit,
       with([](DepositFigures& e) { e.KbyteBalance = 1010; e.KbytesDepositedToday = 10; e.SessionKbytesLeft = 19990; }),
       0, -10},
      {Teller::TimeWithdrawal,
       with([](DepositFigures& e) { e.TimeBalance = 90; e.TimeWithdrawnToday = 10; e.SessionTimeLeft = 610; }),
       10, 0},
      {Teller::KbyteWithdrawal,
       with([](DepositFigures& e) { e.KbyteBalance = 990; e.KbytesWithdrawnToday = 10; e.SessionKbytesLeft = 20010; }),
       0, 10},
  };
  for (const Case& c : cases) {
    DepositEffect e = ApplyDeposit(f, c.teller, 10);
    EXPECT_EQ(e.figures, c.expected) << static_cast<int>(c.teller);
    EXPECT_EQ(e.session_time_change, c.time_change);
    EXPECT_EQ(e.session_kbyte_change, c.kbyte_change);
  }
}

TEST(ApplyDeposit, ThirtyMinutesLeftDepositingTwentyFiveKeepsFive) {
  DepositFigures f = Roomy();
  f.SessionTimeLeft = 30;
  // ASSERT stops the test here, since the figures checked below only mean something for an amount
  // that was accepted.
  ASSERT_EQ(JudgeDeposit(f, Teller::TimeDeposit, 25), AmountVerdict::Accepted);
  DepositEffect e = ApplyDeposit(f, Teller::TimeDeposit, 25);
  EXPECT_EQ(e.figures.SessionTimeLeft, 5);
  EXPECT_EQ(e.figures.TimeBalance, 125);
  // Nothing more may go in: the reserve refuses even one minute.
  EXPECT_EQ(JudgeDeposit(e.figures, Teller::TimeDeposit, 1), AmountVerdict::Refused);
}

TEST(ApplyDeposit, WithdrawingTheWholeBalanceLeavesZero) {
  DepositFigures f = Roomy();
  // The room is min(1000, 30000) = 1000, the whole balance. Afterwards 29000 kbytes of the daily
  // maximum remain, but the empty balance brings the room to 0.
  DepositEffect e = ApplyDeposit(f, Teller::KbyteWithdrawal, KbyteWithdrawalRoom(f));
  EXPECT_EQ(e.figures.KbyteBalance, 0);
  EXPECT_EQ(e.figures.KbytesWithdrawnToday, 1000);
  EXPECT_EQ(KbyteWithdrawalRoom(e.figures), 0);
}

}  // namespace
}  // namespace door

namespace door {
namespace {

TEST(DepositFiguresOf, EveryFigureFromItsOwnField) {
  // Distinct values everywhere, so a field taken from its neighbour shows.
  records::UserAccount account;
  account.KbyteBalance = 1;
  account.TimeBalance = 2;
  account.KbytesDepositedToday = 3;
  account.KbytesWithdrawnToday = 4;
  account.TimeDepositedToday = 5;
  account.TimeWithdrawnToday = 6;
  account.TimeTransferredToday = 7;
  account.KbytesTransferredToday = 8;
  account.SecurityLevel = 9;
  records::SessionLimits limits;
  limits.MaxTimeBalance = 10;
  limits.MaxKbyteBalance = 11;
  limits.MaxTimeWithdrawalPerDay = 12;
  limits.MaxKbyteWithdrawalPerDay = 13;
  limits.MaxKbyteDepositPerDay = 14;
  limits.MaxTimeDepositPerDay = 15;
  limits.BlockCost = 16;

  DepositFigures f = DepositFiguresOf(account, limits, 17, 18);
  // The braces fill the struct by position: the time figure comes before the kbyte figure in each
  // pair, whatever the order in the account. Inserting or reordering members of DepositFigures
  // shifts these values and the other positional lists in this file.
  EXPECT_EQ(f, (DepositFigures{2, 1, 5, 3, 6, 4, 10, 11, 15, 14, 12, 13, 17, 18}));

  // Just the first six values, the balances and today's totals, have a place in the account; the
  // zeros fill the limits and the session figures.
  DepositFigures changed{20, 21, 22, 23, 24, 25, 0, 0, 0, 0, 0, 0, 0, 0};
  StoreDepositFigures(changed, account);
  EXPECT_EQ(account.TimeBalance, 20);
  EXPECT_EQ(account.KbyteBalance, 21);
  EXPECT_EQ(account.TimeDepositedToday, 22);
  EXPECT_EQ(account.KbytesDepositedToday, 23);
  EXPECT_EQ(account.TimeWithdrawnToday, 24);
  EXPECT_EQ(account.KbytesWithdrawnToday, 25);
  EXPECT_EQ(account.TimeTransferredToday, 7);  // a deposit never touches these
  EXPECT_EQ(account.KbytesTransferredToday, 8);
  EXPECT_EQ(account.SecurityLevel, 9);
}

}  // namespace
}  // namespace door
