// farlink_inbound: the real farlink applying 1,000 and 10,000 packets from
// its inbound directory to a board of 10,000 callers, with an empty netmail
// directory and with one that holds 10,000 *.MSG already. Each packet
// credits a caller and is answered by a receipt posted as a netmail.
// Targets: at most 1 ms a packet on the disk, at most 0.1 sync a packet, and
// 10 times the packets cost at most 11 times as much. Then an inbound of
// 6,000 files whose names are no plain file names, each refused.
//
// The board is made twice: under /tmp, on the disk, where each sync waits
// for the device; and under /dev/shm, in memory, where a sync costs nothing
// and what is left is the program's own work. The syncs, directory reads
// and opens a packet, as strace counts them, are printed beside, with what
// one sync costs on the disk, measured in the same run.
//
//   scripts/bench farlink_inbound
//   build-bench/bin/bench_farlink_inbound 1000        only the smaller runs
//   build-bench/bin/bench_farlink_inbound 1000 memory only in memory
//   build-bench/bin/bench_farlink_inbound --board 10 0 a board of 10 packets
//                                         left under /tmp, to look at by hand

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "door_board.h"
#include "host/file.h"
#include "interbbs/transaction_record.h"
#include "records/configuration.h"
#include "records/configuration_file.h"
#include "records/limits.h"
#include "records/limits_file.h"
#include "records/user_account.h"
#include "records/user_file.h"
#include "support/program_runner.h"

namespace {

namespace fs = std::filesystem;

struct Board {
  std::string root, home, inbound, netmail;
};

void WriteBytes(const std::string& path, const void* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f || std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
}

constexpr int kCallers = 10000;

// MakeBoard: board 2 of a two-board network, its callers, the packets
// from board 1 in its inbound (or as many files of hostile names), and the
// netmail directory pre-filled.
Board MakeBoard(const std::string& under, int packets, int messages_before, int hostile_names = 0) {
  std::string tmpl = under + "/tolvane-farlink-XXXXXX";
  Board b;
  b.root = mkdtemp(tmpl.data());
  b.home = b.root + "/home";
  b.inbound = b.root + "/inbound";
  b.netmail = b.root + "/netmail";
  for (const auto& d : {b.home, b.inbound, b.netmail}) fs::create_directories(d);
  host::DateTime today;
  today.year = 2026;
  records::ConfigurationRecord config = records::DefaultConfiguration(today);
  config.BbsName = "Beta BBS";
  records::CreateConfiguration(b.home + "/Tolvane.Cfg", config);
  records::LimitsTable limits{};
  limits[0].SecurityLevel = 10;
  limits[0].MaxTimeBalance = 60000;
  limits[0].MaxKbyteBalance = 60000;
  records::WriteLimitsTable(b.home + "/Limits.Cfg", limits);
  const std::string list = "" + b.inbound + "\r\n" + b.netmail +
                           "\r\nTolvane network\r\n"
                           "1\r\nAlpha BBS\r\n2:250/10\r\n-\r\n"
                           "2\r\nBeta BBS\r\n2:250/20\r\n-\r\n";
  WriteBytes(b.home + "/Farlink.Cfg", list.data(), list.size());
  // The callers, in one write; the packets go round them.
  std::vector<uint8_t> users;
  users.reserve(size_t{kCallers} * records::UserAccount::kSize);
  for (int i = 0; i < kCallers; ++i) {
    const auto r = records::NewSetdeskAccount("Caller " + std::to_string(i), 0, 0, 10, false).Encode();
    users.insert(users.end(), r.begin(), r.end());
  }
  WriteBytes(b.home + "/Tolvane.Dat", users.data(), users.size());
  for (int i = 0; i < packets; ++i) {
    interbbs::TransactionRecord t = interbbs::NewTransactionRecord();
    t.ToBoardNumber = 2;
    t.FromBoardNumber = 1;
    t.ToAddress = "2:250/20";
    t.FromAddress = "2:250/10";
    t.FromUser = "JOHN DOE";
    t.ToUser = "CALLER " + std::to_string(i % kCallers);
    t.Minutes = 1;
    t.TransactionId = i + 1;
    const auto bytes = t.Encode();
    WriteBytes(b.inbound + "/" + interbbs::PacketName(t.TransactionId) + ".XFR", bytes.data(), bytes.size());
  }
  // A name with a drive colon: listed as a packet, never used as a path.
  for (int i = 0; i < hostile_names; ++i)
    WriteBytes(b.inbound + "/C:" + std::to_string(i) + ".XFR", "x", 1);
  const std::string text = "old netmail";
  for (int i = 1; i <= messages_before; ++i)
    WriteBytes(b.netmail + "/" + std::to_string(i) + ".MSG", text.data(), text.size());
  return b;
}

// RunFarlink: the real farlink with INBOUND in the board's home, run by the
// wrapper command when one is given (strace and its options); seconds.
double RunFarlink(const Board& b, const std::vector<std::string>& wrapper = {}) {
  std::vector<std::string> args = wrapper;
  args.push_back(door_bench::BinDir() + "/farlink");
  args.push_back("INBOUND");
  const auto start = std::chrono::steady_clock::now();
  // The runs on the disk take minutes; one of an hour is stuck.
  const testing_support::ProgramResult run = testing_support::RunProgram({.argv = args,
                                                                          .working_directory = b.home,
                                                                          .streams = testing_support::Streams::Discard,
                                                                          .timeout_ms = 3600 * 1000});
  const auto end = std::chrono::steady_clock::now();
  if (run.code != 0) std::fprintf(stderr, "farlink ended: %s\n", run.Ending().c_str());
  return std::chrono::duration<double>(end - start).count();
}

size_t CountFiles(const std::string& dir) {
  size_t n = 0;
  for (const auto& e : fs::directory_iterator(dir)) n += e.is_regular_file() ? 1u : 0u;
  return n;
}

// SystemCalls: the calls of one run by name, from strace's summary.
std::map<std::string, long> SystemCalls(const Board& b) {
  const std::string summary = b.root + "/strace.txt";
  RunFarlink(b, {"strace", "-f", "-c", "-o", summary});
  std::map<std::string, long> calls;
  std::ifstream in(summary);
  std::string line;
  // "% time  seconds  usecs/call  calls  [errors]  syscall"
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::vector<std::string> f;
    for (std::string w; fields >> w;) f.push_back(w);
    if (f.size() < 5 || f[0].find('.') == std::string::npos) continue;
    calls[f.back()] = std::atol(f[3].c_str());
  }
  return calls;
}

// SyncMilliseconds: what one write of a record and its fsync cost in the
// directory, the reference a packet's syncs are to be read against.
double SyncMilliseconds(const std::string& dir) {
  const std::string path = dir + "/tolvane-sync-probe";
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return -1;
  std::vector<char> record(700, 'x');
  constexpr size_t kRounds = 50;
  const auto start = std::chrono::steady_clock::now();
  for (size_t i = 0; i < kRounds; ++i) {
    if (pwrite(fd, record.data(), record.size(), static_cast<off_t>(i * record.size())) < 0) break;
    fsync(fd);
  }
  const auto end = std::chrono::steady_clock::now();
  close(fd);
  unlink(path.c_str());
  return 1000.0 * std::chrono::duration<double>(end - start).count() / kRounds;
}

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

int main(int argc, char** argv) {
  // Each figure as it is measured: the runs on the disk take minutes.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (argc > 3 && std::string(argv[1]) == "--board") {
    std::printf("%s\n", MakeBoard("/tmp", std::atoi(argv[2]), std::atoi(argv[3])).root.c_str());
    return 0;
  }
  std::vector<int> sizes = {1000, 10000};
  if (argc > 1) sizes = {std::atoi(argv[1])};
  std::vector<std::pair<std::string, std::string>> media = {{"/tmp", "disk"}, {"/dev/shm", "memory"}};
  if (argc > 2) std::erase_if(media, [&](const auto& m) { return m.second != argv[2]; });
  for (const auto& [under, medium] : media) {
    if (!IsDirectory(under)) {
      std::printf("%s (%s): not there, skipped\n", medium.c_str(), under.c_str());
      continue;
    }
    std::printf("%s (%s): one record written and synced costs %.3f ms\n", medium.c_str(), under.c_str(),
                SyncMilliseconds(under));
    for (int before : {0, 10000}) {
      std::vector<double> per_packet;
      for (int packets : sizes) {
        Board b = MakeBoard(under, packets, before);
        const double seconds = RunFarlink(b);
        const size_t left = CountFiles(b.inbound);
        const size_t posted = CountFiles(b.netmail) - static_cast<size_t>(before);
        per_packet.push_back(1000.0 * seconds / packets);
        std::printf("  farlink INBOUND, %5d packets, %5d *.MSG before: %9.1f ms, %7.3f ms a packet (target <= 1); "
                    "%zu netmails posted, %zu packets left\n",
                    packets, before, 1000.0 * seconds, per_packet.back(), posted, left);
        door_bench::RemoveBoard(b.root);
      }
      if (per_packet.size() == 2)
        std::printf("    growth %d to %d packets, %d *.MSG before: %.2fx the time for 10x the packets (target <= 11)\n",
                    sizes[0], sizes[1], before, 10.0 * per_packet[1] / per_packet[0]);
    }
  }
  // Hostile names: each is renamed to a free .BAD name of the inbound.
  constexpr int kHostile = 6000;
  for (const auto& [under, medium] : media) {
    if (!IsDirectory(under)) continue;
    Board b = MakeBoard(under, 0, 0, kHostile);
    const double seconds = RunFarlink(b);
    std::printf("%s: farlink INBOUND over %d hostile names: %.1f ms, %.3f ms a name; %zu files left in the inbound\n",
                medium.c_str(), kHostile, 1000.0 * seconds, 1000.0 * seconds / kHostile, CountFiles(b.inbound));
    door_bench::RemoveBoard(b.root);
  }
  // The system calls, counted in memory where strace's own cost is small;
  // they are the same on the disk.
  const int packets = sizes.front();
  for (int before : {0, 10000}) {
    Board b = MakeBoard(IsDirectory("/dev/shm") ? "/dev/shm" : "/tmp", packets, before);
    std::map<std::string, long> calls = SystemCalls(b);
    door_bench::RemoveBoard(b.root);
    if (calls.empty()) {
      std::printf("system calls: strace could not be run\n");
      break;
    }
    const auto per = [&](std::initializer_list<const char*> names) {
      long n = 0;
      for (const char* name : names) n += calls.count(name) ? calls[name] : 0;
      return static_cast<double>(n) / packets;
    };
    std::printf("system calls a packet (strace -f -c, %d packets, %d *.MSG before): syncs %.3f (target <= 0.1; "
                "fsync %.3f, syncfs %.3f), directory reads (getdents64) %.2f, opens %.2f, all %.1f\n",
                packets, before, per({"fsync", "fdatasync", "syncfs"}), per({"fsync", "fdatasync"}), per({"syncfs"}),
                per({"getdents64"}), per({"openat", "open"}), per({"total"}));
  }
  return 0;
}
