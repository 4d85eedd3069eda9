// Money moves exactly once whatever stops the programs: the real farlink
// and the real door are stopped just before each of their file-changing
// steps in turn (the crash-point library), then run again to the end, and
// the board must come out as after one clean run: every packet credited or
// refused once, every receipt settled once, every notice and every netmail
// written once, nothing left waiting, and every file whole records.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <map>
#include <sstream>

#include "door_start.h"
#include "interbbs_boards.h"
#include "support/crash_point.h"
#include "support/program_runner.h"
#include "support/pty_process.h"
#include "support/vterm_screen.h"

namespace interbbs_e2e {
namespace {

using door_e2e::kBin;
using testing_support::CrashPoint;
using testing_support::PtyProcess;
using testing_support::ReadBytes;
using testing_support::RunProgram;
using testing_support::TempDir;
using testing_support::VtermScreen;
using testing_support::WriteBytes;

constexpr size_t kRecord = 678;
constexpr size_t kLedgerEntry = 696;

// Mirrored: a record with its ends exchanged, field by field at the
// offsets of its layout: the boards (81, 83), addresses (85, 341) and users
// (597, 633).
std::vector<uint8_t> Mirrored(std::vector<uint8_t> r) {
  auto swap = [&r](size_t a, size_t b, size_t n) { std::swap_ranges(r.data() + a, r.data() + a + n, r.data() + b); };
  swap(81, 83, 2);
  swap(85, 341, 256);
  swap(597, 633, 36);
  return r;
}

std::vector<std::string> Names(const std::string& dir, const std::string& suffix) {
  std::vector<std::string> out;
  for (const std::string& name : DirectoryNames(dir))
    if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
      out.push_back(name);
  return out;
}

// NetmailSubjects: the subject (offset 72, zero-terminated) of every stored
// message the mailer would see (*.msg), and how often each stands there.
std::map<std::string, int> NetmailSubjects(const std::string& dir) {
  std::map<std::string, int> out;
  for (const std::string& name : Names(dir, ".msg")) {
    const std::vector<uint8_t> m = ReadBytes(dir + "/" + name);
    if (m.size() < 190) {
      out["(short message " + name + ")"]++;
      continue;
    }
    const auto end = std::find(m.begin() + 72, m.begin() + 144, 0);
    out[std::string(m.begin() + 72, end)]++;
  }
  return out;
}

std::map<std::string, int> FirstLines(const Board& b) {
  std::map<std::string, int> out;
  for (const std::string& line : MessageLines(b)) out[line.substr(0, line.find(" / "))]++;
  return out;
}

// Whole: every record file holds whole records only, and nothing half made
// is left beside them.
void ExpectWholeFiles(const Board& b) {
  const std::pair<const char*, size_t> files[] = {
      {"Tolvane.Dat", 356}, {"BankMsg.Dat", 370}, {"Farlink.Dat", kRecord}, {"Farlink.Ldg", kLedgerEntry},
      {"BankBook.Dat", 130}};
  for (const auto& [name, size] : files) {
    if (!fs::exists(b.home + name)) continue;
    EXPECT_EQ(fs::file_size(b.home + name) % size, 0u) << name;
  }
  EXPECT_FALSE(fs::exists(b.home + "Tolvane.Jnl"));
  EXPECT_TRUE(Names(b.home, ".~jn").empty());
  for (const std::string& name : Names(b.home, ".RET")) EXPECT_EQ(fs::file_size(b.home + name), kRecord) << name;
  for (const std::string& name : Names(b.home, ".XFR")) EXPECT_EQ(fs::file_size(b.home + name), kRecord) << name;
  // A message half written by a stopped run is removed by the next one.
  EXPECT_TRUE(Names(b.netmail, ".tmp").empty()) << ::testing::PrintToString(DirectoryNames(b.netmail));
}

// Every ledger entry's file has been posted (state bit 1 at offset 1).
void ExpectNothingWaiting(const Board& b) {
  if (!fs::exists(b.home + "Farlink.Ldg")) return;
  const std::vector<uint8_t> ledger = ReadBytes(b.home + "Farlink.Ldg");
  for (size_t at = 0; at + kLedgerEntry <= ledger.size(); at += kLedgerEntry)
    EXPECT_TRUE(ledger[at + 1] & 1) << "ledger entry " << at / kLedgerEntry << " still waits";
}

// ExpectReceiptsPosted: the inbound empty; these receipts in the home, each
// with its verdict (Accepted, offset 673), each posted once as a netmail;
// the files whole and nothing left waiting.
void ExpectReceiptsPosted(const Board& b, const std::map<std::string, uint8_t>& receipts) {
  EXPECT_TRUE(DirectoryNames(b.inbound).empty());
  std::vector<std::string> names;
  std::map<std::string, int> subjects;
  const std::string home = b.home.substr(0, b.home.size() - 1);
  for (const auto& [name, accepted] : receipts) {
    names.push_back(name);
    subjects[home + "/" + name] = 1;
    if (fs::exists(b.home + name)) {
      EXPECT_EQ(ReadBytes(b.home + name)[673], accepted) << name;
    }
  }
  EXPECT_EQ(Names(b.home, ".RET"), names);
  EXPECT_EQ(NetmailSubjects(b.netmail), subjects);
  ExpectWholeFiles(b);
  ExpectNothingWaiting(b);
}

// The receiving board: three packets from Alpha (10 minutes for Joe, 30
// kbytes for Ann, 7 minutes for nobody) and two receipts for transfers Sam
// Sender made from here (5 minutes accepted, 8 minutes refused).
class FarlinkCrash : public ::testing::Test {
 protected:
  Board SetUpBoard(const std::string& dir) {
    fs::remove_all(dir);
    Board b = MakeBoard(dir, "Beta BBS", 20, {{"Joe", 100, 50, 10, 0}, {"Ann", 0, 0, 10, 0}, {"Sam Sender", 0, 40, 10, 0}});
    WriteBytes(b.inbound + "/4660.XFR", TransferBytes("JOHN DOE", "JOE", 10, 0, 0x1234));
    WriteBytes(b.inbound + "/9029.XFR", TransferBytes("JOHN DOE", "ANN", 0, 30, 0x2345));
    WriteBytes(b.inbound + "/13398.XFR", TransferBytes("JOHN DOE", "NOBODY", 7, 0, 0x3456));
    std::vector<uint8_t> accepted = TransferBytes("JOHN DOE", "SAM SENDER", 5, 0, 0x4567);
    std::vector<uint8_t> refused = TransferBytes("NOBODY", "SAM SENDER", 8, 0, 0x5678);
    std::vector<uint8_t> pending = Mirrored(accepted);
    const std::vector<uint8_t> second = Mirrored(refused);
    pending.insert(pending.end(), second.begin(), second.end());
    WriteBytes(b.home + "Farlink.Dat", pending);
    accepted[673] = 1;
    WriteBytes(b.inbound + "/17767.RET", accepted);
    WriteBytes(b.inbound + "/22136.RET", refused);
    return b;
  }

  void ExpectConverged(const Board& b) {
    const std::vector<AccountOnFile> accounts = AccountsOnFile(b);
    ASSERT_EQ(accounts.size(), 3u);
    EXPECT_EQ(accounts[0].time, 60);     // Joe: 10 minutes, once
    EXPECT_EQ(accounts[0].kbytes, 100);
    EXPECT_EQ(accounts[1].kbytes, 30);   // Ann: 30 kbytes, once
    EXPECT_EQ(accounts[2].time, 48);     // Sam: the refused 8 minutes back, once
    const std::vector<uint8_t> pending = ReadBytes(b.home + "Farlink.Dat");
    ASSERT_EQ(pending.size(), 2 * kRecord);
    EXPECT_EQ(S32(pending, 674), -1);
    EXPECT_EQ(S32(pending, kRecord + 674), -1);
    EXPECT_EQ(FirstLines(b), (std::map<std::string, int>{
                                 {"Tolvane Computer: JOHN DOE transferred 10 mins to your account.", 1},
                                 {"Tolvane Computer: JOHN DOE transferred 30 kbytes to your account.", 1},
                                 {"Tolvane Computer (2:250/10): Your transfer to JOHN DOE at (2:250/10) was accepted.", 1},
                                 {"Tolvane Computer (2:250/10): Your transfer to NOBODY at (2:250/10) failed.", 1}}));
    ExpectReceiptsPosted(b, {{"13398.RET", 0}, {"4660.RET", 1}, {"9029.RET", 1}});
  }

  TempDir root_;
};

// WalkEveryStop: farlink INBOUND stopped before each of its steps in
// turn on a fresh board, then run again to its end; expect checks the board
// after each re-run and after the run that was not stopped. unit_files is
// the test setting for the files a unit takes. The stop points tried.
long WalkEveryStop(const std::function<Board()>& set_up, const std::function<void(const Board&)>& expect,
                   const std::string& unit_files) {
  TempDir scratch;
  CrashPoint cp(scratch.path());
  long tried = 0;
  for (long n = 1;; ++n) {
    const Board b = set_up();
    testing_support::EnvList env = cp.Env(n, {b.home, b.inbound, b.netmail});
    env.emplace_back("TOLVANE_TEST_UNIT_FILES", unit_files);
    auto run = RunProgram({.argv = {kBin + "/farlink", "INBOUND"}, .env = env, .working_directory = b.home});
    if (!cp.Stopped()) {
      EXPECT_TRUE(run.exited) << run.output;
      SCOPED_TRACE("the run that was not stopped");
      expect(b);
      break;
    }
    ++tried;
    SCOPED_TRACE("stopped before step " + std::to_string(n));
    auto rerun = RunProgram({.argv = {kBin + "/farlink", "INBOUND"},
                             .env = {{"TOLVANE_TEST_UNIT_FILES", unit_files}},
                             .working_directory = b.home});
    EXPECT_TRUE(rerun.exited && rerun.code == 0) << rerun.output;
    expect(b);
    if (::testing::Test::HasFailure()) break;
  }
  return tried;
}

// Units of two files stop inside a unit of several (the two receipts, the
// first two packets); one unit of all five is the run as a board has it.
TEST_F(FarlinkCrash, InboundStoppedAtEveryStepConverges) {
  for (const char* unit_files : {"2", "256"}) {
    SCOPED_TRACE(std::string("units of ") + unit_files + " files");
    const std::string dir = root_ / "b";
    const long tried = WalkEveryStop([&] { return SetUpBoard(dir); }, [&](const Board& b) { ExpectConverged(b); },
                                     unit_files);
    EXPECT_GT(tried, 20);
    std::printf("farlink INBOUND, 3 packets and 2 receipts, units of %s files: %ld stop points tried\n", unit_files,
                tried);
    RecordProperty(std::string("stop_points_units_of_") + unit_files, static_cast<int>(tried));
  }
}

// Two packets for Joe in one unit: his one record changes once, by both
// credits; the second is checked against the balance the first left, so it
// is refused where the two together pass his maximum of 1000 minutes.
TEST_F(FarlinkCrash, TwoPacketsForOneAccountInOneUnitConverge) {
  const std::string dir = root_ / "b";
  const auto set_up = [&] {
    fs::remove_all(dir);
    Board b = MakeBoard(dir, "Beta BBS", 20, {{"Joe", 100, 985, 10, 0}, {"Ann", 0, 0, 10, 0}});
    // Taken in name order: 13398, 4660, 9029.
    WriteBytes(b.inbound + "/13398.XFR", TransferBytes("JOHN DOE", "JOE", 10, 0, 0x3456));
    WriteBytes(b.inbound + "/4660.XFR", TransferBytes("JOHN DOE", "JOE", 5, 0, 0x1234));
    WriteBytes(b.inbound + "/9029.XFR", TransferBytes("JOHN DOE", "JOE", 6, 0, 0x2345));
    return b;
  };
  const auto expect = [&](const Board& b) {
    const std::vector<AccountOnFile> accounts = AccountsOnFile(b);
    ASSERT_EQ(accounts.size(), 2u);
    EXPECT_EQ(accounts[0].time, 1000);  // 985 + 10 + 5; the 6 would pass 1000
    EXPECT_EQ(accounts[0].kbytes, 100);
    EXPECT_EQ(accounts[1].time, 0);
    EXPECT_EQ(FirstLines(b), (std::map<std::string, int>{
                                 {"Tolvane Computer: JOHN DOE transferred 10 mins to your account.", 1},
                                 {"Tolvane Computer: JOHN DOE transferred 5 mins to your account.", 1}}));
    ExpectReceiptsPosted(b, {{"13398.RET", 1}, {"4660.RET", 1}, {"9029.RET", 0}});
  };
  const long tried = WalkEveryStop(set_up, expect, "256");
  EXPECT_GT(tried, 10);
  std::printf("farlink INBOUND, 3 packets for one account in one unit: %ld stop points tried\n", tried);
}

// A refund and a credit for Sam in one unit: the refused transfer's 8
// minutes come back and a packet brings him 5, both once, on one record.
TEST_F(FarlinkCrash, ARefundAndACreditForOneAccountInOneUnitConverge) {
  const std::string dir = root_ / "b";
  const auto set_up = [&] {
    fs::remove_all(dir);
    Board b = MakeBoard(dir, "Beta BBS", 20, {{"Joe", 0, 0, 10, 0}, {"Sam Sender", 0, 40, 10, 0}});
    const std::vector<uint8_t> refused = TransferBytes("NOBODY", "SAM SENDER", 8, 0, 0x5678);
    WriteBytes(b.home + "Farlink.Dat", Mirrored(refused));
    WriteBytes(b.inbound + "/22136.RET", refused);
    WriteBytes(b.inbound + "/4660.XFR", TransferBytes("JOHN DOE", "SAM SENDER", 5, 0, 0x1234));
    return b;
  };
  const auto expect = [&](const Board& b) {
    const std::vector<AccountOnFile> accounts = AccountsOnFile(b);
    ASSERT_EQ(accounts.size(), 2u);
    EXPECT_EQ(accounts[1].time, 53);  // 40, the 8 back, the 5 brought
    EXPECT_EQ(accounts[0].time, 0);
    const std::vector<uint8_t> pending = ReadBytes(b.home + "Farlink.Dat");
    ASSERT_EQ(pending.size(), kRecord);
    EXPECT_EQ(S32(pending, 674), -1);
    EXPECT_EQ(FirstLines(b), (std::map<std::string, int>{
                                 {"Tolvane Computer (2:250/10): Your transfer to NOBODY at (2:250/10) failed.", 1},
                                 {"Tolvane Computer: JOHN DOE transferred 5 mins to your account.", 1}}));
    ExpectReceiptsPosted(b, {{"4660.RET", 1}});
  };
  const long tried = WalkEveryStop(set_up, expect, "256");
  EXPECT_GT(tried, 10);
  std::printf("farlink INBOUND, a refund and a credit for one account in one unit: %ld stop points tried\n", tried);
}

// A power cut keeps only what was synced: a sync of the file's directory,
// or of the whole file system that holds it. Every netmail's name must be
// on disk before the ledger notes its receipt as posted; otherwise the
// ledger could say posted of a netmail that is gone, and the receipt would
// never be sent. And a netmail is linked only once the credits written
// before it have been synced: a receipt is never sent for a credit a power
// cut could still take back.
TEST_F(FarlinkCrash, EveryNetmailNameIsSyncedBeforeItIsNotedPosted) {
  for (const char* unit_files : {"1", "2", "256"}) {
    SCOPED_TRACE(std::string("units of ") + unit_files + " files");
    const Board b = SetUpBoard(root_ / "b");
    TempDir scratch;
    CrashPoint cp(scratch.path());
    cp.Trace(scratch.path() + "/trace");
    testing_support::EnvList env = cp.Env(0, {b.home, b.inbound, b.netmail});
    env.emplace_back("TOLVANE_TEST_UNIT_FILES", unit_files);
    auto run = RunProgram({.argv = {kBin + "/farlink", "INBOUND"}, .env = env, .working_directory = b.home});
    ASSERT_TRUE(run.exited && run.code == 0) << run.output;
    const std::string netmail = fs::canonical(b.netmail).string();
    const std::string users = (fs::canonical(b.home) / "Tolvane.Dat").string();
    const std::string ledger = (fs::canonical(b.home) / "Farlink.Ldg").string();
    const auto same_file_system = [](const std::string& a, const std::string& other) {
      struct stat sa {}, so {};
      return stat(a.c_str(), &sa) == 0 && stat(other.c_str(), &so) == 0 && sa.st_dev == so.st_dev;
    };
    std::vector<std::pair<std::string, std::string>> steps;  // op, path
    std::istringstream trace(testing_support::ReadText(scratch.path() + "/trace"));
    for (std::string n, pid, op, path; trace >> n >> pid >> op >> path;) steps.emplace_back(op, path);
    int links = 0;
    int file_system_syncs = 0;
    bool credit_synced = true;
    for (size_t i = 0; i < steps.size(); ++i) {
      const auto& [op, path] = steps[i];
      if (op == "write" && path == users) credit_synced = false;
      if ((op == "fsync" && path == users) || (op == "syncfs" && same_file_system(path, users))) credit_synced = true;
      if (op == "syncfs") ++file_system_syncs;
      if (op != "link" || fs::path(path).parent_path() != netmail) continue;
      ++links;
      EXPECT_TRUE(credit_synced) << path << " linked before the credits written before it were synced";
      bool synced = false;
      for (size_t j = i + 1; j < steps.size(); ++j) {
        if ((steps[j].first == "fsync" && steps[j].second == netmail) ||
            (steps[j].first == "syncfs" && same_file_system(steps[j].second, netmail)))
          synced = true;
        if (steps[j].first == "write" && steps[j].second == ledger) {
          EXPECT_TRUE(synced) << path << " noted posted before its name was synced";
          break;
        }
      }
    }
    EXPECT_EQ(links, 3);
    // One unit on one file system: one sync before the names, one after.
    if (std::string(unit_files) == "256") {
      EXPECT_EQ(file_system_syncs, 2);
    }
  }
}

// The door on Alpha: John Doe sends 25 of his 500 kbytes to joe on Beta.
// Wherever it stops, the board holds either nothing taken, or the debit,
// the pending record, the packet and its bank book entry together; the
// next farlink INBOUND run posts a packet that was not posted, once.
TEST(DoorCrash, InterBbsTransferStoppedAtEveryStepLeavesAllOrNothing) {
  TempDir root;
  TempDir scratch;
  CrashPoint cp(scratch.path());
  long tried = 0;
  for (long n = 1;; ++n) {
    const std::string dir = root / "a";
    fs::remove_all(dir);
    const Board a = MakeBoard(dir, "Alpha BBS", 10, {{"John Doe", 500, 100, 10, 0}}, door_e2e::TodayText());
    fs::copy_file(kBin + "/farlink", a.home + "farlink");
    fs::permissions(a.home + "farlink", fs::perms::owner_all);
    const std::string drop = a.dir + "/node1/";
    fs::create_directories(drop);
    ASSERT_TRUE(door_e2e::WriteDropFiles(drop, {"--name", "John Doe", "--port", "1"}));

    testing_support::PtyOptions options = door_e2e::DoorOptions(a.home, drop);
    for (const auto& pair : cp.Env(n, {a.home, a.inbound, a.netmail})) options.env.push_back(pair);
    {
      PtyProcess door(options);
      VtermScreen s;
      // The caller's keys, each once its question is on the screen; a door
      // stopped on the way shows nothing more.
      const std::pair<const char*, const char*> keys[] = {
          {"", "Make A Transaction"},
          {"t", "or (B) another BBS? (A/B):"},
          {"b", "Transfer To: Beta BBS? (Y/N/Q):"},
          {"y", "Enter EXACT username to transfer to:"},
          {"joe\r", "Transfer (T)ime or (K)bytes? (T/K):"},
          {"k", "How many Kbytes to transfer [500 Available] :"},
          {"25\r", "Make A Transaction"},
          {"q", ""}};
      for (const auto& [key, text] : keys) {
        if (*key && !door.Write(key)) break;
        if (*text && !testing_support::WaitForScreenText(door, s, text, door_e2e::kWait)) break;
      }
      auto status = door.WaitForExit(20000);
      ASSERT_TRUE(status) << s.Dump();
    }
    const bool stopped = cp.Stopped();
    if (stopped) ++tried;
    SCOPED_TRACE(stopped ? "stopped before step " + std::to_string(n) : "the run that was not stopped");
    auto rerun = RunProgram({.argv = {kBin + "/farlink", "INBOUND"}, .working_directory = a.home});
    ASSERT_TRUE(rerun.exited && rerun.code == 0) << rerun.output;

    const std::vector<AccountOnFile> accounts = AccountsOnFile(a);
    ASSERT_EQ(accounts.size(), 1u);
    const bool sent = fs::exists(a.home + "Farlink.Dat") && fs::file_size(a.home + "Farlink.Dat") > 0;
    std::vector<std::string> trans;
    if (fs::exists(a.home + "BankBook.Dat")) {
      const std::vector<uint8_t> book = ReadBytes(a.home + "BankBook.Dat");
      for (size_t at = 130; at + 130 <= book.size(); at += 130)
        trans.push_back(Counted(book, at + 97) + " " + std::to_string(U16(book, at + 87)) + " " +
                        std::to_string(U16(book, at + 93)));
    }
    if (!sent) {
      EXPECT_EQ(accounts[0].kbytes, 500);
      EXPECT_TRUE(Names(a.home, ".XFR").empty());
      EXPECT_TRUE(trans.empty());
      EXPECT_TRUE(DirectoryNames(a.netmail).empty());
    } else {
      EXPECT_EQ(accounts[0].kbytes, 475);
      const std::vector<uint8_t> pending = ReadBytes(a.home + "Farlink.Dat");
      ASSERT_EQ(pending.size(), kRecord);
      const std::string packet = PacketNameOf(S32(pending, 674)) + ".XFR";
      EXPECT_EQ(Names(a.home, ".XFR"), std::vector<std::string>{packet});
      EXPECT_EQ(ReadBytes(a.home + packet), pending);
      EXPECT_EQ(U16(pending, 671), 25);
      EXPECT_EQ(trans, std::vector<std::string>{"TRANS-K 25 475"});
      EXPECT_EQ(NetmailSubjects(a.netmail),
                (std::map<std::string, int>{{a.home.substr(0, a.home.size() - 1) + "/" + packet, 1}}));
    }
    EXPECT_EQ(accounts[0].time, 100);
    ExpectWholeFiles(a);
    ExpectNothingWaiting(a);
    if (!stopped || HasFailure()) {
      if (!stopped) {
        EXPECT_TRUE(sent) << "the whole run must send";
      }
      break;
    }
  }
  EXPECT_GT(tried, 10);
  std::printf("door interBBS transfer: %ld stop points tried\n", tried);
  RecordProperty("stop_points", static_cast<int>(tried));
}

}  // namespace
}  // namespace interbbs_e2e
