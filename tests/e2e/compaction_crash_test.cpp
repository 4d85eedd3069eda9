// The maintenance's compactions of BankMsg.Dat and Farlink.Dat stopped at
// each of their file-changing steps in turn. Between the stop and the next
// maintenance the board goes on: Ann's door shows her waiting messages and
// marks them read, farlink applies the receipt of Sam's refused transfer
// (a refund), and then a second copy of that receipt arrives. Whoever takes
// a file's lock first finishes the compaction left behind, so no message is
// shown twice, no read message comes back, and no refund is paid twice.

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "door_start.h"
#include "interbbs_boards.h"
#include "support/crash_point.h"
#include "support/program_runner.h"
#include "support/pty_process.h"
#include "support/temp_dir.h"
#include "support/vterm_screen.h"

namespace {

using door_e2e::kBin;
using interbbs_e2e::Board;
using testing_support::CrashPoint;
using testing_support::PtyProcess;
using testing_support::ReadBytes;
using testing_support::RunProgram;
using testing_support::TempDir;
using testing_support::WriteBytes;

namespace fs = std::filesystem;

constexpr size_t kMessage = 370;
constexpr size_t kTransaction = 678;
constexpr int32_t kRefusedId = 0x5678;  // 22136.RET
constexpr int32_t kWaitingId = 0x6789;

// Message: a 370-byte record laid out by hand: header, mark, read flag,
// the recipient's name hash, sender, three lines.
std::vector<uint8_t> Message(const std::string& recipient, const std::string& line, bool read) {
  std::vector<uint8_t> r(kMessage, 0);
  std::fill(r.begin(), r.begin() + 80, ' ');
  r[80] = 0x1A;
  r[81] = read ? 1 : 0;
  std::string capitals = recipient;
  for (char& c : capitals)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  testing_support::Put32(r, 82, interbbs_e2e::NameHash(capitals));
  testing_support::PutCounted(r, 86, "Joe");
  testing_support::PutCounted(r, 127, line);
  return r;
}

// Sent: a transfer this board sent to Alpha, as Farlink.Dat holds it.
std::vector<uint8_t> Sent(const std::string& to_user, uint16_t minutes, int32_t id) {
  std::vector<uint8_t> r = interbbs_e2e::TransferBytes(to_user, "SAM SENDER", minutes, 0, id);
  auto swap = [&r](size_t a, size_t b, size_t n) { std::swap_ranges(r.data() + a, r.data() + a + n, r.data() + b); };
  swap(81, 83, 2);
  swap(85, 341, 256);
  swap(597, 633, 36);
  return r;
}

std::vector<uint8_t> Acknowledged(std::vector<uint8_t> r) {
  testing_support::Put32(r, 674, 0xFFFFFFFFu);
  return r;
}

std::vector<uint8_t> Cat(const std::vector<std::vector<uint8_t>>& parts) {
  std::vector<uint8_t> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// The board: read messages between Ann's two unread ones and Bob's, and
// acknowledged transfers between Sam's two waiting ones, so each pack moves
// records down.
Board SetUpBoard(const std::string& dir) {
  fs::remove_all(dir);
  Board b = interbbs_e2e::MakeBoard(dir, "Beta BBS", 20, {{"Ann Smith", 0, 10, 10, 0}, {"Sam Sender", 0, 40, 10, 0}},
                                    door_e2e::TodayText());
  WriteBytes(b.home + "BankMsg.Dat",
             Cat({Message("Ann Smith", "Old news", true), Message("Ann Smith", "Hello one", false),
                  Message("Bob Brown", "Read by Bob", true), Message("Ann Smith", "Hello two", false),
                  Message("Bob Brown", "For Bob", false), Message("Ann Smith", "Older news", true)}));
  WriteBytes(b.home + "Farlink.Dat",
             Cat({Acknowledged(Sent("JOHN DOE", 2, 0x1111)), Sent("NOBODY", 8, kRefusedId),
                  Acknowledged(Sent("JOHN DOE", 4, 0x2222)), Sent("JOE", 3, kWaitingId)}));
  return b;
}

void ReceiptArrives(const Board& b) {
  WriteBytes(b.inbound + "/22136.RET", interbbs_e2e::TransferBytes("NOBODY", "SAM SENDER", 8, 0, kRefusedId));
}

// Occurrences of a text in what the caller was sent, with the colour and
// cursor sequences between its characters taken out.
size_t Count(const std::string& output, const std::string& text) {
  const std::string plain = std::regex_replace(output, std::regex("\x1b\\[[0-9;?]*[A-Za-z]"), "");
  size_t n = 0;
  for (size_t at = plain.find(text); at != std::string::npos; at = plain.find(text, at + 1)) ++n;
  return n;
}

// AnnReadsHerMessages: the door for Ann through her waiting messages to the
// main menu and out; what she was sent.
std::string AnnReadsHerMessages(const Board& b) {
  const std::string drop = b.dir + "/node1";
  fs::create_directories(drop);
  EXPECT_TRUE(door_e2e::WriteDropFiles(drop, {"--name", "Ann Smith", "--minutes", "40"}));
  PtyProcess door(door_e2e::DoorOptions(b.home, drop));
  testing_support::VtermScreen screen;
  for (int key = 0; key < 20; ++key) {
    if (testing_support::WaitForScreenText(door, screen, "Make A Transaction", 400)) break;
    if (screen.Find("Press A Key")) {
      EXPECT_TRUE(door.Write(" "));
    }
  }
  EXPECT_TRUE(door_e2e::AtMainMenu(door, screen));
  EXPECT_TRUE(door.Write("q"));
  auto status = door.WaitForExit(door_e2e::kWait);
  EXPECT_TRUE(status && status->exited && status->code == 0) << door.ErrorOutput();
  return door.Output();
}

// The parameter: the file whose pack is stopped.
class CompactionCrash : public ::testing::TestWithParam<std::string> {};

TEST_P(CompactionCrash, AStopAtEachStepNeverShowsAMessageTwiceNorPaysARefundTwice) {
  TempDir root, scratch;
  CrashPoint cp(scratch.path());
  long tried = 0;
  for (long n = 1;; ++n) {
    SCOPED_TRACE("stopped before step " + std::to_string(n));
    const Board b = SetUpBoard(root / "b");
    const std::string file = b.home + GetParam();
    auto env = cp.Env(n, {file, file + ".pack", file + ".pack~"});
    env.emplace_back("TOLVN", b.home);
    auto maintenance = RunProgram({.argv = {kBin + "/tolvane", "/M"}, .env = env, .working_directory = b.home});
    const bool stopped = cp.Stopped();
    if (!stopped) {
      ASSERT_TRUE(maintenance.exited && maintenance.code == 0) << maintenance.output;
    }
    tried += stopped ? 1 : 0;

    // The board goes on before the next maintenance.
    const std::string seen = AnnReadsHerMessages(b);
    EXPECT_EQ(Count(seen, "Hello one"), 1u);
    EXPECT_EQ(Count(seen, "Hello two"), 1u);
    EXPECT_EQ(Count(seen, "news"), 0u);
    for (int copy = 0; copy < 2; ++copy) {
      ReceiptArrives(b);
      auto farlink = RunProgram({.argv = {kBin + "/farlink", "INBOUND"}, .working_directory = b.home});
      ASSERT_TRUE(farlink.exited && farlink.code == 0) << farlink.output;
    }
    auto next =
        RunProgram({.argv = {kBin + "/tolvane", "/M"}, .env = {{"TOLVN", b.home}}, .working_directory = b.home});
    ASSERT_TRUE(next.exited && next.code == 0) << next.output;

    // Ann's messages read once and gone; Bob's unread one kept once; Sam's
    // refund notice once, unread.
    const std::vector<std::string> lines = interbbs_e2e::MessageLines(b);
    const std::vector<uint8_t> messages = ReadBytes(b.home + "BankMsg.Dat");
    ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[0], "Joe: For Bob / ");
    EXPECT_EQ(lines[1].find("Tolvane Computer (2:250/10): Your transfer to NOBODY"), 0u) << lines[1];
    EXPECT_EQ(messages[81], 0);
    EXPECT_EQ(messages[kMessage + 81], 0);
    // Sam: 40 minutes and the 8 refused ones back, once.
    const auto accounts = interbbs_e2e::AccountsOnFile(b);
    ASSERT_EQ(accounts.size(), 2u);
    EXPECT_EQ(accounts[1].time, 48);
    // Only the transfer still waiting is left, waiting.
    const std::vector<uint8_t> pending = ReadBytes(b.home + "Farlink.Dat");
    ASSERT_EQ(pending.size(), kTransaction);
    EXPECT_EQ(testing_support::S32(pending, 674), kWaitingId);
    for (const char* left : {"BankMsg.Dat.pack", "Farlink.Dat.pack", "BankMsg.Dat.pack~", "Farlink.Dat.pack~"})
      EXPECT_FALSE(fs::exists(b.home + left)) << left;
    if (HasFailure() || !stopped) break;
  }
  EXPECT_GE(tried, 8);
  std::printf("%s pack: %ld stop points tried\n", GetParam().c_str(), tried);
}

INSTANTIATE_TEST_SUITE_P(EachPack, CompactionCrash,
                         ::testing::Values(std::string("BankMsg.Dat"), std::string("Farlink.Dat")),
                         [](const ::testing::TestParamInfo<std::string>& param) {
                           return param.param.substr(0, param.param.find('.'));
                         });

}  // namespace
