// The round trip of two interBBS transfers over Debian's real FidoNet tosser
// and mailer, crashmail and binkd, on 127.0.0.1: farlink posts the packets
// on board A, crashmail exports the file attaches, binkd A calls binkd B,
// farlink INBOUND on B credits one transfer and refuses the other, and the
// receipts travel back the same way for farlink INBOUND on A to settle.
// A second round reuses a packet name while the first round's receipts
// still stand on B.
// The tosser's and the mailer's settings and the network list are the
// sysop guide's examples in docs/examples/, filled in for this machine.
// Every program runs bounded in time and is stopped by its own pid.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include "interbbs_boards.h"
#include "sysop_examples.h"

namespace interbbs_e2e {
namespace {

using testing_support::ReadBytes;
using testing_support::ReadText;
using testing_support::TempDir;
using testing_support::WriteBytes;
using testing_support::WriteText;
using sysop_examples::FilledExample;

const std::string kBin = TOLVANE_BIN_DIR;

// FreePort: a loopback port nobody listens on just now.
int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t size = sizeof address;
  int port = -1;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
    port = ntohs(address.sin_port);
  close(fd);
  return port;
}

// The tosser's and the mailer's set-up of one node, calling the other:
// the sysop guide's example files, with their placeholders filled in.
struct Node {
  Board board;
  std::string crashmail_prefs, binkd_conf;
  int port = 0;
};

// example: "alpha" or "beta", the directory of the board's examples.
Node SetUpNode(const Board& b, const std::string& example, int port, int other_port) {
  Node n{b, b.dir + "/crashmail.prefs", b.dir + "/binkd.conf", port};
  for (const char* sub : {"outbound", "pkt", "cmtmp", "tmp", "bad", "inbound-insecure"})
    fs::create_directories(b.dir + "/" + sub);
  const sysop_examples::Values values = {
      {"@FIDO@", b.dir},
      {"@LISTEN@", "127.0.0.1:" + std::to_string(port)},
      {"@PEER_HOST@", "127.0.0.1:" + std::to_string(other_port)},
      {"@PASSWORD@", "loopback-test"}};
  WriteText(n.crashmail_prefs, FilledExample(example + "/crashmail.prefs", values));
  WriteText(n.binkd_conf, FilledExample(example + "/binkd.conf", values));
  // The network list is the same example on both boards; BbsName picks the
  // own entry.
  WriteText(b.home + "Farlink.Cfg", FilledExample("Farlink.Cfg", values));
  return n;
}

class RealMailerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    crashmail_ = FindTool("crashmail");
    binkd_ = FindTool("binkd");
    // scripts/test installs both; a missing one is a broken set-up, not a pass.
    ASSERT_TRUE(crashmail_) << "crashmail is not installed (apt-get install crashmail)";
    ASSERT_TRUE(binkd_) << "binkd is not installed (apt-get install binkd)";
    const int port_a = FreePort(), port_b = FreePort();
    ASSERT_GT(port_a, 0);
    ASSERT_GT(port_b, 0);
    ASSERT_NE(port_a, port_b);
    Board a = MakeBoard(root_ / "a", "Alpha BBS", 10, {{"John Doe", 475, 90, 10, 0}});
    Board b = MakeBoard(root_ / "b", "Beta BBS", 20, {{"Joe", 100, 0, 10, 0}, {"Zed Zero", 0, 0, 0, 0}});
    a_ = SetUpNode(a, "alpha", port_a, port_b);
    b_ = SetUpNode(b, "beta", port_b, port_a);
  }

  int Farlink(const Node& n, const std::string& argument) {
    return RunProgram(Logged({kBin + "/farlink", argument}, n.board.home, n.board.dir + "/farlink.log")).code;
  }
  int Scan(const Node& n) {
    return RunProgram(
               Logged({*crashmail_, "SETTINGS", n.crashmail_prefs, "SCAN"}, n.board.dir, n.board.dir + "/scan.log"))
        .code;
  }
  // Toss: the guide's schedule tosses what binkd received, the netmail
  // messages that carried the files, into the NETMAIL area (farlink's
  // netmail directory).
  int Toss(const Node& n) {
    return RunProgram(
               Logged({*crashmail_, "SETTINGS", n.crashmail_prefs, "TOSS"}, n.board.dir, n.board.dir + "/toss.log"))
        .code;
  }
  static std::vector<std::string> Packets(const std::string& dir) {
    std::vector<std::string> found;
    for (const std::string& name : DirectoryNames(dir))
      if (name.size() > 4 && name.substr(name.size() - 4) == ".pkt") found.push_back(name);
    return found;
  }

  // Carry: the mailer of `from` calls the mailer of `to`, which answers as
  // a server for the length of the call.
  void Carry(const Node& from, const Node& to) {
    const std::string log = to.board.dir + "/binkd.log";
    const size_t before = fs::exists(log) ? ReadText(log).size() : 0;
    const std::string server_out = to.board.dir + "/binkd-server.out";
    RunningProgram server(Logged({*binkd_, "-s", to.binkd_conf}, to.board.dir, server_out, 90));
    // The call waits until the server listens.
    bool listening = false;
    for (int i = 0; i < 200 && !listening; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      listening = fs::exists(log) && ReadText(log).find("servmgr listen on", before) != std::string::npos;
    }
    ASSERT_TRUE(listening) << ReadText(server_out) << (fs::exists(log) ? ReadText(log) : "");
    const int poll =
        RunProgram(Logged({*binkd_, "-p", from.binkd_conf}, from.board.dir, from.board.dir + "/binkd-poll.out")).code;
    server.Signal(SIGTERM);
    server.Wait();
    ASSERT_EQ(poll, 0) << ReadText(from.board.dir + "/binkd.log");
  }

  TempDir root_;
  std::optional<std::string> crashmail_, binkd_;
  Node a_, b_;
};

TEST_F(RealMailerTest, TwoTransfersThereAndTheirReceiptsBack) {
  // What the door leaves on A after John Doe sent 25 kbytes to joe and 10
  // minutes to Zed Zero (level 0: refused): the pending records and their
  // packets, the amounts already taken from his account.
  const int32_t kbyte_id = static_cast<int32_t>(NameHash("JOHN DOE09:05:07"));
  const int32_t minute_id = static_cast<int32_t>(NameHash("JOHN DOE09:06:11"));
  const std::string kbyte_packet = PacketNameOf(kbyte_id) + ".XFR";
  const std::string minute_packet = PacketNameOf(minute_id) + ".XFR";
  ASSERT_NE(kbyte_packet, minute_packet);
  const std::vector<uint8_t> kbyte_transfer = TransferBytes("JOHN DOE", "joe", 0, 25, kbyte_id);
  const std::vector<uint8_t> minute_transfer = TransferBytes("JOHN DOE", "ZED ZERO", 10, 0, minute_id);
  std::vector<uint8_t> pending = kbyte_transfer;
  pending.insert(pending.end(), minute_transfer.begin(), minute_transfer.end());
  WriteBytes(a_.board.home + "Farlink.Dat", pending);
  WriteBytes(a_.board.home + kbyte_packet, kbyte_transfer);
  WriteBytes(a_.board.home + minute_packet, minute_transfer);

  // A: farlink posts both, crashmail exports them to B's outbound queue.
  ASSERT_EQ(Farlink(a_, kbyte_packet), 0);
  ASSERT_EQ(Farlink(a_, minute_packet), 0);
  ASSERT_EQ(DirectoryNames(a_.board.netmail), (std::vector<std::string>{"2.msg", "3.msg"}))
      << ReadText(a_.board.dir + "/farlink.log");
  ASSERT_EQ(Scan(a_), 0) << ReadText(a_.board.dir + "/scan.log");
  // Kill/Sent: the exported messages are gone.
  EXPECT_EQ(DirectoryNames(a_.board.netmail), std::vector<std::string>{});

  // A calls B: both packets arrive in B's inbound as they were written.
  Carry(a_, b_);
  ASSERT_TRUE(fs::exists(b_.board.inbound + "/" + kbyte_packet)) << ReadText(b_.board.dir + "/binkd.log");
  EXPECT_EQ(ReadBytes(b_.board.inbound + "/" + kbyte_packet), kbyte_transfer);
  EXPECT_EQ(ReadBytes(b_.board.inbound + "/" + minute_packet), minute_transfer);

  // B's schedule: the toss takes the netmail packet out of the inbound.
  // The two messages it held carry no text (only the FLAGS and INTL
  // lines), and crashmail does not import empty netmail addressed to its
  // own board: the netmail directory stays as it was, nothing to send again.
  ASSERT_FALSE(Packets(b_.board.inbound).empty()) << ::testing::PrintToString(DirectoryNames(b_.board.inbound));
  const std::vector<std::string> before_toss = DirectoryNames(b_.board.netmail);
  ASSERT_EQ(Toss(b_), 0) << ReadText(b_.board.dir + "/toss.log");
  EXPECT_EQ(Packets(b_.board.inbound), std::vector<std::string>{});
  const std::vector<std::string> tossed = DirectoryNames(b_.board.netmail);
  EXPECT_EQ(tossed, before_toss) << ReadText(b_.board.dir + "/crashmail.log");

  // B applies them: Joe gets the kbytes, Zed Zero's level refuses the
  // minutes; both packets become receipts, posted back to A.
  ASSERT_EQ(Farlink(b_, "INBOUND"), 0);
  const std::string b_console = ReadText(b_.board.dir + "/farlink.log");
  EXPECT_NE(b_console.find("Updating Joe's Kbyte Limit, adding 25."), std::string::npos) << b_console;
  const std::vector<AccountOnFile> b_accounts = AccountsOnFile(b_.board);
  ASSERT_EQ(b_accounts.size(), 2u);
  EXPECT_EQ(b_accounts[0].kbytes, 125);
  EXPECT_EQ(b_accounts[1].time, 0);
  EXPECT_EQ(MessageLines(b_.board),
            std::vector<std::string>{"Tolvane Computer: JOHN DOE transferred 25 kbytes to your account. / "
                                     "Tolvane InterBBS Transactions (2:250/10) -> (2:250/20)."});
  EXPECT_EQ(DirectoryNames(b_.board.netmail).size(), tossed.size() + 2);
  ASSERT_EQ(Scan(b_), 0) << ReadText(b_.board.dir + "/scan.log");
  // The scan sent the two receipts (Kill/Sent: gone) and nothing else.
  EXPECT_EQ(DirectoryNames(b_.board.netmail), tossed);

  // B calls A with the receipts.
  Carry(b_, a_);
  const std::string kbyte_receipt = PacketNameOf(kbyte_id) + ".RET";
  const std::string minute_receipt = PacketNameOf(minute_id) + ".RET";
  ASSERT_TRUE(fs::exists(a_.board.inbound + "/" + kbyte_receipt)) << ReadText(a_.board.dir + "/binkd.log");
  ASSERT_TRUE(fs::exists(a_.board.inbound + "/" + minute_receipt));
  const std::vector<uint8_t> receipt = ReadBytes(a_.board.inbound + "/" + kbyte_receipt);
  ASSERT_EQ(receipt.size(), 678u);
  EXPECT_EQ(S32(receipt, 674), kbyte_id);
  EXPECT_EQ(receipt[673], 1);  // Accepted
  EXPECT_EQ(Counted(receipt, 633), "JOHN DOE");
  EXPECT_EQ(ReadBytes(a_.board.inbound + "/" + minute_receipt)[673], 0);

  // A's toss clears its inbound of the netmail packet the same way; the
  // receipts themselves wait there for farlink.
  ASSERT_EQ(Toss(a_), 0) << ReadText(a_.board.dir + "/toss.log");
  EXPECT_EQ(Packets(a_.board.inbound), std::vector<std::string>{});
  EXPECT_EQ(DirectoryNames(a_.board.netmail), std::vector<std::string>{});
  ASSERT_TRUE(fs::exists(a_.board.inbound + "/" + kbyte_receipt));

  // A settles: both pending records acknowledged, the refused minutes paid
  // back, John Doe told of both, the receipts gone.
  ASSERT_EQ(Farlink(a_, "INBOUND"), 0);
  const std::vector<uint8_t> settled = ReadBytes(a_.board.home + "Farlink.Dat");
  ASSERT_EQ(settled.size(), 2 * 678u);
  EXPECT_EQ(S32(settled, 674), -1);
  EXPECT_EQ(S32(settled, 678 + 674), -1);
  const std::vector<AccountOnFile> a_accounts = AccountsOnFile(a_.board);
  ASSERT_EQ(a_accounts.size(), 1u);
  EXPECT_EQ(a_accounts[0].kbytes, 475);
  EXPECT_EQ(a_accounts[0].time, 100);
  EXPECT_EQ(MessageLines(a_.board),
            (std::vector<std::string>{
                "Tolvane Computer (2:250/20): Your transfer to ZED ZERO at (2:250/20) failed. / "
                "Kbytes Restored: 0, Time Restored: 10  ",
                "Tolvane Computer (2:250/20): Your transfer to joe at (2:250/20) was accepted. / "
                "Kbytes Transfered: 25, Time Transfered: 0  "}))
      << ReadText(a_.board.dir + "/farlink.log");
  EXPECT_FALSE(fs::exists(a_.board.inbound + "/" + kbyte_receipt));
  EXPECT_FALSE(fs::exists(a_.board.inbound + "/" + minute_receipt));

  // Round two. crashmail ignores FLAGS KFS: the receipts B sent still stand
  // in its home directory. A later transfer whose packet has the same name
  // (names keep 16 bits of the identifier) must not wait on them.
  ASSERT_TRUE(fs::exists(b_.board.home + kbyte_receipt));
  const int32_t again_id = kbyte_id ^ 0x10000;
  ASSERT_EQ(PacketNameOf(again_id) + ".XFR", kbyte_packet);
  const std::vector<uint8_t> again = TransferBytes("JOHN DOE", "joe", 0, 5, again_id);
  std::vector<uint8_t> three = settled;
  three.insert(three.end(), again.begin(), again.end());
  WriteBytes(a_.board.home + "Farlink.Dat", three);
  // The door would not reuse a name whose packet still lies on A: the sysop
  // has cleared the copies the tosser left there.
  fs::remove(a_.board.home + kbyte_packet);
  WriteBytes(a_.board.home + kbyte_packet, again);
  ASSERT_EQ(Farlink(a_, kbyte_packet), 0);
  ASSERT_EQ(Scan(a_), 0) << ReadText(a_.board.dir + "/scan.log");
  Carry(a_, b_);
  ASSERT_EQ(ReadBytes(b_.board.inbound + "/" + kbyte_packet), again) << ReadText(b_.board.dir + "/binkd.log");
  ASSERT_EQ(Farlink(b_, "INBOUND"), 0);
  EXPECT_EQ(AccountsOnFile(b_.board)[0].kbytes, 130) << ReadText(b_.board.dir + "/farlink.log");
  EXPECT_FALSE(fs::exists(b_.board.inbound + "/" + kbyte_packet))
      << ::testing::PrintToString(DirectoryNames(b_.board.inbound));
  // Its receipt takes the next free name of the same form.
  const std::string next_receipt = std::to_string((std::stoul(PacketNameOf(kbyte_id)) + 1) % 65536) + ".RET";
  ASSERT_TRUE(fs::exists(b_.board.home + next_receipt)) << ReadText(b_.board.dir + "/farlink.log");
  ASSERT_EQ(Scan(b_), 0) << ReadText(b_.board.dir + "/scan.log");
  Carry(b_, a_);
  ASSERT_TRUE(fs::exists(a_.board.inbound + "/" + next_receipt)) << ReadText(a_.board.dir + "/binkd.log");
  ASSERT_EQ(Farlink(a_, "INBOUND"), 0);
  const std::vector<uint8_t> settled_again = ReadBytes(a_.board.home + "Farlink.Dat");
  ASSERT_EQ(settled_again.size(), 3 * 678u);
  EXPECT_EQ(S32(settled_again, 2 * 678 + 674), -1);
  EXPECT_EQ(AccountsOnFile(a_.board)[0].kbytes, 475);
  EXPECT_EQ(MessageLines(a_.board).size(), 3u) << ReadText(a_.board.dir + "/farlink.log");
  EXPECT_FALSE(fs::exists(a_.board.inbound + "/" + next_receipt));
}

}  // namespace
}  // namespace interbbs_e2e
