// The road of an interBBS transfer from the caller's keys: the real door on
// board A sends 25 kbytes to "joe" on board B and runs the real farlink,
// which posts the packet; the simulated mailer carries it; farlink INBOUND
// on B credits Joe and answers; the receipt is carried back and farlink
// INBOUND on A settles it. And where farlink's console goes when the door
// runs it for a remote caller: to the sysop's terminal, never to the caller.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <thread>

#include "door_start.h"
#include "support/sim_mailer.h"
#include "interbbs_boards.h"
#include "support/pty_process.h"
#include "support/vterm_screen.h"

namespace interbbs_e2e {
namespace {

using door_e2e::AtMainMenu;
using door_e2e::DoorOptions;
using door_e2e::kBin;
using door_e2e::TodayText;  // so that the door runs no daily maintenance
using door_e2e::WriteDropFiles;
using testing_support::PtyOptions;
using testing_support::PtyProcess;
using testing_support::ReadBytes;
using testing_support::ReadText;
using testing_support::SimMailer;
using testing_support::TempDir;
using testing_support::VtermScreen;

// ConsoleReader: the sysop's terminal of a remote session (TOLVN_LOCAL), a
// pseudo-terminal read on a thread of its own so that the door never blocks
// on it. Both ends stay open until the reader is done, and close on exec, so
// the door opens the terminal by its name only.
class ConsoleReader {
 public:
  ConsoleReader() {
    char name[128];
    if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) return;
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
    name_ = name;
    thread_ = std::thread([this] { Read(); });
  }
  ~ConsoleReader() {
    Stop();
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
  }
  const std::string& name() const { return name_; }
  // Stop: everything the terminal was sent.
  const std::string& Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return bytes_;
  }

 private:
  void Read() {
    while (!stop_) {
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n > 0) bytes_.append(buffer, static_cast<size_t>(n));
      if (n <= 0 && errno != EINTR && errno != EAGAIN) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  int master_ = -1;
  int slave_ = -1;
  std::string name_;
  std::atomic<bool> stop_{false};
  std::string bytes_;
  std::thread thread_;
};

// KbytesToJoeOnBetaThenQuit: at the transfer's choice of board, 25 kbytes
// to "joe" on Beta BBS; back at the main menu, the caller quits.
void KbytesToJoeOnBetaThenQuit(PtyProcess& door, VtermScreen& s) {
  STEP(door, s, "b", "Transfer To: Beta BBS? (Y/N/Q):");
  STEP(door, s, "y", "Enter EXACT username to transfer to:");
  STEP(door, s, "joe\r", "Transfer (T)ime or (K)bytes? (T/K):");
  STEP(door, s, "k", "How many Kbytes to transfer [500 Available] :");
  STEP(door, s, "25\r", "Make A Transaction");
  ASSERT_TRUE(door.Write("q"));
}

// Farlink's console line when the netmail directory is not there.
constexpr const char* kFarlinkComplaint = "could not be written in";

TEST(InterBbsDoor, FarlinksConsoleGoesToTheSysopsTerminalAndNeverToTheCaller) {
  for (const bool with_console : {false, true}) {
    SCOPED_TRACE(with_console ? "TOLVN_LOCAL set" : "no local terminal");
    TempDir root;
    const Board a = MakeBoard(root / "a", "Alpha BBS", 10, {{"John Doe", 500, 100, 10, 0}}, TodayText());
    // A netmail directory that is not there: farlink says so on its console.
    testing_support::WriteText(a.home + "Farlink.Cfg", a.inbound + "\r\n" + a.dir +
                                                           "/missing/netmail\r\nTolvane network\r\n"
                                                           "1\r\nAlpha BBS\r\n2:250/10\r\n-\r\n"
                                                           "2\r\nBeta BBS\r\n2:250/20\r\n-\r\n");
    fs::copy_file(kBin + "/farlink", a.home + "farlink");
    fs::permissions(a.home + "farlink", fs::perms::owner_all);
    const std::string drop = a.dir + "/node1/";
    fs::create_directories(drop);
    ASSERT_TRUE(WriteDropFiles(drop, {"--name", "John Doe", "--port", "1"}));
    ConsoleReader console;
    ASSERT_FALSE(console.name().empty());
    PtyOptions options = DoorOptions(a.home, drop);
    if (with_console)
      options.env.push_back({"TOLVN_LOCAL", console.name()});
    else
      options.unset_env.push_back("TOLVN_LOCAL");
    PtyProcess door(options);
    VtermScreen s;
    ASSERT_TRUE(AtMainMenu(door, s));
    STEP(door, s, "t", "or (B) another BBS? (A/B):");
    ASSERT_NO_FATAL_FAILURE(KbytesToJoeOnBetaThenQuit(door, s));
    auto status = door.WaitForExit(20000);
    ASSERT_TRUE(status && status->exited) << door.Output() << door.ErrorOutput();
    const std::string local = console.Stop();

    // Farlink ran (the packet is still here, unposted) ...
    ASSERT_EQ(ReadBytes(a.home + "Farlink.Dat").size(), 678u);
    // ... and its words reached neither the caller nor the door's error
    // stream; the sysop's terminal has them when there is one.
    EXPECT_EQ(door.Output().find(kFarlinkComplaint), std::string::npos);
    EXPECT_EQ(door.ErrorOutput().find(kFarlinkComplaint), std::string::npos) << door.ErrorOutput();
    if (with_console) {
      EXPECT_NE(local.find(kFarlinkComplaint), std::string::npos);
    }
  }
}

TEST(InterBbsDoor, KbytesFromTheDoorOnAToJoeOnBAndTheReceiptBack) {
  TempDir root;
  const Board a = MakeBoard(root / "a", "Alpha BBS", 10, {{"John Doe", 500, 100, 10, 0}}, TodayText());
  const Board b = MakeBoard(root / "b", "Beta BBS", 20, {{"Joe", 100, 0, 10, 0}}, TodayText());
  // The door finds "Farlink.Exe" in its home directory as the farlink binary.
  fs::copy_file(kBin + "/farlink", a.home + "farlink");
  fs::permissions(a.home + "farlink", fs::perms::owner_all);
  const std::string drop = a.dir + "/node1/";
  fs::create_directories(drop);

  ASSERT_TRUE(WriteDropFiles(drop, {"--name", "John Doe", "--port", "1"}));
  PtyProcess door(DoorOptions(a.home, drop));
  VtermScreen s;
  ASSERT_TRUE(AtMainMenu(door, s));
  STEP(door, s, "t", "Transfer to account on (A) \"Alpha BBS\" or (B) another BBS? (A/B):");
  ASSERT_NO_FATAL_FAILURE(KbytesToJoeOnBetaThenQuit(door, s));
  auto status = door.WaitForExit(20000);
  ASSERT_TRUE(status && status->exited) << door.Output() << door.ErrorOutput();
  EXPECT_EQ(status->code, 0);

  // On A: the amount gone, the pending record and its packet, posted by
  // farlink as a file attach in the netmail directory.
  EXPECT_EQ(AccountsOnFile(a)[0].kbytes, 475);
  EXPECT_EQ(AccountsOnFile(a)[0].time, 100);
  const std::vector<uint8_t> pending = ReadBytes(a.home + "Farlink.Dat");
  ASSERT_EQ(pending.size(), 678u);
  const int32_t id = S32(pending, 674);
  const std::string packet = PacketNameOf(id) + ".XFR";
  EXPECT_EQ(ReadBytes(a.home + packet), pending);
  EXPECT_EQ(Counted(pending, 597), "JOHN DOE");
  EXPECT_EQ(Counted(pending, 633), "JOE");
  EXPECT_EQ(U16(pending, 671), 25);
  EXPECT_NE(ReadText(a.home + "TOLVANE.LOG").find(" - InterBBS Kbyte Transaction processed to 2:250/20\r\n"),
            std::string::npos);
  ASSERT_EQ(DirectoryNames(a.netmail), std::vector<std::string>{"2.msg"});

  SimMailer mailer;
  mailer.AddBoard({2, 250, 10}, a.netmail, a.inbound);
  mailer.AddBoard({2, 250, 20}, b.netmail, b.inbound);
  auto carried = mailer.Poll();
  ASSERT_EQ(carried.size(), 1u);
  EXPECT_EQ(carried[0].subject, a.home.substr(0, a.home.size() - 1) + "/" + packet);
  EXPECT_TRUE(carried[0].delivered);
  EXPECT_EQ(ReadBytes(b.inbound + "/" + packet), pending);

  ASSERT_EQ(RunProgram(Logged({kBin + "/farlink", "INBOUND"}, b.home, b.dir + "/farlink.log")).code, 0);
  EXPECT_EQ(AccountsOnFile(b)[0].kbytes, 125) << ReadText(b.dir + "/farlink.log");
  carried = mailer.Poll();
  ASSERT_EQ(carried.size(), 1u);
  const std::string receipt = PacketNameOf(id) + ".RET";
  ASSERT_TRUE(fs::exists(a.inbound + "/" + receipt));

  ASSERT_EQ(RunProgram(Logged({kBin + "/farlink", "INBOUND"}, a.home, a.dir + "/farlink.log")).code, 0);
  const std::vector<uint8_t> settled = ReadBytes(a.home + "Farlink.Dat");
  ASSERT_EQ(settled.size(), 678u);
  EXPECT_EQ(S32(settled, 674), -1);
  EXPECT_EQ(AccountsOnFile(a)[0].kbytes, 475);
  EXPECT_EQ(MessageLines(a), std::vector<std::string>{"Tolvane Computer (2:250/20): Your transfer to JOE at "
                                                      "(2:250/20) was accepted. / Kbytes Transfered: 25, Time "
                                                      "Transfered: 0  "})
      << ReadText(a.dir + "/farlink.log");
  EXPECT_FALSE(fs::exists(a.inbound + "/" + receipt));
}

}  // namespace
}  // namespace interbbs_e2e
