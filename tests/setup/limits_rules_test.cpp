/*
 * Checks how a limits entry is shown as a row, reset by level zero and edited column by column.
 * The entries are built in memory, so no limits file is needed. The column table ties the parts
 * together: a value set through a column must land in the matching field.
 */
#include "setup/limits_rules.h"

#include <gtest/gtest.h>

namespace setup {
namespace {

TEST(LimitsRules, RowShowsTheColumnsInHeadingOrderPaddedToFive) {
  // Each field gets a different number, so two swapped columns would change the row.
  records::LimitsEntry e;
  e.SecurityLevel = 100;
  e.MaxTimeBalance = 1;
  e.MaxKbyteBalance = 2;
  e.MaxTimeWithdrawalPerDay = 3;
  e.MaxKbyteWithdrawalPerDay = 4;
  e.MaxKbyteDepositPerDay = 5;
  e.MaxTimeDepositPerDay = 6;
  e.BlockCost = 65535;
  // Sec, MTime, MKbyte, MTDep, MKDep, MTWd, MKWd, COST
  EXPECT_EQ(LimitsRow(e), "100     1       2       6       5       3       4       65535");
  // Eight fields of 5 and seven gaps of 3 make 61.
  EXPECT_EQ(LimitsRow(e).size(), 61u);
  records::LimitsEntry empty;
  EXPECT_EQ(LimitsRow(empty), "0       0       0       0       0       0       0       1    ");
  // A 32-bit level from a damaged file shows its low word.
  empty.SecurityLevel = 0x12345;
  EXPECT_EQ(LimitsRow(empty).substr(0, 5), "9029 ");
}

TEST(LimitsRules, LevelZeroClearsTheEntryButKeepsTheReservedBytes) {
  records::LimitsEntry e;
  e.Reserved.fill(0xAB);
  e.SecurityLevel = 30;
  e.MaxTimeBalance = 9;
  e.Spare1 = 4;
  e.BlockCost = 7;
  EXPECT_FALSE(ApplyLevel(e, 0));
  EXPECT_EQ(e.SecurityLevel, 0);
  EXPECT_EQ(e.MaxTimeBalance, 0);
  EXPECT_EQ(e.Spare1, 0);
  // The cost goes back to 1, the value a fresh entry has, not to 0.
  EXPECT_EQ(e.BlockCost, 1);
  for (uint8_t b : e.Reserved) EXPECT_EQ(b, 0xAB);
  EXPECT_TRUE(ApplyLevel(e, 65535));
  EXPECT_EQ(e.SecurityLevel, 65535);  // zero upper bits
}

TEST(LimitsRules, ColumnsAndPrompts) {
  ASSERT_EQ(kLimitsColumns.size(), 8u);
  const int columns[] = {2, 10, 18, 26, 34, 42, 50, 58};
  // The step of 8 matches a row's 5 characters and 3 blanks.
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(kLimitsColumns[i].window_column, columns[i]);
  EXPECT_STREQ(kLimitsColumns[7].prompt, "Enter Cost Of A 50 Kbyte Block In Minutes");
  records::LimitsEntry e;
  SetColumnValue(e, kLimitsColumns[3], 44);
  EXPECT_EQ(e.MaxTimeDepositPerDay, 44);
  SetColumnValue(e, kLimitsColumns[0], 65535);
  EXPECT_EQ(ColumnValue(e, kLimitsColumns[0]), 65535);
}

}  // namespace
}  // namespace setup
