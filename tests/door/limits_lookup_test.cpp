// The door's limits lookups after start-up: a table gone missing during the
// session is reported and chosen from as it was loaded; a level with no
// entry ends the run with the failure lines.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "door_fixture.h"
#include "records/user_file.h"

namespace door_testing {
namespace {

using testing_support::VtermScreen;

records::UserAccount AccountOf(const std::string& name, uint16_t level, uint16_t time) {
  records::UserAccount a = records::NewDoorAccount(name, level, true);
  a.TimeBalance = time;
  return a;
}

// LocalRows: the local screen's rows run together, so a line longer than a
// row is found whole.
std::string LocalRows(const door::Door& door) {
  std::string rows;
  for (int row = 1; row <= 25; ++row) rows += door.io.LocalScreen().RowText(row);
  return rows;
}

TEST(LaterLimitsLookups, ATableRemovedDuringTheSessionIsChosenFromAsLoaded) {
  DoorBoard board;
  Caller caller;
  board.WriteFiles(caller);
  board.AddAccount(AccountOf("Ann Smith", 10, 100));
  board.AddAccount(AccountOf("Bob Brown", 10, 50));
  bool removed = false;
  bool missing_shown = false;
  std::optional<uint16_t> max_time_at_the_end;
  board.after_tick = [&](door::Door& door) {
    // The sysop takes the table away once the caller is at the main menu.
    if (!removed) removed = std::filesystem::remove(board.Path("Limits.Cfg"));
    if (LocalRows(door).find(" \xFA Error: " + door.HomePath("Limits.Cfg") + " doesn't exist! \xFA") !=
        std::string::npos)
      missing_shown = true;
    max_time_at_the_end = door.state.SessionLimits.MaxTimeBalance;
  };
  // T, Bob, yes; 5 minutes; back at the menu, Q.
  board.caller.Idle(100).Type("t").Type("bob\r").Type("y").Type("t").Type("5\r").Idle(100).Type("q");
  EXPECT_EQ(board.Run(), 0);

  ASSERT_TRUE(removed);
  EXPECT_TRUE(missing_shown);
  // Bob's limits came from the table read at start-up (300 minutes at most).
  EXPECT_NE(board.caller.output().find("has space for "), std::string::npos);
  EXPECT_EQ(board.AccountOnFile(0).TimeBalance, 95);
  EXPECT_EQ(board.AccountOnFile(1).TimeBalance, 55);
  // The caller's own limits after the transfer: the same table again.
  EXPECT_EQ(max_time_at_the_end, 300);
  EXPECT_NE(board.LogText().find(" - Ann Smith exited Tolvane."), std::string::npos);
}

TEST(LaterLimitsLookups, ALevelWithoutAnEntryEndsTheRunWithTwoLinesAndOneEmptyLine) {
  DoorBoard board;
  Caller caller;
  board.WriteFiles(caller);
  board.AddAccount(AccountOf("Ann Smith", 10, 100));
  board.AddAccount(AccountOf("Bob Brown", 500, 50));  // above every level of the table
  board.caller.ShowLocalScreen();
  board.caller.Idle(100).Type("t").Type("bob\r").Type("y").Idle(100).Type("q");
  EXPECT_EQ(board.Run(), 0);

  VtermScreen local;
  local.FeedUtf8(board.caller.local_output());
  const auto first = local.Find(" \xFA Error locating User Limit - Make sure to define a MINIMUM and MAXIMUM \xFA");
  const auto second = local.Find(" \xFA Bank Limit (Lowest Possible Access & SysOp Access) \xFA");
  ASSERT_TRUE(first && second) << local.Dump();
  EXPECT_EQ(first->column, 1);
  EXPECT_EQ(second->row, first->row + 1);
  EXPECT_EQ(local.RowText(second->row + 1), "");
  // One empty line, and the cursor at the start of the line after it.
  EXPECT_EQ(local.Cursor().row, second->row + 2);
  EXPECT_EQ(local.Cursor().column, 1);
  EXPECT_EQ(board.AccountOnFile(1).TimeBalance, 50);
  EXPECT_EQ(board.LogText().find("exited"), std::string::npos);
}

}  // namespace
}  // namespace door_testing
