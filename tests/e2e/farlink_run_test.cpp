// farlink end to end: the real binary on two boards in temporary
// directories, the simulated mailer carrying the file attaches between them.
// The boards are set up, and read back, through the records' own code; a
// few cases run the processor in this process, to act between its steps.

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>

#include "host/clock.h"
#include "host/exit.h"
#include "interbbs/pending_transactions.h"
#include "interbbs/processor.h"
#include "interbbs/processor_console.h"
#include "interbbs/transaction_record.h"
#include "records/configuration_file.h"
#include "records/limits_file.h"
#include "records/message_record.h"
#include "records/text.h"
#include "records/user_file.h"
#include "support/program_runner.h"
#include "support/pty_process.h"
#include "support/sim_mailer.h"
#include "support/temp_dir.h"

namespace interbbs {
namespace {

namespace fs = std::filesystem;
using testing_support::DirectoryNames;
using testing_support::ProgramResult;
using testing_support::ReadBytes;
using testing_support::RunProgram;
using testing_support::SimMailer;
using testing_support::TempDir;
using testing_support::WriteBytes;
using testing_support::ReadText;
using testing_support::WriteText;

const std::string kDot = "\xC2\xB7";  // "·" as the console shows it (UTF-8)

// RunFarlink: the real binary in a directory, its console and its errors
// as one text.
ProgramResult RunFarlink(const std::string& cwd, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {std::string(TOLVANE_BIN_DIR) + "/farlink"};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram({.argv = argv, .working_directory = cwd});
}

struct BoardDirs {
  std::string home, inbound, netmail;
};

const char* const kNetworkList =
    "%INBOUND%\r\n%NETMAIL%\r\nTolvane network\r\n"
    "1\r\nAlpha BBS\r\n2:250/10\r\n-\r\n"
    "2\r\nBeta BBS\r\n2:250/20\r\n-\r\n";

class TwoBoards : public ::testing::Test {
 protected:
  TwoBoards() {
    a_ = MakeBoard("a", "Alpha BBS");
    b_ = MakeBoard("b", "Beta BBS");
    mailer_.AddBoard({2, 250, 10}, a_.netmail, a_.inbound);
    mailer_.AddBoard({2, 250, 20}, b_.netmail, b_.inbound);
    AddAccount(a_, "John Doe", 0, 100, 10);
    AddAccount(b_, "Ann Smith", 0, 0, 10);
    AddAccount(b_, "Joe", 200, 50, 10);
    AddAccount(b_, "Zed Zero", 0, 0, 0);
  }

  BoardDirs MakeBoard(const std::string& name, const std::string& bbs_name) {
    BoardDirs d{root_ / (name + "/home"), root_ / (name + "/inbound"), root_ / (name + "/netmail")};
    for (const auto& p : {d.home, d.inbound, d.netmail}) fs::create_directories(p);
    host::DateTime today;
    today.year = 2026;
    records::ConfigurationRecord config = records::DefaultConfiguration(today);
    config.BbsName = bbs_name;
    records::CreateConfiguration(d.home + "/Tolvane.Cfg", config);
    records::LimitsTable limits;
    limits[0].SecurityLevel = 100;
    limits[0].MaxTimeBalance = 1000;
    limits[0].MaxKbyteBalance = 1000;
    limits[1].SecurityLevel = 10;
    limits[1].MaxTimeBalance = 60;
    limits[1].MaxKbyteBalance = 500;
    // Level 0 has an entry with room of its own, so that only the rule that
    // a level-0 recipient is refused refuses him.
    limits[2].SecurityLevel = 0;
    limits[2].MaxTimeBalance = 1000;
    limits[2].MaxKbyteBalance = 1000;
    records::WriteLimitsTable(d.home + "/Limits.Cfg", limits);
    std::string list = kNetworkList;
    list.replace(list.find("%INBOUND%"), 9, d.inbound);
    list.replace(list.find("%NETMAIL%"), 9, d.netmail);
    WriteText(d.home + "/Farlink.Cfg", list);
    return d;
  }

  static void AddAccount(const BoardDirs& d, const std::string& name, uint16_t kbytes, uint16_t minutes, uint16_t level) {
    host::RecordFile file = host::RecordFile::OpenOrCreate(d.home + "/Tolvane.Dat", records::UserAccount::kSize);
    records::AppendAccount(file, records::NewSetdeskAccount(name, kbytes, minutes, level, false));
  }

  static records::UserAccount Account(const BoardDirs& d, const std::string& name) {
    host::RecordFile file = records::OpenUserFile(d.home + "/Tolvane.Dat");
    auto found = records::FindAccount(file, name);
    EXPECT_TRUE(found) << name;
    return found ? found->account : records::UserAccount{};
  }

  static void SetBalances(const BoardDirs& d, const std::string& name, uint16_t minutes, uint16_t kbytes) {
    host::RecordFile file = records::OpenUserFile(d.home + "/Tolvane.Dat");
    auto found = records::FindAccount(file, name);
    ASSERT_TRUE(found);
    records::UpdateAccount(file, found->index, [&](records::UserAccount& a) {
      a.TimeBalance = minutes;
      a.KbyteBalance = kbytes;
    });
  }

  static std::vector<records::MessageRecord> Messages(const BoardDirs& d) {
    std::vector<records::MessageRecord> out;
    if (!fs::exists(d.home + "/BankMsg.Dat")) return out;
    auto bytes = ReadBytes(d.home + "/BankMsg.Dat");
    EXPECT_EQ(bytes.size() % records::MessageRecord::kSize, 0u);
    for (size_t at = 0; at + records::MessageRecord::kSize <= bytes.size(); at += records::MessageRecord::kSize)
      out.push_back(records::MessageRecord::Decode(std::span<const uint8_t>(bytes).subspan(at, records::MessageRecord::kSize)));
    return out;
  }

  // What the door leaves after JOHN DOE sends: the pending record and the
  // packet holding the same bytes, the amount already taken.
  TransactionRecord Send(const std::string& to_user, uint16_t minutes, uint16_t kbytes,
                         const std::string& clock_text = "09:05:07") {
    TransactionRecord t = NewTransactionRecord();
    t.ToBoardNumber = 2;
    t.FromBoardNumber = 1;
    t.ToAddress = "2:250/20";
    t.FromAddress = "2:250/10";
    t.FromUser = "JOHN DOE";
    t.ToUser = to_user;
    t.Minutes = minutes;
    t.Kbytes = kbytes;
    t.TransactionId = TransactionId("John Doe", clock_text);
    AppendPendingTransaction(a_.home + "/Farlink.Dat", t);
    auto bytes = t.Encode();
    WriteBytes(a_.home + "/" + PacketName(t.TransactionId) + ".XFR", {bytes.begin(), bytes.end()});
    return t;
  }

  // Arriving: a packet for JOE on B from MALLORY of the given board and
  // address, as board B finds it in its inbound.
  static TransactionRecord Arriving(int16_t from_board, const std::string& from_address, uint16_t minutes,
                                    int32_t id) {
    TransactionRecord p = NewTransactionRecord();
    p.ToBoardNumber = 2;
    p.FromBoardNumber = from_board;
    p.ToAddress = "2:250/20";
    p.FromAddress = from_address;
    p.FromUser = "MALLORY";
    p.ToUser = "JOE";
    p.Minutes = minutes;
    p.TransactionId = id;
    return p;
  }

  TransactionRecord Pending(size_t index) {
    auto bytes = ReadBytes(a_.home + "/Farlink.Dat");
    EXPECT_GE(bytes.size(), (index + 1) * kTransactionRecordSize);
    return TransactionRecord::Decode(
        std::span<const uint8_t, kTransactionRecordSize>(bytes.data() + index * kTransactionRecordSize, 678));
  }

  // One whole transfer: post on A, carry, apply on B, carry back.
  void PostAndDeliver(const TransactionRecord& t) {
    ProgramResult post = RunFarlink(a_.home, {PacketName(t.TransactionId) + ".XFR"});
    EXPECT_EQ(post.code, 0);
    EXPECT_EQ(post.output, "");
    auto carried = mailer_.Poll();
    ASSERT_EQ(carried.size(), 1u);
    EXPECT_TRUE(carried[0].delivered);
    EXPECT_TRUE(carried[0].kill_file_sent);
    EXPECT_EQ(carried[0].subject, a_.home + "/" + PacketName(t.TransactionId) + ".XFR");
    // Sent and deleted: the mailer honoured FLAGS KFS.
    EXPECT_FALSE(fs::exists(carried[0].subject));
  }

  TempDir root_;
  BoardDirs a_, b_;
  SimMailer mailer_;
};

std::string Banner() { return "\n " + kDot + " Tolvane v0.50 - InterBBS Transaction Processor " + kDot + "\n\n"; }

// Bytes: hex digit pairs, blanks between them ignored, then `zeros` bytes of
// 0 (the unused rest of a counted text).
std::vector<uint8_t> Bytes(std::string_view hex, size_t zeros = 0) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < hex.size(); ++i) {
    if (hex[i] == ' ') continue;
    out.push_back(static_cast<uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    ++i;
  }
  out.insert(out.end(), zeros, 0);
  return out;
}

// The receipt B returns for JOHN DOE's 10 minutes to "joe" sent at
// 09:05:07: the packet with the boards, addresses and users exchanged and
// Accepted 1, the identifier unchanged.
std::vector<uint8_t> AcceptedReceiptForJoe() {
  const std::vector<std::vector<uint8_t>> fields = {
      // 0: "Tolvane InterBBS Transaction Records", blanks to 80, then 0x1A
      Bytes("546f6c76616e6520496e7465 72424253205472616e736163 74696f6e205265636f726473"),
      std::vector<uint8_t>(44, ' '),
      Bytes("1a"),
      Bytes("0100 0200"),                             // 81: to board 1, from board 2
      Bytes("08 323a3235302f3130", 247),              // 85: to "2:250/10"
      Bytes("08 323a3235302f3230", 247),              // 341: from "2:250/20"
      Bytes("03 6a6f65", 32),                         // 597: from "joe"
      Bytes("08 4a4f484e20444f45", 27),               // 633: to "JOHN DOE"
      Bytes("0a00 0000"),                             // 669: 10 minutes, 0 kbytes
      Bytes("01"),                                    // 673: accepted
      Bytes("284b61d2"),                              // 674: CRC of "JOHN DOE09:05:07"
  };
  std::vector<uint8_t> out;
  for (const auto& f : fields) out.insert(out.end(), f.begin(), f.end());
  return out;
}

TEST_F(TwoBoards, AcceptedTransferIsCreditedAndAcknowledged) {
  TransactionRecord t = Send("joe", 10, 0);
  const std::string name = PacketName(t.TransactionId);
  PostAndDeliver(t);

  ProgramResult b = RunFarlink(b_.home, {"inbound"});
  EXPECT_EQ(b.code, 0);
  EXPECT_EQ(b.output, Banner() + " " + kDot + " Processing Transaction File: " + name + ".XFR " + kDot + "\n" +
                       " " + kDot + " Updating Joe's TimeLimit, adding 10.\n\n");
  EXPECT_EQ(Account(b_, "JOE").TimeBalance, 60);
  EXPECT_EQ(Account(b_, "JOE").KbyteBalance, 200);
  auto notices = Messages(b_);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].RecipientNameHash, records::UserNameHash("JOE"));
  EXPECT_EQ(notices[0].Sender.str(), "Tolvane Computer");
  EXPECT_EQ(notices[0].MessageLines[0].str(), "JOHN DOE transferred 10 mins to your account.");
  EXPECT_EQ(notices[0].MessageLines[1].str(), "Tolvane InterBBS Transactions (2:250/10) -> (2:250/20).");
  EXPECT_EQ(notices[0].MessageLines[2].str(), "");
  EXPECT_TRUE(DirectoryNames(b_.inbound).empty());
  // The receipt holds the packet's bytes with the ends exchanged.
  auto receipt_bytes = ReadBytes(b_.home + "/" + name + ".RET");
  ASSERT_EQ(AcceptedReceiptForJoe().size(), kTransactionRecordSize);
  EXPECT_EQ(receipt_bytes, AcceptedReceiptForJoe());

  auto carried = mailer_.Poll();
  ASSERT_EQ(carried.size(), 1u);
  EXPECT_TRUE(carried[0].delivered);
  EXPECT_EQ(carried[0].subject, b_.home + "/" + name + ".RET");
  EXPECT_FALSE(fs::exists(b_.home + "/" + name + ".RET"));

  ProgramResult a = RunFarlink(a_.home, {"INBOUND"});
  EXPECT_EQ(a.output, Banner() + " " + kDot + " Processing Return Receipt File: " + name + ".RET " + kDot + "\n" +
                       " " + kDot + " Transaction to joe successful. " + kDot + "\n");
  EXPECT_EQ(Pending(0).TransactionId, kAcknowledgedId);
  EXPECT_EQ(Account(a_, "John Doe").TimeBalance, 100);
  auto sender_notices = Messages(a_);
  ASSERT_EQ(sender_notices.size(), 1u);
  EXPECT_EQ(sender_notices[0].RecipientNameHash, records::UserNameHash("JOHN DOE"));
  EXPECT_EQ(sender_notices[0].Sender.str(), "Tolvane Computer (2:250/20)");
  EXPECT_EQ(sender_notices[0].MessageLines[0].str(), "Your transfer to joe at (2:250/20) was accepted.");
  EXPECT_EQ(sender_notices[0].MessageLines[1].str(), "Kbytes Transfered: 0, Time Transfered: 10  ");
  EXPECT_TRUE(DirectoryNames(a_.inbound).empty());

  // The same receipt arriving again finds nothing pending and is deleted.
  auto settled = ReadBytes(a_.home + "/Farlink.Dat");
  WriteBytes(a_.inbound + "/" + name + ".RET", receipt_bytes);
  ProgramResult again = RunFarlink(a_.home, {"INBOUND"});
  EXPECT_EQ(again.output, Banner() + " " + kDot + " Processing Return Receipt File: " + name + ".RET " + kDot + "\n");
  EXPECT_TRUE(DirectoryNames(a_.inbound).empty());
  EXPECT_EQ(ReadBytes(a_.home + "/Farlink.Dat"), settled);
  EXPECT_EQ(Account(a_, "John Doe").TimeBalance, 100);
  EXPECT_EQ(Messages(a_).size(), 1u);
}

// The last step of the round trip: the next daily maintenance on A (the
// real door's /M) packs the settled record away and keeps the transfers
// still under way, in their order.
TEST_F(TwoBoards, NextMaintenanceRemovesTheAcknowledgedTransfer) {
  Send("ANN SMITH", 0, 30, "08:00:00");
  TransactionRecord t = Send("joe", 10, 0);
  Send("JOE", 5, 0, "10:00:00");
  PostAndDeliver(t);
  ASSERT_EQ(RunFarlink(b_.home, {"INBOUND"}).code, 0);
  ASSERT_EQ(mailer_.Poll().size(), 1u);
  ASSERT_EQ(RunFarlink(a_.home, {"INBOUND"}).code, 0);
  ASSERT_EQ(Pending(1).TransactionId, kAcknowledgedId);
  const std::vector<uint8_t> settled = ReadBytes(a_.home + "/Farlink.Dat");
  ASSERT_EQ(settled.size(), 3 * kTransactionRecordSize);

  testing_support::PtyProcess door({.argv = {std::string(TOLVANE_BIN_DIR) + "/tolvane", "/M"},
                                    .env = {{"TOLVN", a_.home + "/"}},
                                    .working_directory = a_.home,
                                    .raw = true,
                                    .separate_stderr = true});
  auto status = door.WaitForExit(20000);
  ASSERT_TRUE(status && status->exited) << door.ErrorOutput();
  EXPECT_EQ(status->code, 0);
  EXPECT_NE(door.ErrorOutput().find(kDot + " Packing Tolvane interBBS transactions file, please wait " + kDot + " \n" +
                                    kDot + " 1 acknowledged transaction(s) deleted. " + kDot + "\n"),
            std::string::npos)
      << door.ErrorOutput();

  std::vector<uint8_t> kept(settled.begin(), settled.begin() + kTransactionRecordSize);
  kept.insert(kept.end(), settled.begin() + 2 * kTransactionRecordSize, settled.end());
  EXPECT_EQ(ReadBytes(a_.home + "/Farlink.Dat"), kept);
  // The sender's unread notice stays.
  EXPECT_EQ(Messages(a_).size(), 1u);
}

TEST_F(TwoBoards, RefusedTransferIsPaidBack) {
  struct Case {
    const char* what;
    std::string to_user;
    uint16_t minutes, kbytes;
    uint16_t joe_minutes;  // JOE's balance before
  };
  const Case cases[] = {
      {"maximum exceeded", "JOE", 10, 0, 51},
      {"kbyte maximum exceeded", "joe", 0, 301, 0},
      {"level 0", "zed zero", 5, 0, 0},
      {"no such user", "NOBODY", 7, 0, 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetBalances(b_, "JOE", c.joe_minutes, 200);
    SetBalances(a_, "John Doe", 40, 0);
    size_t messages_before = Messages(a_).size();
    TransactionRecord t = Send(c.to_user, c.minutes, c.kbytes, "10:00:0" + std::to_string(n++));
    PostAndDeliver(t);
    ProgramResult b = RunFarlink(b_.home, {"INBOUND"});
    EXPECT_EQ(b.output.find("Updating"), std::string::npos) << b.output;
    EXPECT_EQ(Account(b_, "JOE").TimeBalance, c.joe_minutes);
    EXPECT_EQ(Account(b_, "JOE").KbyteBalance, 200);
    EXPECT_EQ(Messages(b_).size(), 0u);
    auto receipt = ReadBytes(b_.home + "/" + PacketName(t.TransactionId) + ".RET");
    ASSERT_EQ(receipt.size(), 678u);
    EXPECT_EQ(receipt[673], 0);  // refused
    ASSERT_EQ(mailer_.Poll().size(), 1u);

    ProgramResult a = RunFarlink(a_.home, {"INBOUND"});
    EXPECT_NE(a.output.find(" " + kDot + " Transaction to " + c.to_user + " failed. " + kDot + "\n"), std::string::npos)
        << a.output;
    EXPECT_EQ(Account(a_, "John Doe").TimeBalance, 40 + c.minutes);
    EXPECT_EQ(Account(a_, "John Doe").KbyteBalance, c.kbytes);
    auto notices = Messages(a_);
    ASSERT_EQ(notices.size(), messages_before + 1);
    EXPECT_EQ(notices.back().MessageLines[0].str(), "Your transfer to " + c.to_user + " at (2:250/20) failed.");
    EXPECT_EQ(notices.back().MessageLines[1].str(), "Kbytes Restored: " + std::to_string(c.kbytes) +
                                                        ", Time Restored: " + std::to_string(c.minutes) + "  ");
    EXPECT_EQ(notices.back().Sender.str(), "Tolvane Computer (2:250/20)");
    EXPECT_TRUE(DirectoryNames(a_.inbound).empty());
  }
}

TEST_F(TwoBoards, ForgedReceiptsPayBackOnlyWhatIsPending) {
  TransactionRecord t = Send("JOE", 10, 0);
  SetBalances(a_, "John Doe", 90, 0);
  const std::string name = PacketName(t.TransactionId);
  // A refused receipt claiming 5000 minutes and 999 kbytes.
  TransactionRecord inflated = MakeReceipt(t, false);
  inflated.Minutes = 5000;
  inflated.Kbytes = 999;
  auto bytes = inflated.Encode();
  WriteBytes(a_.inbound + "/" + name + ".RET", {bytes.begin(), bytes.end()});
  RunFarlink(a_.home, {"INBOUND"});
  EXPECT_EQ(Account(a_, "John Doe").TimeBalance, 100);
  EXPECT_EQ(Account(a_, "John Doe").KbyteBalance, 0);
  EXPECT_EQ(Pending(0).TransactionId, kAcknowledgedId);
  EXPECT_EQ(Messages(a_).back().MessageLines[1].str(), "Kbytes Restored: 0, Time Restored: 10  ");

  // A receipt whose ends do not mirror our record changes nothing.
  TransactionRecord second = Send("JOE", 20, 0, "11:11:11");
  const std::string second_name = PacketName(second.TransactionId);
  TransactionRecord forged = MakeReceipt(second, false);
  forged.ToUser = "ANN SMITH";
  bytes = forged.Encode();
  WriteBytes(a_.inbound + "/" + second_name + ".RET", {bytes.begin(), bytes.end()});
  auto pending_before = ReadBytes(a_.home + "/Farlink.Dat");
  size_t messages_before = Messages(a_).size();
  ProgramResult a = RunFarlink(a_.home, {"INBOUND"});
  EXPECT_NE(a.output.find(" " + kDot + " Receipt " + second_name + ".RET does not match our transfer. Renamed to .BAD "),
            std::string::npos)
      << a.output;
  EXPECT_EQ(ReadBytes(a_.home + "/Farlink.Dat"), pending_before);
  EXPECT_EQ(Account(a_, "John Doe").TimeBalance, 100);
  EXPECT_EQ(Messages(a_).size(), messages_before);
  EXPECT_TRUE(fs::exists(a_.home + "/" + second_name + ".BAD"));
  EXPECT_TRUE(DirectoryNames(a_.inbound).empty());

  // A receipt carrying the acknowledged mark matches nothing.
  TransactionRecord minus_one = MakeReceipt(t, false);
  minus_one.TransactionId = kAcknowledgedId;
  bytes = minus_one.Encode();
  WriteBytes(a_.inbound + "/1.RET", {bytes.begin(), bytes.end()});
  RunFarlink(a_.home, {"INBOUND"});
  EXPECT_EQ(Account(a_, "John Doe").TimeBalance, 100);
  EXPECT_EQ(ReadBytes(a_.home + "/Farlink.Dat"), pending_before);
}

// WatchedText: console output that calls a hook once the given text has
// been shown: a moment inside a run, between its steps, with no timing.
class WatchedText : public std::stringbuf {
 public:
  WatchedText(std::string text, std::function<void()> hook) : text_(std::move(text)), hook_(std::move(hook)) {}

 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    const std::streamsize put = std::stringbuf::xsputn(s, n);
    if (!fired_ && str().find(text_) != std::string::npos) {
      fired_ = true;
      hook_();
    }
    return put;
  }

 private:
  std::string text_;
  std::function<void()> hook_;
  bool fired_ = false;
};

// Another INBOUND run may make a receipt after this run has listed the home
// directory. The name it took is not free: this run's receipt takes the
// next one, and the other file is neither claimed nor sent as ours.
TEST_F(TwoBoards, AReceiptNameTakenDuringTheRunIsNotUsed) {
  TransactionRecord t = Send("JOE", 5, 0, "12:00:01");
  const std::string packet = PacketName(t.TransactionId);
  ASSERT_EQ(RunFarlink(a_.home, {packet + ".XFR"}).output, "");
  ASSERT_EQ(mailer_.Poll().size(), 1u);
  const std::string other = b_.home + "/" + packet + ".RET";
  const std::vector<uint8_t> others_bytes(678, 0x5A);
  WatchedText watched("Processing Transaction File: " + packet + ".XFR",
                      [&] { WriteBytes(other, others_bytes); });
  std::ostream out(&watched);
  ProcessorConsole console(out, false);
  host::FakeClock clock({2026, 1, 5, 10, 30, 0});
  const std::string start = fs::current_path();
  ASSERT_EQ(::chdir(b_.home.c_str()), 0);
  try {
    RunFarlink({"INBOUND"}, clock, console);
  } catch (const host::ProgramExit&) {
    ADD_FAILURE() << "the run ended early: " << watched.str();
  }
  ASSERT_EQ(::chdir(start.c_str()), 0);

  EXPECT_EQ(Account(b_, "Joe").TimeBalance, 55);
  EXPECT_EQ(ReadBytes(other), others_bytes);
  const std::vector<testing_support::CarriedFile> carried = mailer_.Poll();
  ASSERT_EQ(carried.size(), 1u);
  EXPECT_NE(fs::path(carried[0].subject).filename().string(), packet + ".RET");
  const std::vector<uint8_t> receipt = ReadBytes(a_.inbound + "/" + fs::path(carried[0].subject).filename().string());
  ASSERT_EQ(receipt.size(), kTransactionRecordSize);
  const TransactionRecord r = TransactionRecord::Decode(std::span<const uint8_t, kTransactionRecordSize>(receipt.data(), kTransactionRecordSize));
  EXPECT_EQ(r.TransactionId, t.TransactionId);
  EXPECT_EQ(r.Accepted, 1);
}

// RunInProcess: farlink INBOUND in the board's home, in units of one file,
// with hook run as the console shows the text (between two units, where
// the user file's lock is free). The console's output.
std::string RunInProcess(const std::string& home, const std::string& text, const std::function<void()>& hook) {
  WatchedText watched(text, hook);
  std::ostream out(&watched);
  ProcessorConsole console(out, false);
  host::FakeClock clock({2026, 1, 5, 10, 30, 0});
  const std::string start = fs::current_path();
  EXPECT_EQ(::chdir(home.c_str()), 0);
  ::setenv("TOLVANE_TEST_UNIT_FILES", "1", 1);
  try {
    RunFarlink({"INBOUND"}, clock, console);
  } catch (const host::ProgramExit&) {
    ADD_FAILURE() << "the run ended early: " << watched.str();
  }
  ::unsetenv("TOLVANE_TEST_UNIT_FILES");
  EXPECT_EQ(::chdir(start.c_str()), 0);
  return watched.str();
}

// The run looks names up through an index made once; between two units the
// user file may change under it (a sort in place keeps its size and its
// identity). A record found through the index is used only when it still
// holds the name; one that does not makes the index again; a name the
// index lacks is looked for in the file before its packet is refused.
TEST_F(TwoBoards, TheNameIndexFollowsAUserFileChangedDuringTheRun) {
  const std::string users = b_.home + "/Tolvane.Dat";
  const auto record = [&](size_t i) {
    const std::vector<uint8_t> bytes = ReadBytes(users);
    return std::vector<uint8_t>(bytes.begin() + static_cast<long>(i * 356),
                                bytes.begin() + static_cast<long>((i + 1) * 356));
  };
  struct Case {
    const char* what;
    const char* to_user;
    std::function<void()> change;
    const char* credited;
    uint16_t minutes;            // the credited account's balance at the end
    uint8_t first_accepted, second_accepted;
  };
  const std::vector<Case> cases = {
      {"sorted in place: Joe, Zed Zero, Ann Smith", "JOE",
       [&] {
         std::vector<uint8_t> sorted = record(1);
         for (size_t i : {2u, 0u}) {
           const std::vector<uint8_t> r = record(i);
           sorted.insert(sorted.end(), r.begin(), r.end());
         }
         WriteBytes(users, sorted);
       },
       "Joe", 57, 1, 1},
      {"Joe renamed Joseph", "JOE",
       [&] {
         host::RecordFile file = records::OpenUserFile(users);
         records::UpdateAccount(file, 1, [](records::UserAccount& a) { a.UserName = "Joseph"; });
       },
       "Joseph", 53, 1, 0},
      {"New Caller added", "NEW CALLER", [&] { AddAccount(b_, "New Caller", 0, 0, 10); }, "New Caller", 4, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root_ / "b");
    b_ = MakeBoard("b", "Beta BBS");
    AddAccount(b_, "Ann Smith", 0, 0, 10);
    AddAccount(b_, "Joe", 200, 50, 10);
    AddAccount(b_, "Zed Zero", 0, 0, 0);
    std::vector<std::pair<std::string, uint16_t>> packets;  // name, minutes
    for (const auto& [clock_text, minutes] : {std::pair{"12:00:01", uint16_t{3}}, std::pair{"12:00:02", uint16_t{4}}}) {
      const TransactionRecord t = Send(c.to_user, minutes, 0, clock_text);
      const auto bytes = t.Encode();
      WriteBytes(b_.inbound + "/" + PacketName(t.TransactionId) + ".XFR", {bytes.begin(), bytes.end()});
      packets.emplace_back(PacketName(t.TransactionId), minutes);
    }
    std::sort(packets.begin(), packets.end());  // the run's order
    const std::string said = RunInProcess(b_.home, "Processing Transaction File: " + packets[1].first + ".XFR", c.change);
    EXPECT_EQ(Account(b_, c.credited).TimeBalance, c.minutes) << said;
    for (size_t i = 0; i < 2; ++i) {
      const std::vector<uint8_t> receipt = ReadBytes(b_.home + "/" + packets[i].first + ".RET");
      ASSERT_EQ(receipt.size(), kTransactionRecordSize) << packets[i].first;
      EXPECT_EQ(receipt[673], i == 0 ? c.first_accepted : c.second_accepted) << packets[i].first;
    }
    EXPECT_TRUE(DirectoryNames(b_.inbound).empty());
  }
}

// The same for the transfers pending: a pack that moves them down, or a
// transfer the door adds, between two units; each receipt settles its own
// transfer once, and pays back what that one took.
TEST_F(TwoBoards, TheTransferIndexFollowsAPendingFileChangedDuringTheRun) {
  const std::string pending = a_.home + "/Farlink.Dat";
  for (const bool packed : {true, false}) {
    SCOPED_TRACE(packed ? "packed between the receipts" : "the second transfer added between the receipts");
    fs::remove_all(root_ / "a");
    a_ = MakeBoard("a", "Alpha BBS");
    AddAccount(a_, "John Doe", 0, 100, 10);
    TransactionRecord done = NewTransactionRecord();
    done.TransactionId = kAcknowledgedId;
    if (packed) AppendPendingTransaction(pending, done);
    TransactionRecord first = Send("JOE", 3, 0, "12:00:01");
    TransactionRecord second = Send("ANN SMITH", 4, 0, "12:00:02");
    if (PacketName(second.TransactionId) < PacketName(first.TransactionId)) std::swap(first, second);
    const auto write_pending = [&](std::vector<TransactionRecord> records) {
      std::vector<uint8_t> bytes;
      for (const TransactionRecord& r : records) {
        const auto b = r.Encode();
        bytes.insert(bytes.end(), b.begin(), b.end());
      }
      WriteBytes(pending, bytes);
    };
    if (packed)
      write_pending({done, first, second});
    else
      write_pending({first});
    for (const TransactionRecord& t : {first, second}) {
      const auto bytes = MakeReceipt(t, false).Encode();
      WriteBytes(a_.inbound + "/" + PacketName(t.TransactionId) + ".RET", {bytes.begin(), bytes.end()});
    }
    const std::string said =
        RunInProcess(a_.home, "Processing Return Receipt File: " + PacketName(second.TransactionId) + ".RET", [&] {
          TransactionRecord settled = first;
          settled.TransactionId = kAcknowledgedId;
          write_pending({settled, second});
        });
    EXPECT_EQ(Account(a_, "John Doe").TimeBalance, 107) << said;
    EXPECT_EQ(Pending(0).TransactionId, kAcknowledgedId);
    EXPECT_EQ(Pending(1).TransactionId, kAcknowledgedId);
    EXPECT_EQ(ReadBytes(pending).size(), 2 * kTransactionRecordSize);
    EXPECT_EQ(Messages(a_).size(), 2u);
    EXPECT_TRUE(DirectoryNames(a_.inbound).empty());
  }
}

TEST_F(TwoBoards, TwoTransfersOneRunEach) {
  TransactionRecord minutes = Send("JOE", 5, 0, "12:00:01");
  TransactionRecord kbytes = Send("ANN SMITH", 0, 100, "12:00:02");
  for (const auto& t : {minutes, kbytes}) ASSERT_EQ(RunFarlink(a_.home, {PacketName(t.TransactionId) + ".XFR"}).output, "");
  ASSERT_EQ(mailer_.Poll().size(), 2u);
  ProgramResult b = RunFarlink(b_.home, {"INBOUND"});
  const std::string d = " " + kDot + " ";
  EXPECT_NE(b.output.find(d + "Updating Joe's TimeLimit, adding 5.\n\n"), std::string::npos) << b.output;
  EXPECT_NE(b.output.find(d + "Updating Ann Smith's Kbyte Limit, adding 100.\n\n"), std::string::npos) << b.output;
  EXPECT_EQ(Account(b_, "Ann Smith").KbyteBalance, 100);
  EXPECT_EQ(Account(b_, "Joe").TimeBalance, 55);
  auto notices = Messages(b_);
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0].MessageLines[0].str() + "|" + notices[1].MessageLines[0].str(),
            PacketName(minutes.TransactionId) < PacketName(kbytes.TransactionId)
                ? "JOHN DOE transferred 5 mins to your account.|JOHN DOE transferred 100 kbytes to your account."
                : "JOHN DOE transferred 100 kbytes to your account.|JOHN DOE transferred 5 mins to your account.");
  ASSERT_EQ(mailer_.Poll().size(), 2u);
  ProgramResult a = RunFarlink(a_.home, {"INBOUND"});
  EXPECT_NE(a.output.find(d + "Transaction to JOE successful. " + kDot), std::string::npos) << a.output;
  EXPECT_NE(a.output.find(d + "Transaction to ANN SMITH successful. " + kDot), std::string::npos) << a.output;
  EXPECT_EQ(Pending(0).TransactionId, kAcknowledgedId);
  EXPECT_EQ(Pending(1).TransactionId, kAcknowledgedId);
  EXPECT_EQ(Messages(a_).size(), 2u);
  EXPECT_TRUE(DirectoryNames(a_.inbound).empty());
}

// A refund that does not fit under 65535 is never cut or wrapped: the
// receipt waits, the transfer stays pending, and a later run pays it back
// whole once the caller has made room.
TEST_F(TwoBoards, RefundWaitsForRoom) {
  TransactionRecord t = Send("JOE", 10, 0);
  const std::string receipt = PacketName(t.TransactionId) + ".RET";
  SetBalances(a_, "John Doe", 65530, 0);
  auto bytes = MakeReceipt(t, false).Encode();
  WriteBytes(a_.inbound + "/" + receipt, {bytes.begin(), bytes.end()});
  const size_t messages_before = Messages(a_).size();
  for (int run = 0; run < 2; ++run) {
    ProgramResult a = RunFarlink(a_.home, {"INBOUND"});
    EXPECT_NE(a.output.find("Receipt " + receipt + " waits: the refund would carry JOHN DOE's balance past 65535"),
              std::string::npos)
        << a.output;
    EXPECT_EQ(Account(a_, "John Doe").TimeBalance, 65530);
    EXPECT_EQ(Pending(0).TransactionId, t.TransactionId);
    EXPECT_EQ(Messages(a_).size(), messages_before);
    EXPECT_TRUE(fs::exists(a_.inbound + "/" + receipt));
  }
  EXPECT_NE(ReadText(a_.home + "/TOLVANE.LOG").find("Receipt " + receipt + " waits"), std::string::npos);

  SetBalances(a_, "John Doe", 65525, 0);
  RunFarlink(a_.home, {"INBOUND"});
  EXPECT_EQ(Account(a_, "John Doe").TimeBalance, 65535);
  EXPECT_EQ(Pending(0).TransactionId, kAcknowledgedId);
  EXPECT_EQ(Messages(a_).back().MessageLines[1].str(), "Kbytes Restored: 0, Time Restored: 10  ");
  EXPECT_TRUE(DirectoryNames(a_.inbound).empty());
}

TEST_F(TwoBoards, ForeignOwnAndDamagedPackets) {
  // For board 3 from board 4: not ours at all.
  TransactionRecord foreign = NewTransactionRecord();
  foreign.ToBoardNumber = 3;
  foreign.FromBoardNumber = 4;
  foreign.ToAddress = "2:250/30";
  foreign.FromAddress = "2:250/40";
  foreign.ToUser = "JOE";
  foreign.Minutes = 5;
  foreign.TransactionId = 70000;  // packet name 4464
  auto bytes = foreign.Encode();
  WriteBytes(b_.inbound + "/4464.XFR", {bytes.begin(), bytes.end()});
  // From this board, found in its own inbound.
  TransactionRecord own = foreign;
  own.ToBoardNumber = 1;
  own.FromBoardNumber = 2;
  own.ToAddress = "2:250/10";
  own.TransactionId = 12;
  bytes = own.Encode();
  WriteBytes(b_.inbound + "/12.xfr", {bytes.begin(), bytes.end()});
  // Too short, and a name length beyond its field.
  WriteBytes(b_.inbound + "/13.XFR", std::vector<uint8_t>(677, 0));
  TransactionRecord damaged = foreign;
  damaged.ToBoardNumber = 2;
  damaged.TransactionId = 14;
  bytes = damaged.Encode();
  bytes[633] = 200;
  WriteBytes(b_.inbound + "/14.XFR", {bytes.begin(), bytes.end()});
  // No amount at all: left where it is.
  TransactionRecord empty = damaged;
  empty.FromBoardNumber = 1;
  empty.FromAddress = "2:250/10";
  empty.Minutes = 0;
  empty.Kbytes = 0;
  empty.TransactionId = 15;
  bytes = empty.Encode();
  WriteBytes(b_.inbound + "/15.XFR", {bytes.begin(), bytes.end()});

  ProgramResult b = RunFarlink(b_.home, {"INBOUND"});
  const std::string d = " " + kDot + " ";
  EXPECT_EQ(b.output, Banner() +
                       d + "Processing Transaction File: 12.xfr " + kDot + "\n" +
                       d + "Packet 12.xfr is from us to (2:250/10) " + kDot + " \n" +
                       d + "This file is in the WRONG directory. Check your path setup. " + kDot + " \n\n" +
                       d + "Processing Transaction File: 13.XFR " + kDot + "\n" +
                       d + "File 13.XFR is damaged (size is 677 bytes, not 678). Renamed to .BAD " + kDot + " \n\n" +
                       d + "Processing Transaction File: 14.XFR " + kDot + "\n" +
                       d + "File 14.XFR is damaged (user name length is damaged). Renamed to .BAD " + kDot + " \n\n" +
                       d + "Processing Transaction File: 15.XFR " + kDot + "\n" +
                       d + "Packet 15.XFR carries no amount, it stays in place " + kDot + "\n\n" +
                       d + "Processing Transaction File: 4464.XFR " + kDot + "\n" +
                       d + "Packet 4464.XFR is not for us. Renamed to .BAD " + kDot + " \n\n");
  EXPECT_EQ(DirectoryNames(b_.inbound), (std::vector<std::string>{"12.xfr", "15.XFR"}));
  for (const char* bad : {"13.BAD", "14.BAD", "4464.BAD"}) EXPECT_TRUE(fs::exists(b_.home + "/" + bad)) << bad;
  EXPECT_EQ(ReadBytes(b_.home + "/4464.BAD").size(), 678u);
  EXPECT_EQ(Account(b_, "JOE").TimeBalance, 50);
  EXPECT_TRUE(DirectoryNames(b_.netmail).empty());
}

// RunMaintenance: the real door's /M in a board's home directory.
void RunMaintenance(const BoardDirs& d) {
  testing_support::PtyProcess door({.argv = {std::string(TOLVANE_BIN_DIR) + "/tolvane", "/M"},
                                    .env = {{"TOLVN", d.home + "/"}},
                                    .working_directory = d.home,
                                    .raw = true,
                                    .separate_stderr = true});
  auto status = door.WaitForExit(20000);
  ASSERT_TRUE(status && status->exited) << door.ErrorOutput();
}

// The same packet arriving again, after its receipt has gone (the mailer
// honoured KFS), on the same day and after a maintenance run: never
// credited again; the receipt goes again with the verdict recorded.
TEST_F(TwoBoards, AReplayedPacketIsNeverCreditedAgain) {
  TransactionRecord t = Send("JOE", 10, 0);
  const std::string name = PacketName(t.TransactionId);
  PostAndDeliver(t);
  const std::vector<uint8_t> packet = ReadBytes(b_.inbound + "/" + name + ".XFR");
  RunFarlink(b_.home, {"INBOUND"});
  ASSERT_EQ(Account(b_, "JOE").TimeBalance, 60);
  auto carried = mailer_.Poll();
  ASSERT_EQ(carried.size(), 1u);
  ASSERT_FALSE(fs::exists(b_.home + "/" + name + ".RET"));
  const std::vector<uint8_t> receipt = ReadBytes(a_.inbound + "/" + name + ".RET");

  for (const bool after_maintenance : {false, true}) {
    SCOPED_TRACE(after_maintenance ? "after a maintenance run" : "the same day");
    if (after_maintenance) {
      ASSERT_NO_FATAL_FAILURE(RunMaintenance(b_));
    }
    WriteBytes(b_.inbound + "/" + name + ".XFR", packet);
    ProgramResult again = RunFarlink(b_.home, {"INBOUND"});
    EXPECT_NE(again.output.find("Packet " + name + ".XFR was applied before, sending its receipt " + name + ".RET"),
              std::string::npos)
        << again.output;
    EXPECT_EQ(Account(b_, "JOE").TimeBalance, 60);
    EXPECT_EQ(Messages(b_).size(), 1u);
    EXPECT_TRUE(DirectoryNames(b_.inbound).empty());
    EXPECT_EQ(ReadBytes(b_.home + "/" + name + ".RET"), receipt);
    // One netmail for it, and a run after that posts nothing more.
    ASSERT_EQ(DirectoryNames(b_.netmail).size(), 1u);
    RunFarlink(b_.home, {"INBOUND"});
    EXPECT_EQ(DirectoryNames(b_.netmail).size(), 1u);
    carried = mailer_.Poll();
    ASSERT_EQ(carried.size(), 1u);
    EXPECT_EQ(carried[0].subject, b_.home + "/" + name + ".RET");
    fs::remove(a_.inbound + "/" + name + ".RET");
  }
}

// A receipt left in the home directory (a mailer that copies attached
// files and never deletes them) never holds back a later packet of the same
// name from another transfer: its receipt takes the next free name, and the
// netmail names that file.
TEST_F(TwoBoards, ALeftoverReceiptNeverHoldsBackANewPacket) {
  TransactionRecord t = Send("JOE", 10, 0);
  const std::string name = PacketName(t.TransactionId);
  PostAndDeliver(t);
  RunFarlink(b_.home, {"INBOUND"});
  ASSERT_EQ(Account(b_, "JOE").TimeBalance, 60);
  const std::vector<uint8_t> left = ReadBytes(b_.home + "/" + name + ".RET");
  // Left behind in another spelling: the names are DOS names.
  fs::rename(b_.home + "/" + name + ".RET", b_.home + "/" + name + ".ret");
  fs::remove_all(b_.netmail);
  fs::create_directories(b_.netmail);

  TransactionRecord other = t;
  other.TransactionId = t.TransactionId ^ 0x10000;  // the same packet name
  other.Minutes = 0;
  other.Kbytes = 3;
  auto bytes = other.Encode();
  WriteBytes(b_.inbound + "/" + name + ".XFR", {bytes.begin(), bytes.end()});
  ProgramResult run = RunFarlink(b_.home, {"INBOUND"});
  EXPECT_NE(run.output.find("Updating Joe's Kbyte Limit, adding 3."), std::string::npos) << run.output;
  EXPECT_EQ(Account(b_, "JOE").KbyteBalance, 203);
  EXPECT_TRUE(DirectoryNames(b_.inbound).empty());
  const std::string next = std::to_string((std::stoul(name) + 1) % 65536) + ".RET";
  EXPECT_EQ(ReadBytes(b_.home + "/" + name + ".ret"), left);
  auto receipt = ReadBytes(b_.home + "/" + next);
  ASSERT_EQ(receipt.size(), kTransactionRecordSize);
  EXPECT_EQ(receipt[671], 3);
  auto carried = mailer_.Poll();
  ASSERT_EQ(carried.size(), 1u);
  EXPECT_EQ(carried[0].subject, b_.home + "/" + next);
}

// Anything in the home that holds a receipt's name, a directory too, makes
// the receipt take the next free name: a receipt "made" over a directory
// would be a netmail attaching no file, and the sender never settled.
TEST_F(TwoBoards, ADirectoryOfTheReceiptsNameIsPassedOver) {
  TransactionRecord t = Send("JOE", 10, 0);
  const std::string name = PacketName(t.TransactionId);
  fs::create_directories(b_.home + "/" + name + ".Ret");
  PostAndDeliver(t);
  RunFarlink(b_.home, {"INBOUND"});
  EXPECT_EQ(Account(b_, "JOE").TimeBalance, 60);
  const std::string next = std::to_string((std::stoul(name) + 1) % 65536) + ".RET";
  auto receipt = ReadBytes(b_.home + "/" + next);
  ASSERT_EQ(receipt.size(), kTransactionRecordSize);
  EXPECT_EQ(receipt[673], 1);  // accepted
  auto carried = mailer_.Poll();
  ASSERT_EQ(carried.size(), 1u);
  EXPECT_EQ(carried[0].subject, b_.home + "/" + next);
  EXPECT_TRUE(fs::is_directory(b_.home + "/" + name + ".Ret"));
}

TEST_F(TwoBoards, NoLimitsForTheLevelEndsTheRun) {
  AddAccount(b_, "Top Level", 0, 0, 200);
  TransactionRecord t = Send("TOP LEVEL", 10, 0);
  PostAndDeliver(t);
  ProgramResult b = RunFarlink(b_.home, {"INBOUND"});
  EXPECT_EQ(b.code, 0);
  const std::string d = " " + kDot + " ";
  EXPECT_NE(b.output.find("Processing Transaction File: " + PacketName(t.TransactionId) + ".XFR " + kDot + "\n" + d +
                       "Error locating User Limit - Make sure to define a MINIMUM and MAXIMUM " + kDot + "\n" + d +
                       "Bank Limit (Lowest Possible Access & SysOp Access) " + kDot + "\n\n"),
            std::string::npos)
      << b.output;
  EXPECT_EQ(DirectoryNames(b_.inbound).size(), 1u);
  EXPECT_FALSE(fs::exists(b_.home + "/" + PacketName(t.TransactionId) + ".RET"));
}

TEST_F(TwoBoards, StartOfRunMessages) {
  const std::string d = " " + kDot + " ";
  EXPECT_EQ(RunFarlink(a_.home, {}).output, Banner() + d + "Nothing to Do! " + kDot + "\n");
  EXPECT_EQ(RunFarlink(a_.home, {"whatever"}).output, "");
  EXPECT_EQ(RunFarlink(a_.home, {"INBOUND"}).output, Banner());

  fs::remove(a_.home + "/Limits.Cfg");
  ProgramResult no_limits = RunFarlink(a_.home, {});
  EXPECT_EQ(no_limits.output, "\n" + d + "Error: LIMITS.CFG doesn't exist! " + kDot + "\n\n" + Banner() + d +
                               "Nothing to Do! " + kDot + "\n");

  fs::rename(a_.home + "/Tolvane.Dat", a_.home + "/users.keep");
  EXPECT_EQ(RunFarlink(b_.home, {"INBOUND"}).code, 0);
  ProgramResult no_users = RunFarlink(a_.home, {"INBOUND"});
  EXPECT_NE(no_users.output.find(kDot + " TOLVANE.DAT UserFile Can't Be Found. " + kDot + "\n\n"), std::string::npos);

  WriteText(a_.home + "/Farlink.Cfg", "in\r\nnet\r\nx\r\n2\r\nBeta BBS\r\n2:250/20\r\n-\r\n");
  ProgramResult no_own = RunFarlink(a_.home, {"INBOUND"});
  EXPECT_NE(no_own.output.find(Banner() + d + "Recieving BBS can't be found in FARLINK.CFG " + kDot + "\n\n"),
            std::string::npos);

  fs::remove(a_.home + "/Farlink.Cfg");
  EXPECT_EQ(RunFarlink(a_.home, {"INBOUND"}).output,
            Banner() + d + "FARLINK.CFG Can't Be Found In Current Directory " + kDot + "\n\n");
  fs::remove(a_.home + "/Tolvane.Cfg");
  ProgramResult no_config = RunFarlink(a_.home, {"INBOUND"});
  EXPECT_EQ(no_config.code, 0);
  EXPECT_EQ(no_config.output, Banner() + d + "TOLVANE.CFG Can't Be Found In Current Directory " + kDot + "\n\n");
  // BankMsg.Dat is opened (created) at the start of every run.
  EXPECT_TRUE(fs::exists(a_.home + "/BankMsg.Dat"));
}

TEST_F(TwoBoards, PathTooLongForTheSubjectIsNotPosted) {
  std::string deep = root_ / std::string(80, 'd');
  fs::create_directories(deep);
  for (const char* f : {"Tolvane.Cfg", "Limits.Cfg", "Farlink.Cfg"}) fs::copy_file(a_.home + "/" + f, deep + "/" + f);
  TransactionRecord t = Send("JOE", 10, 0);
  const std::string name = PacketName(t.TransactionId) + ".XFR";
  fs::copy_file(a_.home + "/" + name, deep + "/" + name);
  ProgramResult run = RunFarlink(deep, {name});
  EXPECT_NE(run.output.find("Can't post " + deep + "/" + name + ": the path passes the 71 characters"), std::string::npos)
      << run.output;
  EXPECT_TRUE(DirectoryNames(a_.netmail).empty());
  EXPECT_TRUE(fs::exists(deep + "/" + name));

  // A path given whole is the subject as it stands.
  EXPECT_EQ(RunFarlink(deep, {a_.home + "/" + name}).output, "");
  auto carried = mailer_.Poll();
  ASSERT_EQ(carried.size(), 1u);
  EXPECT_EQ(carried[0].subject, a_.home + "/" + name);
  EXPECT_TRUE(carried[0].delivered);
}

// A receiving board whose home path leaves no room for the receipt in the
// subject: the packet is not applied, so no receipt is left behind unsent.
TEST_F(TwoBoards, PacketWaitsWhenItsReceiptCouldNotBePosted) {
  TransactionRecord t = Send("JOE", 10, 0);
  PostAndDeliver(t);
  const std::string name = PacketName(t.TransactionId);
  std::string deep = root_ / std::string(80, 'd');
  fs::create_directories(deep);
  for (const char* f : {"Tolvane.Cfg", "Limits.Cfg", "Farlink.Cfg", "Tolvane.Dat"})
    fs::copy_file(b_.home + "/" + f, deep + "/" + f);
  ProgramResult run = RunFarlink(deep, {"INBOUND"});
  EXPECT_NE(run.output.find("Can't post " + deep + "/" + name + ".RET: the path passes the 71 characters"),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("Packet " + name + ".XFR stays in place"), std::string::npos) << run.output;
  EXPECT_EQ(DirectoryNames(b_.inbound), (std::vector<std::string>{name + ".XFR"}));
  EXPECT_FALSE(fs::exists(deep + "/" + name + ".RET"));
  EXPECT_TRUE(DirectoryNames(b_.netmail).empty());
  EXPECT_EQ(Account(BoardDirs{deep, b_.inbound, b_.netmail}, "JOE").TimeBalance, 50);
}

// ImmutableDirectory: as root a directory's mode does not stop an unlink,
// the immutable attribute does. Skips where neither can be had.
class ImmutableDirectory {
 public:
  explicit ImmutableDirectory(const std::string& dir) : dir_(dir) {
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
    SetImmutable(true);
    const std::string probe = dir_ + "/probe";
    int fd = open(probe.c_str(), O_CREAT | O_WRONLY, 0644);
    effective_ = fd < 0;
    if (fd >= 0) {
      close(fd);
      unlink(probe.c_str());
    }
  }
  ~ImmutableDirectory() {
    SetImmutable(false);
    fs::permissions(dir_, fs::perms::owner_all);
  }
  bool effective() const { return effective_; }

 private:
  void SetImmutable(bool on) {
    int fd = open(dir_.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    int flags = 0;
    if (ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
      (void)ioctl(fd, FS_IOC_SETFLAGS, &flags);
    }
    close(fd);
  }
  std::string dir_;
  bool effective_ = false;
};

// A packet that cannot leave the inbound is never credited again: the
// ledger knows it. Its receipt goes once, and later runs only try again
// to remove it.
TEST_F(TwoBoards, APacketThatCannotLeaveTheInboundIsAnsweredOnce) {
  TransactionRecord t = Send("JOE", 10, 0);
  PostAndDeliver(t);
  const std::string name = PacketName(t.TransactionId);
  {
    ImmutableDirectory locked(b_.inbound);
    if (!locked.effective()) GTEST_SKIP() << "no way here to make a directory refuse an unlink";
    for (int run = 0; run < 2; ++run) {
      ProgramResult b = RunFarlink(b_.home, {"INBOUND"});
      EXPECT_NE(b.output.find("File " + name + ".XFR can't be removed from "), std::string::npos) << b.output;
      EXPECT_EQ(DirectoryNames(b_.netmail).size(), 1u) << "run " << run;
      EXPECT_EQ(Account(b_, "JOE").TimeBalance, 60) << "run " << run;
    }
  }
  ProgramResult freed = RunFarlink(b_.home, {"INBOUND"});
  EXPECT_NE(freed.output.find("Packet " + name + ".XFR was applied before"), std::string::npos) << freed.output;
  EXPECT_TRUE(DirectoryNames(b_.inbound).empty());
  EXPECT_EQ(Account(b_, "JOE").TimeBalance, 60);
  EXPECT_EQ(Messages(b_).size(), 1u);
  auto carried = mailer_.Poll();
  ASSERT_EQ(carried.size(), 1u);
  EXPECT_EQ(carried[0].subject, b_.home + "/" + name + ".RET");
}

// Packets of one identifier from an unlisted board, again and again: each
// goes to the next free .BAD name after the last one given (a name taken
// before the run passed over), never over another, all in one run.
TEST_F(TwoBoards, RepeatedIdentifiersTakeTheNextFreeBadNamesInTurn) {
  const auto bytes = Arriving(7, "2:250/10", 10, 13).Encode();
  for (const char* name : {"a.XFR", "b.XFR", "c.XFR", "d.XFR"})
    WriteBytes(b_.inbound + "/" + name, {bytes.begin(), bytes.end()});
  WriteText(b_.home + "/15.BAD", "kept");
  ProgramResult run = RunFarlink(b_.home, {"INBOUND"});
  EXPECT_TRUE(DirectoryNames(b_.inbound).empty()) << run.output;
  for (const char* bad : {"13.BAD", "14.BAD", "16.BAD", "17.BAD"})
    EXPECT_EQ(ReadBytes(b_.home + "/" + bad), std::vector<uint8_t>(bytes.begin(), bytes.end())) << bad;
  EXPECT_EQ(ReadText(b_.home + "/15.BAD"), "kept");
  EXPECT_EQ(Account(b_, "JOE").TimeBalance, 50);
}

// Packets and receipts from boards that are not in the network list, from
// this board itself, or with another address than the listed one, and
// packets carrying a negative amount (an older peer's more than 32767):
// moved to .BAD, nothing credited, nothing answered.
TEST_F(TwoBoards, UnlistedSendersAndNegativeAmountsGoToBad) {
  struct Case {
    const char* what;
    int16_t from_board;
    const char* from_address;
    uint16_t minutes;
  } cases[] = {
      {"an unknown board number", 7, "2:250/10", 10},
      {"a negative board number", -1, "2:250/10", 10},
      {"a listed board at a foreign address", 1, "2:250/99", 10},
      {"another zone", 1, "3:250/10", 10},
      {"this board's own number", 2, "2:250/20", 10},
      {"a negative amount", 1, "2:250/10", 40000},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TransactionRecord p = Arriving(c.from_board, c.from_address, c.minutes, 1000 + n++);
    auto bytes = p.Encode();
    const std::string name = std::to_string(p.TransactionId);
    WriteBytes(b_.inbound + "/" + name + ".XFR", {bytes.begin(), bytes.end()});
    // The receipt side: a refused "receipt" for a transfer B has pending.
    TransactionRecord mine = NewTransactionRecord();
    mine.ToBoardNumber = 1;
    mine.FromBoardNumber = 2;
    mine.ToAddress = "2:250/10";
    mine.FromAddress = "2:250/20";
    mine.FromUser = "JOE";
    mine.ToUser = "MALLORY";
    mine.Minutes = 5;
    mine.TransactionId = 2000 + n;
    AppendPendingTransaction(b_.home + "/Farlink.Dat", mine);
    TransactionRecord receipt = MakeReceipt(mine, false);
    receipt.FromBoardNumber = c.from_board;
    receipt.FromAddress = c.from_address;
    bytes = receipt.Encode();
    const std::string receipt_name = std::to_string(mine.TransactionId);
    if (c.minutes < 32768) WriteBytes(b_.inbound + "/" + receipt_name + ".RET", {bytes.begin(), bytes.end()});
    const auto users = ReadBytes(b_.home + "/Tolvane.Dat");
    const auto pending = ReadBytes(b_.home + "/Farlink.Dat");

    ProgramResult run = RunFarlink(b_.home, {"INBOUND"});
    EXPECT_NE(run.output.find(c.minutes < 32768 ? "Packet " + name + ".XFR is not from a board of FARLINK.CFG. Renamed to .BAD"
                                             : "Packet " + name + ".XFR carries a negative amount. Renamed to .BAD"),
              std::string::npos)
        << run.output;
    EXPECT_TRUE(fs::exists(b_.home + "/" + name + ".BAD"));
    if (c.minutes < 32768) {
      EXPECT_NE(run.output.find("Receipt " + receipt_name + ".RET is not from a board of FARLINK.CFG. Renamed to .BAD"),
                std::string::npos)
          << run.output;
      EXPECT_TRUE(fs::exists(b_.home + "/" + receipt_name + ".BAD"));
    }
    EXPECT_EQ(ReadBytes(b_.home + "/Tolvane.Dat"), users);
    EXPECT_EQ(ReadBytes(b_.home + "/Farlink.Dat"), pending);
    EXPECT_TRUE(Messages(b_).empty());
    EXPECT_TRUE(DirectoryNames(b_.inbound).empty());
    EXPECT_TRUE(DirectoryNames(b_.netmail).empty());
    EXPECT_FALSE(fs::exists(b_.home + "/" + name + ".RET"));
  }
  // A .BAD name that is taken: the next free one, never over it, and the
  // file never left in the inbound.
  auto bytes = ReadBytes(b_.home + "/1000.BAD");
  WriteBytes(b_.inbound + "/1000.XFR", bytes);
  RunFarlink(b_.home, {"INBOUND"});
  EXPECT_TRUE(DirectoryNames(b_.inbound).empty());
  // 1000 to 1005 and 2001 to 2005 are taken.
  EXPECT_EQ(ReadBytes(b_.home + "/1006.BAD"), bytes);
}

// An inbound on another file system than the home directory: a file set
// aside still leaves the inbound for its .BAD name, copied whole.
TEST_F(TwoBoards, BadFilesLeaveAnInboundOnAnotherFileSystem) {
  char made[] = "/dev/shm/tolvane-inbound-XXXXXX";
  if (!fs::exists("/dev/shm") || !mkdtemp(made)) GTEST_SKIP() << "no second file system at /dev/shm";
  const std::string inbound = made;
  struct stat home_st {}, inbound_st {};
  stat(b_.home.c_str(), &home_st);
  stat(inbound.c_str(), &inbound_st);
  if (home_st.st_dev == inbound_st.st_dev) {
    fs::remove_all(inbound);
    GTEST_SKIP() << "/dev/shm is on the home directory's file system";
  }
  std::string list = ReadText(b_.home + "/Farlink.Cfg");
  list.replace(list.find(b_.inbound), b_.inbound.size(), inbound);
  WriteText(b_.home + "/Farlink.Cfg", list);
  WriteBytes(inbound + "/13.XFR", std::vector<uint8_t>(677, 0x41));
  const mode_t mask = umask(007);
  ProgramResult run = RunFarlink(b_.home, {"INBOUND"});
  umask(mask);
  EXPECT_TRUE(DirectoryNames(inbound).empty()) << run.output;
  EXPECT_EQ(ReadBytes(b_.home + "/13.BAD"), std::vector<uint8_t>(677, 0x41));
  // The copy is made as every new file is: 0666 less the umask.
  struct stat bad {};
  ASSERT_EQ(stat((b_.home + "/13.BAD").c_str(), &bad), 0);
  EXPECT_EQ(bad.st_mode & 07777, 0660u);
  fs::remove_all(inbound);
}

// farlink run as root (from cron, say) in a board whose directories belong
// to the BBS user leaves every file it makes to that user, with 0666 less
// the umask (the guide's 007): the receipt, the messages, the ledger, the
// log and the netmail. The next caller's door, run as that user, opens
// them all.
TEST_F(TwoBoards, FilesMadeAsRootBelongToTheDirectorysOwnerWithTheUmasksMode) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can make a file that another user owns";
  TransactionRecord t = Send("JOE", 10, 0);
  PostAndDeliver(t);
  std::vector<std::string> before;
  for (const std::string& dir : {b_.home, b_.netmail}) {
    ASSERT_EQ(chown(dir.c_str(), 65534, 65534), 0);
    for (const std::string& name : DirectoryNames(dir)) before.push_back(dir + "/" + name);
  }
  const mode_t mask = umask(007);
  ProgramResult run = RunFarlink(b_.home, {"INBOUND"});
  umask(mask);
  EXPECT_EQ(Account(b_, "JOE").TimeBalance, 60) << run.output;
  std::vector<std::string> made;
  for (const std::string& dir : {b_.home, b_.netmail})
    for (const std::string& name : DirectoryNames(dir))
      if (std::find(before.begin(), before.end(), dir + "/" + name) == before.end()) made.push_back(dir + "/" + name);
  const std::string receipt = PacketName(t.TransactionId) + ".RET";
  for (const std::string& name : {receipt, std::string("BankMsg.Dat"), std::string("Farlink.Ldg"),
                                  std::string("TOLVANE.LOG")})
    EXPECT_NE(std::find(made.begin(), made.end(), b_.home + "/" + name), made.end()) << name;
  EXPECT_EQ(DirectoryNames(b_.netmail).size(), 1u);
  for (const std::string& path : made) {
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0) << path;
    EXPECT_EQ(st.st_uid, 65534u) << path;
    EXPECT_EQ(st.st_gid, 65534u) << path;
    EXPECT_EQ(st.st_mode & 07777, 0660u) << path;
  }
}

// An address in the list with a point ".0" is the same board.
TEST_F(TwoBoards, AddressesCompareAsZoneNetAndNode) {
  std::string list = ReadText(b_.home + "/Farlink.Cfg");
  list.replace(list.find("2:250/10\r\n"), 10, "2:250/10.0\r\n");
  WriteText(b_.home + "/Farlink.Cfg", list);
  TransactionRecord t = Send("JOE", 10, 0);
  PostAndDeliver(t);
  RunFarlink(b_.home, {"INBOUND"});
  EXPECT_EQ(Account(b_, "JOE").TimeBalance, 60);
}

// The netmail directory missing: the packet is applied, its receipt waits,
// every later run tries again and says so, and once the directory is there
// it is posted, once, and the refund reaches the sender.
TEST_F(TwoBoards, AReceiptWaitsForAMissingNetmailDirectory) {
  SetBalances(a_, "John Doe", 40, 0);
  TransactionRecord t = Send("NOBODY", 7, 0);
  const std::string name = PacketName(t.TransactionId);
  PostAndDeliver(t);
  fs::remove_all(b_.netmail);
  for (int run = 0; run < 2; ++run) {
    ProgramResult b = RunFarlink(b_.home, {"INBOUND"});
    EXPECT_NE(b.output.find("Netmail for " + name + ".RET not written: it waits for the next run"), std::string::npos)
        << b.output;
    EXPECT_TRUE(DirectoryNames(b_.inbound).empty());
    EXPECT_EQ(ReadBytes(b_.home + "/" + name + ".RET").size(), kTransactionRecordSize);
    EXPECT_NE(ReadText(b_.home + "/TOLVANE.LOG").find(name + ".RET not written: it waits for the next run"),
              std::string::npos);
  }
  fs::create_directories(b_.netmail);
  ProgramResult mended = RunFarlink(b_.home, {"INBOUND"});
  EXPECT_NE(mended.output.find("Receipt " + name + ".RET is waiting, posting it"), std::string::npos) << mended.output;
  EXPECT_EQ(DirectoryNames(b_.netmail).size(), 1u);
  RunFarlink(b_.home, {"INBOUND"});
  EXPECT_EQ(DirectoryNames(b_.netmail).size(), 1u);
  ASSERT_EQ(mailer_.Poll().size(), 1u);
  RunFarlink(a_.home, {"INBOUND"});
  EXPECT_EQ(Account(a_, "John Doe").TimeBalance, 47);
  EXPECT_EQ(Pending(0).TransactionId, kAcknowledgedId);
}

// Names from the inbound are one path component: "..\\x.XFR" (a legal Linux
// name) and "a\\b.XFR" are never read as paths, and a packet of that name
// outside the inbound is never touched; they are renamed to .BAD names
// within the inbound.
TEST_F(TwoBoards, InboundNamesHoldingSeparatorsAreNeverPaths) {
  TransactionRecord t = Send("JOE", 10, 0);
  auto bytes = t.Encode();
  const std::vector<uint8_t> packet(bytes.begin(), bytes.end());
  const std::string outside = b_.home + "/../x.XFR";
  WriteBytes(outside, packet);
  fs::create_directories(b_.inbound + "/a");
  WriteBytes(b_.inbound + "/a/b.XFR", packet);
  WriteBytes(b_.inbound + "/..\\x.XFR", packet);
  WriteBytes(b_.inbound + "/a\\b.XFR", packet);
  WriteBytes(b_.inbound + "/..\\x.RET", packet);
  // A .BAD name taken before the run is passed over, and never used.
  WriteText(b_.inbound + "/1.BAD", "kept");
  ProgramResult run = RunFarlink(b_.home, {"INBOUND"});
  EXPECT_NE(run.output.find("File ..\\x.RET has a name that is no plain file name. Renamed to 0.BAD in the inbound"),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("File ..\\x.XFR has a name that is no plain file name. Renamed to 2.BAD in the inbound"),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("File a\\b.XFR has a name that is no plain file name. Renamed to 3.BAD in the inbound"),
            std::string::npos)
      << run.output;
  EXPECT_EQ(ReadText(b_.inbound + "/1.BAD"), "kept");
  EXPECT_EQ(ReadBytes(outside), packet);
  EXPECT_EQ(ReadBytes(b_.inbound + "/a/b.XFR"), packet);
  EXPECT_EQ(DirectoryNames(b_.inbound), (std::vector<std::string>{"0.BAD", "1.BAD", "2.BAD", "3.BAD", "a"}));
  EXPECT_EQ(Account(b_, "JOE").TimeBalance, 50);
  EXPECT_TRUE(DirectoryNames(b_.netmail).empty());
}

// A waiting entry of Farlink.Ldg that is damaged (an address that does not
// parse, a file name that is no name the bank gives) is reported and left
// as it is: no netmail goes to a made-up address and no file is made or
// looked for outside the home. The good entry after them is posted.
TEST_F(TwoBoards, DamagedLedgerEntriesAreLeftForTheSysop) {
  TransactionRecord t = Send("JOE", 10, 0);
  const std::string name = PacketName(t.TransactionId) + ".XFR";
  const auto sent = t.Encode();
  std::vector<uint8_t> garbage = AcceptedReceiptForJoe();
  const std::vector<uint8_t> to_garbage = Bytes("07 67617262616765", 248);  // to "garbage"
  std::copy(to_garbage.begin(), to_garbage.end(), garbage.begin() + 85);
  std::vector<uint8_t> ledger;
  const auto add = [&ledger](const std::vector<uint8_t>& head, std::span<const uint8_t> record) {
    ledger.insert(ledger.end(), head.begin(), head.end());
    ledger.insert(ledger.end(), record.begin(), record.end());
  };
  // Kind, state (waiting), verdict, 05-Jan-2026, then the file's name.
  add(Bytes("02 00 00 255c 08 313233342e584652", 4), garbage);          // sent, "1234.XFR"
  add(Bytes("01 00 01 255c 08 2e2e2f782e524554", 4), AcceptedReceiptForJoe());  // applied, "../x.RET"
  std::vector<uint8_t> good = Bytes("02 00 00 255c");
  good.push_back(static_cast<uint8_t>(name.size()));
  good.insert(good.end(), name.begin(), name.end());
  good.resize(18, 0);
  add(good, sent);
  WriteBytes(a_.home + "/Farlink.Ldg", ledger);

  ProgramResult run = RunFarlink(a_.home, {"INBOUND"});
  EXPECT_EQ(run.code, 0);
  EXPECT_NE(run.output.find("Entry 1 of Farlink.Ldg is damaged (receiving address cannot be read); it is not posted "
                         "and is left for the SysOp"),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("Entry 2 of Farlink.Ldg is damaged (file name \"../x.RET\" is not of the form NNNNN.RET); "
                         "it is not posted and is left for the SysOp"),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("Packet " + name + " is waiting, posting it"), std::string::npos) << run.output;
  auto carried = mailer_.Poll();
  ASSERT_EQ(carried.size(), 1u);
  EXPECT_EQ(carried[0].subject, a_.home + "/" + name);
  EXPECT_FALSE(fs::exists(a_.home + "/../x.RET"));
  const std::vector<uint8_t> after = ReadBytes(a_.home + "/Farlink.Ldg");
  ASSERT_EQ(after.size(), ledger.size());
  EXPECT_TRUE(std::equal(ledger.begin(), ledger.begin() + 2 * 696, after.begin()));
  EXPECT_EQ(after[2 * 696 + 1] & 1, 1) << "the good entry is noted posted";
}

// Farlink writes every file it handles and every refusal to the activity
// log, in the log's own form, and makes the log with its header lines.
TEST_F(TwoBoards, FarlinkWritesTheActivityLog) {
  TransactionRecord t = Send("JOE", 10, 0);
  const std::string name = PacketName(t.TransactionId);
  PostAndDeliver(t);
  ASSERT_FALSE(fs::exists(b_.home + "/TOLVANE.LOG"));
  RunFarlink(b_.home, {"INBOUND"});
  const std::string log = ReadText(b_.home + "/TOLVANE.LOG");
  EXPECT_EQ(log.find("Tolvane v0.50  Logfile created on "), 0u) << log;
  EXPECT_NE(log.find("\r\n" + std::string(79, '\xCD') + "\r\n\r\n> "), std::string::npos) << log;
  const std::string processing = " - \xFA Processing Transaction File: " + name + ".XFR \xFA\r\n";
  const size_t at = log.find(processing);
  ASSERT_NE(at, std::string::npos) << log;
  // "> DD-Mon HH:MM:SS" before it.
  ASSERT_GE(at, 17u);
  EXPECT_EQ(log.substr(at - 17, 2), "> ");
  EXPECT_EQ(log[at - 17 + 4], '-');
  EXPECT_EQ(log[at - 17 + 11], ':');
  EXPECT_NE(log.find(" - \xFA Updating Joe's TimeLimit, adding 10.\r\n"), std::string::npos) << log;
}

}  // namespace
}  // namespace interbbs
