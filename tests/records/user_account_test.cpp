#include "records/user_account.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "fixture.h"
#include "host/exit.h"
#include "records/journal.h"
#include "records/text.h"
#include "records/user_file.h"
#include "support/child_processes.h"
#include "support/temp_dir.h"

namespace records {
namespace {

using records_test::Fixture;
using records_test::Vec;
using testing_support::ReadBytes;
using testing_support::TempDir;
using testing_support::WriteBytes;

// The account the door makes for Ann Smith, then given balances and
// counters so that every field has its own value.
Fixture AnnFixture() {
  Fixture f;
  f.text("Tolvane v0.50  User Account DataBase  -  By Time and Kbyte B").blanks(20);  // cut to 60
  f.hex("1a");                                                                       // 80 live
  f.hex("09 41 6e 6e 20 53 6d 69 74 68").zeros(246);                                 // 81 Ann Smith
  f.hex("e8 03");   // 337 KbyteBalance 1000
  f.hex("78 00");   // 339 TimeBalance 120
  f.hex("01 00");   // 341 KbytesDepositedToday
  f.hex("02 00");   // 343 KbytesWithdrawnToday
  f.hex("03 00");   // 345 TimeDepositedToday
  f.hex("04 00");   // 347 TimeWithdrawnToday
  f.hex("05 00");   // 349 TimeTransferredToday
  f.hex("06 00");   // 351 KbytesTransferredToday
  f.hex("0a 00");   // 353 SecurityLevel 10
  f.hex("01");      // 355 RobberyAllowed
  return f;
}

UserAccount Ann() {
  UserAccount a = NewDoorAccount("Ann Smith", 10, true);
  a.KbyteBalance = 1000;
  a.TimeBalance = 120;
  a.KbytesDepositedToday = 1;
  a.KbytesWithdrawnToday = 2;
  a.TimeDepositedToday = 3;
  a.TimeWithdrawnToday = 4;
  a.TimeTransferredToday = 5;
  a.KbytesTransferredToday = 6;
  return a;
}

TEST(UserAccount, LayoutByteForByte) {
  Fixture f = AnnFixture();
  ASSERT_EQ(f.size(), UserAccount::kSize);
  EXPECT_EQ(Vec(Ann().Encode()), f.bytes());
  UserAccount a = UserAccount::Decode(f.bytes());
  EXPECT_EQ(a.UserName.str(), "Ann Smith");
  EXPECT_EQ(a.KbyteBalance, 1000);
  EXPECT_EQ(a.TimeBalance, 120);
  EXPECT_EQ(a.KbytesTransferredToday, 6);
  EXPECT_EQ(a.SecurityLevel, 10);
  EXPECT_EQ(a.RobberyAllowed, 1);
  a.ClearDailyCounters();
  EXPECT_EQ(a.KbytesDepositedToday + a.KbytesWithdrawnToday + a.TimeDepositedToday + a.TimeWithdrawnToday +
                a.TimeTransferredToday + a.KbytesTransferredToday,
            0);
  EXPECT_EQ(a.KbyteBalance, 1000);
}

TEST(UserAccount, HeaderTexts) {
  EXPECT_EQ(DoorUserHeaderText(),
            std::string("Tolvane v0.50  User Account DataBase  -  By Time and Kbyte B") + std::string(20, ' '));
  EXPECT_EQ(SetdeskUserHeaderText(), std::string("Tolvane v0.50  User Account DataBase File") + std::string(39, ' '));
  UserAccount s = NewSetdeskAccount("Joe", 5, 6, 20, false);
  Fixture f;
  f.text("Tolvane v0.50  User Account DataBase File").blanks(39).hex("1a 03 4a 6f 65").zeros(252);
  f.hex("05 00 06 00").zeros(12).hex("14 00 00");
  EXPECT_EQ(Vec(s.Encode()), f.bytes());
}

TEST(UserAccount, KeepsUndefinedBytesAndClampsTheNameLength) {
  std::vector<uint8_t> bytes = AnnFixture().bytes();
  bytes[81 + 1 + 100] = 0x99;  // after the name
  bytes[80] = 0xFF;            // marked for deletion
  UserAccount a = UserAccount::Decode(bytes);
  EXPECT_EQ(a.UserName.str(), "Ann Smith");
  EXPECT_EQ(a.DeletedMark, kDeletedAccountMark);
  EXPECT_EQ(Vec(a.Encode()), bytes);
  // The name field holds 255 characters, so every length byte is possible;
  // 255 reads all of them and nothing beyond.
  bytes[81] = 0xFF;
  EXPECT_EQ(UserAccount::Decode(bytes).UserName.str().size(), 255u);
}

// A user file written out from hand-made records.
std::vector<uint8_t> UserFileBytes(const std::vector<std::string>& names) {
  std::vector<uint8_t> bytes;
  for (const std::string& name : names) {
    Fixture f;
    f.blanks(80).hex("1a");
    std::vector<uint8_t> n(256, 0);
    n[0] = static_cast<uint8_t>(name.size());
    std::copy(name.begin(), name.end(), n.begin() + 1);
    std::vector<uint8_t> rec = f.bytes();
    rec.insert(rec.end(), n.begin(), n.end());
    rec.resize(UserAccount::kSize, 0);
    bytes.insert(bytes.end(), rec.begin(), rec.end());
  }
  return bytes;
}

TEST(UserFile, FindAccountComparesInCapitalsAndTakesTheFirst) {
  TempDir dir;
  WriteBytes(dir / "Tolvane.Dat", UserFileBytes({"Joanne Brown", "ANN SMITH", "ann smith", "Ann  Smith"}));
  host::RecordFile file = OpenUserFile(dir / "TOLVANE.DAT");
  struct Case {
    const char* caller;
    std::optional<uint64_t> index;
  } cases[] = {
      {"Ann Smith", 1}, {"ann smith", 1}, {"Ann  Smith", 3}, {"joanne brown", 0}, {"Ann Smit", std::nullopt},
      {"Ann Smith ", std::nullopt}, {"", std::nullopt},
  };
  for (const Case& c : cases) {
    auto found = FindAccount(file, c.caller);
    EXPECT_EQ(found ? std::optional<uint64_t>(found->index) : std::nullopt, c.index) << c.caller;
  }
  EXPECT_EQ(FindAccount(file, "ANN SMITH")->account.UserName.str(), "ANN SMITH");

  // An account marked for deletion is found and used like any other.
  UserAccount marked = ReadAccount(file, 0);
  marked.DeletedMark = kDeletedAccountMark;
  WriteAccount(file, 0, marked);
  auto found = FindAccount(file, "Joanne Brown");
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->index, 0u);
  EXPECT_EQ(found->account.DeletedMark, 0xFF);
}

TEST(UserFile, AnEmptyFileOrAPartialRecordFindsNothingBeyondWholeRecords) {
  TempDir dir;
  WriteBytes(dir / "Tolvane.Dat", {});
  {
    host::RecordFile file = OpenUserFile(dir / "Tolvane.Dat");
    EXPECT_FALSE(FindAccount(file, "Ann Smith").has_value());
    EXPECT_EQ(AppendAccount(file, Ann()), 0u);
  }
  // A stray half record after two whole ones is never read; the next
  // append lands over it.
  std::vector<uint8_t> bytes = UserFileBytes({"Joe", "Ann Smith"});
  std::vector<uint8_t> half = UserFileBytes({"Zed"});
  bytes.insert(bytes.end(), half.begin(), half.begin() + 200);
  WriteBytes(dir / "Tolvane.Dat", bytes);
  host::RecordFile file = OpenUserFile(dir / "Tolvane.Dat");
  EXPECT_EQ(file.Count(), 2u);
  EXPECT_FALSE(FindAccount(file, "Zed").has_value());
  AccountSearch search(file, "");
  int offered = 0;
  while (search.NextMatch()) ++offered;
  EXPECT_EQ(offered, 2);
  EXPECT_EQ(AppendAccount(file, NewDoorAccount("Zed", 5, false)), 2u);
  EXPECT_EQ(ReadBytes(dir / "Tolvane.Dat").size(), 3 * UserAccount::kSize);
  EXPECT_EQ(FindAccount(file, "zed")->index, 2u);
  EXPECT_THROW(ReadAccount(file, 3), host::ProgramExit);  // past the end
}

std::vector<std::string> Offers(const host::RecordFile& file, const std::string& typed, AccountSearch::Skip skip = {}) {
  std::vector<std::string> names;
  AccountSearch search(file, typed, std::move(skip));
  while (auto match = search.NextMatch()) names.push_back(match->account.UserName.str());  // "N" to each
  return names;
}

TEST(AccountSearch, OffersEverySubstringMatchInFileOrder) {
  TempDir dir;
  WriteBytes(dir / "Tolvane.Dat", UserFileBytes({"Ann Smith", "Bob Stone", "Joanne Brown", "Hannah Lee", "Anna"}));
  host::RecordFile file = OpenUserFile(dir / "Tolvane.Dat");
  using Names = std::vector<std::string>;
  EXPECT_EQ(Offers(file, "ann"), (Names{"Ann Smith", "Joanne Brown", "Hannah Lee", "Anna"}));
  EXPECT_EQ(Offers(file, "ANN SMITH"), (Names{"Ann Smith"}));
  EXPECT_EQ(Offers(file, "st"), (Names{"Bob Stone"}));
  EXPECT_EQ(Offers(file, "zz"), Names{});
  // Each screen's own rule: here, skip the caller's own account (record 0).
  EXPECT_EQ(Offers(file, "ann", [](uint64_t index, const UserAccount&) { return index == 0; }),
            (Names{"Joanne Brown", "Hannah Lee", "Anna"}));

  // "Y" on the second offer picks that record.
  AccountSearch search(file, "ann");
  ASSERT_TRUE(search.NextMatch().has_value());
  auto picked = search.NextMatch();
  ASSERT_TRUE(picked.has_value());
  EXPECT_EQ(picked->index, 2u);
  EXPECT_EQ(picked->account.UserName.str(), "Joanne Brown");
}

TEST(UserFile, ReadWriteAndAppendWholeRecords) {
  TempDir dir;
  host::RecordFile file = host::RecordFile::Create(dir / "Tolvane.Dat", UserAccount::kSize);
  EXPECT_EQ(AppendAccount(file, NewDoorAccount("Joe", 5, false)), 0u);
  EXPECT_EQ(AppendAccount(file, Ann()), 1u);
  std::vector<uint8_t> bytes = ReadBytes(dir / "Tolvane.Dat");
  ASSERT_EQ(bytes.size(), 2 * UserAccount::kSize);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 356, bytes.end()), AnnFixture().bytes());
  UserAccount joe = ReadAccount(file, 0);
  joe.TimeBalance = 77;
  WriteAccount(file, 0, joe);
  EXPECT_EQ(ReadAccount(file, 0).TimeBalance, 77);
  EXPECT_EQ(ReadAccount(file, 1).KbyteBalance, 1000);
}

TEST(UpdateAccount, ChangesFromSeveralProgramsAllLand) {
  TempDir dir;
  {
    host::RecordFile file = host::RecordFile::Create(dir / "Tolvane.Dat", UserAccount::kSize);
    AppendAccount(file, NewDoorAccount("Joe", 5, false));
  }
  // Four processes each add 1 minute 50 times, with separate handles.
  constexpr int kProcesses = 4, kEach = 50;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      host::RecordFile file = OpenUserFile(dir / "Tolvane.Dat");
      for (int i = 0; i < kEach; ++i) UpdateAccount(file, 0, [](UserAccount& a) { ++a.TimeBalance; });
      _exit(0);
    }
    children.push_back(pid);
  }
  testing_support::WaitForChildren(children);
  host::RecordFile file = OpenUserFile(dir / "Tolvane.Dat");
  EXPECT_EQ(ReadAccount(file, 0).TimeBalance, kProcesses * kEach);

  // The change sees what another handle wrote since this one last read.
  host::RecordFile other = OpenUserFile(dir / "Tolvane.Dat");
  UserAccount stale = ReadAccount(file, 0);
  UpdateAccount(other, 0, [](UserAccount& a) { a.KbyteBalance = 9; });
  UserAccount after = UpdateAccount(file, 0, [](UserAccount& a) { a.TimeBalance += 1; });
  EXPECT_EQ(after.KbyteBalance, 9);
  EXPECT_EQ(after.TimeBalance, stale.TimeBalance + 1);
  EXPECT_EQ(ReadAccount(other, 0).KbyteBalance, 9);
}

// Every update looks for a journal that a stopped program left, also one
// left after the first update of the run, with the board's directory given
// in capitals as the door has it: its change lands first, and the update is
// made over it, not over the record as it stood before.
TEST(UpdateAccount, AJournalLeftBetweenTwoUpdatesLandsFirst) {
  TempDir dir;
  {
    host::RecordFile file = host::RecordFile::Create(dir / "Tolvane.Dat", UserAccount::kSize);
    AppendAccount(file, Ann());
  }
  host::RecordFile file = OpenUserFile(Capitals(dir.path()) + "/Tolvane.Dat");
  EXPECT_EQ(UpdateAccount(file, 0, [](UserAccount& a) { a.TimeBalance += 1; }).TimeBalance, 121);

  const UserAccount before = ReadAccount(file, 0);
  UserAccount credited = before;
  credited.KbyteBalance = 1500;
  WorkUnit unit;
  unit.SetRecord(dir / "Tolvane.Dat", 0, before.Encode(), credited.Encode(), FileLocking::NoLock);
  WriteBytes(dir / "Tolvane.Jnl", unit.Encode());

  const UserAccount after = UpdateAccount(file, 0, [](UserAccount& a) { a.TimeBalance += 1; });
  EXPECT_EQ(after.KbyteBalance, 1500);
  EXPECT_EQ(after.TimeBalance, 122);
  EXPECT_EQ(access((dir / "Tolvane.Jnl").c_str(), F_OK), -1);
}

}  // namespace
}  // namespace records
