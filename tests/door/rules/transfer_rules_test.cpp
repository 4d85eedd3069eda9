/*
 * Checks how much one user may send another and how a typed amount is judged against that. The
 * space is the smaller of the sender's balance and the recipient's remaining room, and becomes the
 * upper bound for the verdict on the amount.
 */
#include "door/rules/transfer_rules.h"

#include <gtest/gtest.h>

namespace door {
namespace {

TEST(TransferSpace, FromTheRecipientsOwnMaximumAndTheSendersBalance) {
  struct Case {
    const char* what;
    uint16_t recipient_balance, recipient_maximum, sender_balance, space;
  };
  const Case cases[] = {
      {"sender's balance binds", 100, 2000, 300, 300},
      {"recipient's room binds", 1900, 2000, 300, 100},
      {"recipient's maximum above the sender's own", 0, 2000, 2000, 2000},
      {"sender with nothing", 0, 2000, 0, 0},
      {"recipient at his maximum", 500, 500, 300, 0},
      {"recipient above his maximum", 600, 500, 300, 0},
      {"recipient's level allows nothing", 0, 0, 300, 0},
      {"16-bit ends", 0, 65535, 65535, 65535},
      {"16-bit ends, one short", 1, 65535, 65535, 65534},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Minutes and kbytes follow the same rule, so each row must hold for both.
    EXPECT_EQ(TimeSpace(c.recipient_balance, c.recipient_maximum, c.sender_balance), c.space);
    EXPECT_EQ(KbyteSpace(c.recipient_balance, c.recipient_maximum, c.sender_balance), c.space);
  }
}

TEST(JudgeTransfer, Table) {
  struct Case {
    const char* typed;
    uint16_t space;
    AmountVerdict verdict;
  };
  const Case cases[] = {
      {"010", 10, AmountVerdict::Accepted},  // moves 10; the text stays "010" for the log and message
      {"25", 300, AmountVerdict::Accepted},
      {"300", 300, AmountVerdict::Accepted},
      {"301", 300, AmountVerdict::Refused},
      {"1", 0, AmountVerdict::Refused},      // a sender with nothing
      {"-4", 300, AmountVerdict::Refused},
      {"0", 300, AmountVerdict::Nothing},
      {"", 300, AmountVerdict::Nothing},
      {"ten", 300, AmountVerdict::Nothing},
      {"70000", 65535, AmountVerdict::Refused},
  };
  // Text without a number counts as 0 and moves nothing, while negative or too large amounts are
  // refused. 70000 must be judged at full width: wrapped to 16 bits it would be 4464 and pass.
  for (const Case& c : cases) EXPECT_EQ(JudgeTransfer(AmountValue(c.typed), c.space), c.verdict) << c.typed;
  EXPECT_EQ(kTransferRefusal, " This would exceed maximum transfer amount. Press a key ... ");
}

}  // namespace
}  // namespace door
