/*
 * Checks the 130-byte bank book record and the file made of such records. Open creates the file
 * with record 0, which List skips, so entries start at record 1. Append takes the action and
 * amounts from its caller, adds the hash of the name given to Open and the date and time passed
 * in, and writes behind the last whole record. Several open books can share one file, since each
 * append and listing must take account of what the others wrote.
 */
#include "records/bank_book.h"

#include <gtest/gtest.h>

#include "fixture.h"
#include "records/text.h"
#include "support/date_time.h"
#include "support/temp_dir.h"

namespace records {
namespace {

using records_test::Fixture;
using records_test::Vec;
using testing_support::ReadBytes;
using testing_support::TempDir;
using testing_support::WriteBytes;

// All entries fall in January 1994; only the day and the time vary.
host::DateTime At(int day, int hour, int minute, int second) {
  return testing_support::Moment(1994, 1, day, hour, minute, second);
}

// Ann Smith's time deposit of 15 minutes at 09:07:45 on 05-Jan, balance 40.
Fixture DepositFixture(uint32_t owner_hash) {
  // Texts are stored as a length byte followed by fixed room for 10 characters, so each takes 11
  // bytes: 05 and DEP-T are followed by 5 zeros. The numbers are low byte first, as in 0f 00 for
  // 15.
  Fixture f;
  f.text("Tolvane v0.50  - BankBook Information").blanks(43);  // 0 header
  f.hex("1a");                                                 // 80
  char h[16];
  // Lowest byte first: CADBBE3D becomes "3d be db ca". That is 11 characters and a zero, which fit
  // in the 16.
  std::snprintf(h, sizeof h, "%02x %02x %02x %02x", owner_hash & 0xff, (owner_hash >> 8) & 0xff,
                (owner_hash >> 16) & 0xff, owner_hash >> 24);
  f.hex(h);                                  // 81 OwnerNameHash
  f.hex("00 00  00 00  0f 00  00 00");       // 85 Dk, Wk, Dt 15, Wt
  f.hex("00 00  28 00");                     // 93 KBal 0, TBal 40
  f.hex("05 44 45 50 2d 54").zeros(5);       // 97 "DEP-T"
  f.hex("06 30 35 2d 4a 61 6e").zeros(4);    // 108 "05-Jan"
  f.hex("08 30 39 3a 30 37 3a 34 35").zeros(2);  // 119 "09:07:45"
  return f;
}

TEST(BankBookRecord, LayoutByteForByte) {
  Fixture f = DepositFixture(0xCADBBE3D);
  ASSERT_EQ(f.size(), BankBookRecord::kSize);
  BankBookRecord r = BankBookRecord::Decode(f.bytes());
  EXPECT_EQ(r.OwnerNameHash, 0xCADBBE3Du);
  EXPECT_EQ(r.Dt, 15);
  EXPECT_EQ(r.TBal, 40);
  EXPECT_EQ(r.Action.str(), "DEP-T");
  EXPECT_EQ(r.Date.str(), "05-Jan");
  EXPECT_EQ(r.Time.str(), "09:07:45");
  EXPECT_EQ(Vec(r.Encode()), f.bytes());
  EXPECT_EQ(BankBookHeaderText(), "Tolvane v0.50  - BankBook Information" + std::string(43, ' '));

  std::vector<uint8_t> odd = f.bytes();
  // The length is cut to the room there is, 10, when the text is read. The byte itself is kept,
  // however, so encoding gives back the stored EE and the stray byte at 129.
  odd[97] = 0xEE;   // impossible Action length: read as 10 characters
  odd[129] = 0x77;  // a byte after the Time text
  BankBookRecord o = BankBookRecord::Decode(odd);
  EXPECT_EQ(o.Action.str().size(), 10u);
  EXPECT_EQ(Vec(o.Encode()), odd);
}

TEST(BankBook, CreatedWithRecordZeroOnlyAndNeverListsIt) {
  TempDir dir;
  const std::string path = dir / "BankBook.Dat";
  bool created = false;
  // The file doesn't exist yet, so Open makes it with one record and reports this through the last
  // argument.
  BankBook book = BankBook::Open(path, "Ann Smith", At(5, 9, 7, 45), &created);
  EXPECT_TRUE(created);
  std::vector<uint8_t> bytes = ReadBytes(path);
  ASSERT_EQ(bytes.size(), 130u);
  Fixture zero;
  zero.text("Tolvane v0.50  - BankBook Information").blanks(43).hex("1a");
  uint32_t h = UserNameHash("Ann Smith");
  bytes.erase(bytes.begin() + 81, bytes.begin() + 85);  // the hash is checked on its own
  // With the 4 hash bytes taken out, 12 bytes of numbers and 11 of empty action follow the mark
  // directly. Record 0 has the date and time of its creation but no action and no amounts.
  zero.zeros(12).zeros(11).hex("06 30 35 2d 4a 61 6e").zeros(4).hex("08 30 39 3a 30 37 3a 34 35").zeros(2);
  EXPECT_EQ(bytes, zero.bytes());
  EXPECT_EQ(book.working().OwnerNameHash, h);
  EXPECT_EQ(BankBookRecord::Decode(ReadBytes(path)).OwnerNameHash, h);

  auto list = book.List();
  EXPECT_FALSE(list.Next().has_value());

  // The values after the action are Dk, Wk, Dt, Wt, KBal and TBal, in the order of the record: 15
  // is the time deposited and 40 the balance after it.
  book.Append({ActionDepositTime, 0, 0, 15, 0, 0, 40}, At(5, 9, 7, 45));
  book.Append({ActionWithdrawKbytes, 0, 100, 0, 0, 900, 0}, At(6, 10, 0, 0));
  ASSERT_EQ(ReadBytes(path).size(), 390u);
  std::vector<uint8_t> all = ReadBytes(path);
  // The second block of 130 bytes is record 1, the first real entry.
  EXPECT_EQ(std::vector<uint8_t>(all.begin() + 130, all.begin() + 260), DepositFixture(h).bytes());

  auto listing = book.List();
  auto first = listing.Next();
  ASSERT_TRUE(first.has_value());
  // The index is the record's number in the file, so the first entry listed is 1, not 0.
  EXPECT_EQ(listing.index(), 1u);
  EXPECT_EQ(first->Action.str(), "DEP-T");
  auto second = listing.Next();
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->Action.str(), "WD-K");
  EXPECT_EQ(second->Wk, 100);
  EXPECT_EQ(second->KBal, 900);
  EXPECT_EQ(second->Date.str(), "06-Jan");
  EXPECT_FALSE(listing.Next().has_value());

  // After a listing, appends still go to the end.
  book.Append({ActionTransferTime, 0, 0, 0, 5, 0, 35}, At(6, 10, 0, 1));
  // Four records of 130 bytes. An append that followed the position left by the listing could have
  // written over an entry.
  EXPECT_EQ(ReadBytes(path).size(), 520u);
}

TEST(BankBook, ReopenedNotCreatedAndAppendsFromNodesLandAtTheEnd) {
  TempDir dir;
  const std::string path = dir / "BankBook.Dat";
  // Starts as true so that the second Open must actively set it to false.
  bool created = true;
  BankBook first = BankBook::Open(path, "Ann Smith", At(5, 9, 0, 0), &created);
  // Another case of the same name has to open the same file, not create a second one.
  BankBook second = BankBook::Open(dir / "BANKBOOK.DAT", "joe", At(5, 9, 0, 0), &created);
  EXPECT_FALSE(created);
  first.Append({ActionDepositTime, 0, 0, 1, 0, 0, 1}, At(5, 9, 0, 1));
  second.Append({ActionDepositKbytes, 2, 0, 0, 0, 2, 0}, At(5, 9, 0, 2));
  // The second book has written since this one's last append, so the end must be found anew each
  // time, or its entry would be overwritten.
  first.Append({ActionWithdrawTime, 0, 0, 0, 1, 0, 0}, At(5, 9, 0, 3));
  std::vector<std::string> actions;
  auto list = second.List();
  while (auto e = list.Next()) actions.push_back(e->Action.str() + "/" + std::to_string(e->OwnerNameHash == UserNameHash("JOE")));
  // Entries come in the order written, whichever book wrote them. The 1 marks joe's entry: his
  // name was given in small letters, yet its hash equals that of JOE.
  EXPECT_EQ(actions, (std::vector<std::string>{"DEP-T/0", "DEP-K/1", "WD-T/0"}));
}

// The file holds 130 + 130 + 60 = 320 bytes, that is two whole records and a rest. The listing
// gives record 1 alone. The next entry becomes record 2 at byte 260, covering the rest, and the
// file ends at 390 bytes; writing at byte 320 would have put later records out of step.
TEST(BankBook, APartialRecordAtTheEndIsNeverListedAndIsOverwritten) {
  TempDir dir;
  const std::string path = dir / "BankBook.Dat";
  std::vector<uint8_t> bytes = DepositFixture(1).bytes();  // record 0
  std::vector<uint8_t> one = DepositFixture(2).bytes();
  bytes.insert(bytes.end(), one.begin(), one.end());
  bytes.insert(bytes.end(), one.begin(), one.begin() + 60);  // half a record
  WriteBytes(path, bytes);
  bool created = true;
  BankBook book = BankBook::Open(path, "x", At(1, 0, 0, 0), &created);
  EXPECT_FALSE(created);
  int listed = 0;
  auto list = book.List();
  while (list.Next()) ++listed;
  EXPECT_EQ(listed, 1);
  EXPECT_EQ(book.Append({ActionRobBank, 3, 0, 4, 0, 3, 4}, At(1, 0, 0, 0)), 2u);
  EXPECT_EQ(ReadBytes(path).size(), 390u);
}

}  // namespace
}  // namespace records
