// setdesk's limits manager and account manager, run for real on a
// pseudo-terminal.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "setdesk_session.h"
#include "support/record_bytes.h"

namespace {

using namespace setdesk_test;
using testing_support::DirectoryNames;
using testing_support::Hex;
using testing_support::ReadBytes;
using testing_support::TempDir;
using testing_support::U16;
using testing_support::WriteBytes;

// The manager writes a full table as soon as it opens and sorts it again after each edit, highest
// level first, so a row number in this test counts positions after the sort before it. An entry is
// 103 bytes: 81 reserved, eight 16-bit limits, a 16-bit cost at offset 97 and a four-byte level at
// 99.
TEST(SetdeskLimits, CreatesFourteenEntriesSortsAfterEveryPassAndStoresMinusOneAs65535) {
  TempDir dir;
  SetdeskSession s(dir.path());
  OpenLimitsManager(s);
  std::string empty_entry;
  for (int i = 0; i < 97; ++i) empty_entry += "00 ";
  empty_entry += "01 00 00 00 00 00 ";  // BlockCost 1, level 0
  std::string all;
  for (int i = 0; i < 14; ++i) all += empty_entry;
  // The file is read before any row is edited, so the fourteen entries come from opening the
  // manager and not from an edit.
  EXPECT_EQ(ReadBytes(dir / "Limits.Cfg"), Hex(all));
  EXPECT_TRUE(s.ScreenHas("0       0       0       0       0       0       0       1")) << s.Dump();

  EditLimitsRow(s, 1, "100", "60");
  EditLimitsRow(s, 2, "50");
  EditLimitsRow(s, 3, "20");
  // Row 5 is edited while row 4 is still empty. The sort then moves level 10 up past the empty
  // entry, which is why it is expected on screen row 10, the fourth of the list.
  EditLimitsRow(s, 5, "10");
  // Rows 7 to 10 of the screen hold the first four entries.
  EXPECT_NE(s.Row(7).find("100     60      0"), std::string::npos) << s.Dump();
  EXPECT_NE(s.Row(8).find("50      0"), std::string::npos) << s.Dump();
  EXPECT_NE(s.Row(9).find("20      0"), std::string::npos) << s.Dump();
  EXPECT_NE(s.Row(10).find("10      0"), std::string::npos) << s.Dump();
  // The new level is stored as 65535, so it sorts above 100 and pushes the others down one row:
  // 65535, 100, 50, 20, 10.
  EditLimitsRow(s, 6, "-1");
  EXPECT_NE(s.Row(7).find("65535   0"), std::string::npos) << s.Dump();
  // Letters as a level clear the row (20 now stands in row 4); no further
  // column is asked.
  for (int i = 1; i < 4; ++i) s.Keys(kDown);
  s.Keys(kEnter);
  s.Retype("abc");
  // The title coming back straight after the level shows that the row's edit ended there. A valid
  // level would have gone on to the next column.
  ASSERT_TRUE(s.WaitFor("Edit User Limits Configuration")) << s.Dump();
  s.Esc();
  ASSERT_TRUE(s.WaitFor("Save Without Exit")) << s.Dump();
  s.Keys(kUp);
  s.Keys(kEnter);  // Exit Without Save: the table is already written
  EXPECT_EQ(s.Finish(), 0);

  auto table = ReadBytes(dir / "Limits.Cfg");
  ASSERT_EQ(table.size(), 1442u);
  EXPECT_EQ(Level(table, 0), 65535u);
  EXPECT_EQ(Level(table, 1), 100u);
  // The 100 entry is second, so it starts at byte 103 and its first limit lies at 103 + 81 = 184.
  EXPECT_EQ(U16(table, 103 + 81), 60);  // MaxTimeBalance of the 100 entry
  EXPECT_EQ(Level(table, 2), 50u);
  EXPECT_EQ(Level(table, 3), 10u);
  // With 20 cleared, four levels remain and entries 4 to 13 are empty. The cleared one must look
  // like those never used: level 0 and cost 1, not cost 0.
  for (size_t e = 4; e < 14; ++e) {
    EXPECT_EQ(Level(table, e), 0u) << e;
    EXPECT_EQ(U16(table, e * 103 + 97), 1) << e;
  }
  // The listing is compared whole, so a temporary copy left behind by one of the many rewrites
  // would fail here.
  EXPECT_EQ(DirectoryNames(dir.path()), (std::vector<std::string>{"Limits.Cfg", "Tolvane.Cfg"}));
}

// Two visits to the manager in one session: the first checks that leaving without an edit still
// sorts the file, the second that clearing a row resets its limits but not the 81 bytes in front
// of them.
TEST(SetdeskLimits, AClearedRowKeepsItsReservedBytesAndEscRewritesSorted) {
  TempDir dir;
  // Entry 0 level 30 with reserved bytes ab..., entry 1 level 40 (out of
  // order), the rest empty.
  std::string h;
  for (int i = 0; i < 81; ++i) h += "ab ";
  // After the reserved bytes come the limits 5 to 10 and two zeros, cost 2 and level 0x1e = 30.
  // None of the limits is 0 by chance among the first six, so a limit that survives the clearing
  // shows up.
  h += "05 00 06 00 07 00 08 00 09 00 0a 00 00 00 00 00 02 00 1e 00 00 00 ";
  std::string second;
  for (int i = 0; i < 81; ++i) second += "00 ";
  second += "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00 28 00 00 00 ";
  h += second;
  std::string empty;
  for (int i = 0; i < 97; ++i) empty += "00 ";
  empty += "01 00 00 00 00 00 ";
  for (int i = 0; i < 12; ++i) h += empty;
  WriteBytes(dir / "Limits.Cfg", Hex(h));
  // The rewrite has to carry the file's permissions over; the mode is read back after the sort
  // below.
  chmod((dir / "Limits.Cfg").c_str(), 0640);
  {
    SetdeskSession s(dir.path());
    OpenLimitsManager(s);
    s.Esc();  // no edit: still rewritten in sorted order
    ASSERT_TRUE(s.WaitFor("Save Without Exit")) << s.Dump();
    auto sorted = ReadBytes(dir / "Limits.Cfg");
    ASSERT_EQ(sorted.size(), 1442u);
    EXPECT_EQ(Level(sorted, 0), 40u);
    EXPECT_EQ(Level(sorted, 1), 30u);
    struct stat st {};
    ASSERT_EQ(stat((dir / "Limits.Cfg").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    s.Keys(kEnter);  // Limits Manager again (its entry stays highlighted)
    ASSERT_TRUE(s.WaitFor("Sec     MTime")) << s.Dump();
    // Level 40 now comes first, so one step down reaches the 30 entry, which stood in the first
    // row when the file was written.
    s.Keys(kDown);
    s.Keys(kEnter);  // the 30 entry
    // Ctrl-Y empties the field, which holds the old level 30. Enter alone would hand that value
    // back.
    s.Keys(kCtrlY);
    s.Keys(kEnter);  // an empty level clears the row
    ASSERT_TRUE(s.WaitFor("Edit User Limits Configuration")) << s.Dump();
    s.Esc();
    ASSERT_TRUE(s.WaitFor("Save Without Exit")) << s.Dump();
    s.Keys(kUp);
    s.Keys(kEnter);
    EXPECT_EQ(s.Finish(), 0);
  }
  auto table = ReadBytes(dir / "Limits.Cfg");
  ASSERT_EQ(table.size(), 1442u);
  EXPECT_EQ(Level(table, 0), 40u);
  // The cleared entry: reserved bytes kept, limits 0, cost 1, level 0.
  std::string cleared;
  for (int i = 0; i < 81; ++i) cleared += "ab ";
  for (int i = 0; i < 16; ++i) cleared += "00 ";
  cleared += "01 00 00 00 00 00";
  // Bytes 103 to 205 are the second entry. Its level 0 ties with the twelve empty entries behind
  // it, and it is still expected ahead of them, so the sort must keep the order of equal levels.
  EXPECT_EQ(std::vector<uint8_t>(table.begin() + 103, table.begin() + 206), Hex(cleared));
}

// ---- Accounts ----------------------------------------------------------------

TEST(SetdeskAccounts, AddRefusesADuplicateEvenWhenMarkedAndAppendsANewAccount) {
  TempDir dir;
  auto existing = Account("ANN SMITH", kMarked);
  WriteBytes(dir / "Tolvane.Dat", existing);
  SetdeskSession s(dir.path());
  OpenAccountManager(s);
  Pick(s, 1, 1);
  ASSERT_TRUE(s.WaitFor("Tolvane v0.50 - Add User Account")) << s.Dump();
  ASSERT_TRUE(s.WaitFor("Enter UserName :")) << s.Dump();
  s.Keys("Ann Smith");
  s.Keys(kEnter);
  ASSERT_TRUE(s.WaitFor("This User Already Exists! Press A Key ..")) << s.Dump();
  s.Keys("x");
  ASSERT_TRUE(s.WaitFor("Sort Accounts")) << s.Dump();
  // A refused name must leave the file byte for byte as it was, with the mark still set.
  EXPECT_EQ(ReadBytes(dir / "Tolvane.Dat"), existing);

  Pick(s, 1, 1);
  ASSERT_TRUE(s.WaitFor("Enter UserName :")) << s.Dump();
  s.Keys("Bob Jones");
  s.Keys(kEnter);
  ASSERT_TRUE(s.WaitFor("KByte Balance  :")) << s.Dump();
  s.Keys("120");
  s.Keys(kEnter);
  ASSERT_TRUE(s.WaitFor("Time Balance   :")) << s.Dump();
  s.Keys("45");
  s.Keys(kEnter);
  ASSERT_TRUE(s.WaitFor("User Security  :")) << s.Dump();
  s.Keys("10");
  s.Keys(kEnter);
  ASSERT_TRUE(s.WaitFor("Allow Robbery? :")) << s.Dump();
  s.Keys("q");  // not an answer
  s.Keys("y");
  ASSERT_TRUE(s.WaitFor("Save This User, Are You SURE? (Y/N) :")) << s.Dump();
  s.Keys("Y");
  ASSERT_TRUE(s.WaitFor("Sort Accounts")) << s.Dump();

  Pick(s, 1, 1);  // one more, not saved
  ASSERT_TRUE(s.WaitFor("Enter UserName :")) << s.Dump();
  s.Keys("Cy Young");
  s.Keys(kEnter);
  // Enter on each of the three number fields takes what is offered there and leads on to the
  // robbery question.
  for (int i = 0; i < 3; ++i) s.Keys(kEnter);
  s.Keys("n");
  ASSERT_TRUE(s.WaitFor("Save This User, Are You SURE? (Y/N) :")) << s.Dump();
  s.Keys("n");
  ExitWithoutSave(s);

  // Bob's record is spelled out byte by byte instead of built with Account, so the layout is
  // checked independently. The header fills bytes 0 to 79, the state is byte 80, the name length
  // byte 81, and the total is 356.
  std::string bob =
      "54 6f 6c 76 61 6e 65 20 76 30 2e 35 30 20 20 55 73 65 72 20 41 63 63 6f 75 6e 74 20 44 61 74 61 42 61 73 "
      "65 20 46 69 6c 65 ";  // "Tolvane v0.50  User Account DataBase File"
  for (int i = 0; i < 39; ++i) bob += "20 ";
  bob += "1a 09 42 6f 62 20 4a 6f 6e 65 73 ";  // live, "Bob Jones"
  for (int i = 0; i < 246; ++i) bob += "00 ";
  bob += "78 00 2d 00 ";  // 120 kbytes, 45 minutes
  for (int i = 0; i < 12; ++i) bob += "00 ";
  bob += "0a 00 01";  // level 10, robbery allowed
  auto expected = existing;
  auto bob_bytes = Hex(bob);
  expected.insert(expected.end(), bob_bytes.begin(), bob_bytes.end());
  // Comparing the whole file also proves that Cy Young was not stored and that the marked record
  // in front was not reused for Bob.
  EXPECT_EQ(ReadBytes(dir / "Tolvane.Dat"), expected);
}

// "Eve Sssrsrqprsqqqspqqppp" has the name hash of "Ann Smith" (0x30C6F59E
// in capitals). Add Account refuses it in a message box when Ann's account
// is there (marked deleted too) as the name is entered, and again when a
// door made Ann's account while the sysop filled in the fields; the file
// keeps what it held.
TEST(SetdeskAccounts, AddRefusesANameWithAnotherAccountsHash) {
  const std::string eve = "Eve Sssrsrqprsqqqspqqppp";
  for (bool ann_meanwhile : {false, true}) {
    SCOPED_TRACE(ann_meanwhile ? "Ann's account made before the save" : "Ann's account marked deleted");
    TempDir dir;
    const auto bob = Account("Bob Jones", kLive);
    // In the first pass Ann's marked record is there from the start. In the second the file holds
    // Bob alone, so the check made when the name is entered finds nothing.
    std::vector<uint8_t> held = ann_meanwhile ? bob : Cat({bob, Account("ANN SMITH", kMarked)});
    WriteBytes(dir / "Tolvane.Dat", held);
    SetdeskSession s(dir.path());
    OpenAccountManager(s);
    Pick(s, 1, 1);
    ASSERT_TRUE(s.WaitFor("Enter UserName :")) << s.Dump();
    s.Keys(eve);
    s.Keys(kEnter);
    if (ann_meanwhile) {
      for (int i = 0; i < 3; ++i) s.Keys(kEnter);
      s.Keys("n");
      ASSERT_TRUE(s.WaitFor("Save This User, Are You SURE? (Y/N) :")) << s.Dump();
      // The file changes while the save question is open. Saving must look at the file again;
      // relying on the earlier check would append Eve beside Ann.
      held = Cat({bob, Account("Ann Smith", kLive)});
      WriteBytes(dir / "Tolvane.Dat", held);
      s.Keys("Y");
    }
    ASSERT_TRUE(s.WaitFor("This name cannot open an account here. Please ask the SysOp.")) << s.Dump();
    ASSERT_TRUE(s.WaitFor("Press a key to go on.")) << s.Dump();
    s.Keys("x");
    ASSERT_TRUE(s.WaitFor("Sort Accounts")) << s.Dump();
    EXPECT_EQ(ReadBytes(dir / "Tolvane.Dat"), held);
    ExitWithoutSave(s);
  }
}

// One file goes through search, deletion, listing and editing in turn, so each part depends on the
// state the one before it left. The search matches any part of a name and ignores case: "smi"
// finds Ann Smith and John Smithers and passes over Bob.
TEST(SetdeskAccounts, SearchOffersMatchesInFileOrderDeleteMarksOnlyThePickAndListShowsTheMark) {
  TempDir dir;
  auto ann = Account("Ann Smith", kLive, 5, 7);
  auto bob = Account("Bob Jones", kLive);
  auto john = Account("John Smithers", kLive, 40000, 12, 20, 0);
  WriteBytes(dir / "Tolvane.Dat", Cat({ann, bob, john}));
  SetdeskSession s(dir.path());
  OpenAccountManager(s);

  Pick(s, 1, 2);  // Edit Account
  ASSERT_TRUE(s.WaitFor("Tolvane v0.50 - Account Editor")) << s.Dump();
  s.Keys("smi");
  s.Keys(kEnter);
  ASSERT_TRUE(s.WaitFor("User Found: Ann Smith. Edit? (Y/N/Q):")) << s.Dump();
  s.Keys("n");
  ASSERT_TRUE(s.WaitFor("User Found: John Smithers. Edit? (Y/N/Q):")) << s.Dump();
  EXPECT_FALSE(s.ScreenHas("Ann Smith"));  // the line was cleared
  s.Keys("n");
  ASSERT_TRUE(s.WaitFor("Sorry, no user match found. Press a key.")) << s.Dump();
  s.Keys("x");

  // The menu keeps its highlight on the entry used last, so the first number has to follow the
  // previous pick (2 here) and the second is the entry wanted.
  Pick(s, 2, 3);  // Delete Account
  ASSERT_TRUE(s.WaitFor("Tolvane v0.50 - Account Deletion")) << s.Dump();
  s.Keys("SMI");
  s.Keys(kEnter);
  ASSERT_TRUE(s.WaitFor("User Found: Ann Smith. Delete? (Y/N/Q):")) << s.Dump();
  s.Keys("n");
  ASSERT_TRUE(s.WaitFor("User Found: John Smithers. Delete? (Y/N/Q):")) << s.Dump();
  s.Keys("y");
  ASSERT_TRUE(s.WaitFor("Sort Accounts")) << s.Dump();
  auto marked_john = john;
  // Deletion changes the state byte at offset 80 and nothing else; the record stays in its place
  // until a sort removes it.
  marked_john[80] = kMarked;
  EXPECT_EQ(ReadBytes(dir / "Tolvane.Dat"), Cat({ann, bob, marked_john}));

  Pick(s, 3, 4);  // List Accounts
  ASSERT_TRUE(s.WaitFor("END OF USER LIST (Total: 3) - Press A Key ...")) << s.Dump();
  EXPECT_TRUE(s.ScreenHas("Username:                          Time   Kbytes   Rob Bank")) << s.Dump();
  int row = s.RowWith("John Smithers");
  ASSERT_GT(row, 0) << s.Dump();
  EXPECT_EQ(s.screen().CellText(row, 9), "■");
  EXPECT_EQ(s.screen().CellText(s.RowWith("Ann Smith"), 9), " ");
  // Time at window column 37, kbytes at 44, robbery at 53 (screen 45, 52, 61).
  EXPECT_EQ(s.screen().CellText(row, 45) + s.screen().CellText(row, 46), "12");
  // Kbytes 40000 takes columns 52 to 56. Its first and last digits, "4" and "0", are joined to
  // "40", which pins both ends of the field.
  EXPECT_EQ(s.screen().CellText(row, 52) + s.screen().CellText(row, 56), "40");
  EXPECT_EQ(s.screen().CellText(row, 61) + s.screen().CellText(row, 62), "No");
  EXPECT_EQ(s.screen().ColourAt(row, 45).foreground, 11);
  s.Keys("x");

  // The editor shows the mark; clearing it and a balance are written on Esc.
  Pick(s, 4, 2);
  // This matches John alone, and although he is marked the editor still offers him, which is how a
  // deletion can be undone.
  s.Keys("smithers");
  s.Keys(kEnter);
  s.Keys("y");
  ASSERT_TRUE(s.WaitFor("Editing Account: John Smithers (To be deleted)")) << s.Dump();
  ASSERT_TRUE(s.WaitFor("User Deleted (YES)")) << s.Dump();
  EXPECT_TRUE(s.ScreenHas("Rob Bank Priveledge (NO)"));
  s.Keys(kUp);  // wraps to entry 11
  s.Keys(kEnter);
  ASSERT_TRUE(s.WaitFor("User Deleted (NO)")) << s.Dump();
  s.Keys(kDown);  // wraps to entry 1, Kbyte Balance
  s.Keys(kEnter);
  ASSERT_TRUE(s.WaitFor("40000")) << s.Dump();
  s.Retype("777");
  s.Esc();
  ASSERT_TRUE(s.WaitFor("Sort Accounts")) << s.Dump();
  // The expected record starts from the unmarked john, because the toggle must put the live state
  // back in byte 80.
  auto edited_john = john;
  // The balance is stored low byte first: 777 is 0x0309, so byte 337 becomes 9 and byte 338
  // becomes 3.
  edited_john[337] = 777 & 0xFF;
  edited_john[338] = 777 >> 8;
  EXPECT_EQ(ReadBytes(dir / "Tolvane.Dat"), Cat({ann, bob, edited_john}));
  ExitWithoutSave(s);
}

// Surnames give Adams, Brown, Smith, and within Adams Bob comes before Zed. The differing balances
// tell the records apart, so a swap of the two Zeds, equal apart from case, would be noticed.
TEST(SetdeskAccounts, SortOrdersBySurnameThenFirstNameAndRemovesMarkedAccounts) {
  TempDir dir;
  auto zed = Account("Zed Adams", kLive, 1);
  auto amy = Account("Amy Brown", kLive, 2);
  auto adam = Account("Adam Smith", kMarked, 3);
  auto bob = Account("Bob Adams", kLive, 4);
  auto john = Account("John Smith", kLive, 5);
  auto zed_again = Account("ZED ADAMS", kLive, 6);  // equal keys keep their order
  WriteBytes(dir / "Tolvane.Dat", Cat({zed, amy, adam, bob, john, zed_again}));
  chmod((dir / "Tolvane.Dat").c_str(), 0640);
  SetdeskSession s(dir.path());
  OpenAccountManager(s);
  Pick(s, 1, 5);
  ASSERT_TRUE(s.WaitFor("▌User Sorter▐")) << s.Dump();
  ASSERT_TRUE(s.WaitFor("Sorting Tolvane UserFile, Please Wait .. Press A Key ..")) << s.Dump();
  s.Keys("x");
  ASSERT_TRUE(s.WaitFor("Sort Accounts")) << s.Dump();
  EXPECT_EQ(ReadBytes(dir / "Tolvane.Dat"), Cat({bob, zed, zed_again, amy, john}));
  struct stat st {};
  ASSERT_EQ(stat((dir / "Tolvane.Dat").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // The lock file Tolvane.Lck stays after the sort, but no working copy of the user file may.
  EXPECT_EQ(DirectoryNames(dir.path()), (std::vector<std::string>{"Tolvane.Cfg", "Tolvane.Dat", "Tolvane.Lck"}));
  ExitWithoutSave(s);
}

// The sort leaves a file of zero bytes instead of removing it, and the list then treats that empty
// file like a missing one.
TEST(SetdeskAccounts, AnAllMarkedFileSortsToEmptyAndThenHasNoUserFile) {
  TempDir dir;
  WriteBytes(dir / "Tolvane.Dat", Cat({Account("Ann Smith", kMarked), Account("Bob Jones", kMarked)}));
  SetdeskSession s(dir.path());
  OpenAccountManager(s);
  Pick(s, 1, 5);
  ASSERT_TRUE(s.WaitFor("Press A Key ..")) << s.Dump();
  s.Keys("x");
  ASSERT_TRUE(s.WaitFor("Sort Accounts")) << s.Dump();
  EXPECT_EQ(ReadBytes(dir / "Tolvane.Dat").size(), 0u);
  Pick(s, 5, 4);  // List Accounts
  ASSERT_TRUE(s.WaitFor("Sorry, Tolvane Userfile doesn't exist.. Press a key.")) << s.Dump();
  s.Keys("x");
  ASSERT_TRUE(s.WaitFor("Sort Accounts")) << s.Dump();
  ExitWithoutSave(s);
}

TEST(SetdeskAccounts, ListPausesAfterTheEleventhLine) {
  TempDir dir;
  std::vector<std::vector<uint8_t>> users;
  // The names run from "User A" to "User L", so "User K" is the eleventh line and "User L" the
  // first one after the pause.
  for (int i = 0; i < 12; ++i) users.push_back(Account("User " + std::string(1, static_cast<char>('A' + i)), kLive));
  WriteBytes(dir / "Tolvane.Dat", Cat(users));
  SetdeskSession s(dir.path());
  OpenAccountManager(s);
  Pick(s, 1, 4);
  ASSERT_TRUE(s.WaitFor("Press A Key To Continue ...")) << s.Dump();
  EXPECT_TRUE(s.ScreenHas("User K"));
  EXPECT_FALSE(s.ScreenHas("User L"));
  s.Keys("x");
  ASSERT_TRUE(s.WaitFor("END OF USER LIST (Total: 12) - Press A Key ...")) << s.Dump();
  EXPECT_TRUE(s.ScreenHas("User L"));
  // The key press starts a fresh page: the earlier lines are gone, not scrolled up.
  EXPECT_FALSE(s.ScreenHas("User K"));
  s.Keys("x");
  ExitWithoutSave(s);
}

}  // namespace

namespace {

// A whole table takes 14 * 103 = 1442 bytes, so 500 bytes cannot hold one. setdesk must stop with
// the error number as its exit code, put the terminal back and leave the short file alone.
TEST(SetdeskTerminal, AFileFailureEndsWithItsErrorNumberAndTheTerminalRestored) {
  TempDir dir;
  WriteBytes(dir / "Limits.Cfg", std::vector<uint8_t>(500, 0));  // fewer than 14 entries
  SetdeskSession s(dir.path());
  OpenAccountManager(s);  // the menu is up: raw mode and the alternate screen
  s.Keys(kRight);
  ASSERT_TRUE(s.WaitFor("Save Without Exit")) << s.Dump();
  for (int i = 0; i < 3; ++i) s.Keys(kDown);
  s.Keys(kEnter);  // Limits Manager: the table cannot be read
  EXPECT_EQ(s.Finish(), 5);  // EIO
  const std::string& out = s.process().Output();
  // The first switch to the alternate screen is compared with the last switch back, and a second
  // switch in is ruled out below. Together they show the full screen was not entered again after
  // the failure.
  size_t entered = out.find("\x1b[?1049h");
  size_t left = out.rfind("\x1b[?1049l");
  ASSERT_NE(entered, std::string::npos);
  ASSERT_NE(left, std::string::npos);
  EXPECT_LT(entered, left);
  EXPECT_EQ(out.find("\x1b[?1049h", entered + 1), std::string::npos);
  EXPECT_NE(s.process().ErrorOutput().find("Limits.Cfg"), std::string::npos) << s.process().ErrorOutput();
  EXPECT_EQ(ReadBytes(dir / "Limits.Cfg"), std::vector<uint8_t>(500, 0));  // never repaired
}

// Standard error shares the pseudo-terminal here, so the report and the screen codes arrive in one
// stream and their order can be compared.
TEST(SetdeskTerminal, AnErrorReportOnTheTerminalComesAfterTheFullScreenIsGone) {
  TempDir dir;
  WriteBytes(dir / "Limits.Cfg", std::vector<uint8_t>(500, 0));
  SetdeskSession s(dir.path(), {}, {"RA"}, /*separate_stderr=*/false);
  Started(s);
  for (int i = 0; i < 3; ++i) s.Keys(kDown);
  s.Keys(kEnter);
  EXPECT_EQ(s.Finish(), 5);
  const std::string& out = s.process().Output();
  size_t left = out.rfind("\x1b[?1049l");
  // The search starts at the last switch back, so a mention of the file name drawn earlier on the
  // full screen does not count. The fallback to 0 gives a valid start if that switch is absent,
  // which the next check then reports.
  size_t report = out.find("Limits.Cfg", left == std::string::npos ? 0 : left);
  ASSERT_NE(left, std::string::npos);
  EXPECT_NE(report, std::string::npos) << out.substr(left);
}

}  // namespace
