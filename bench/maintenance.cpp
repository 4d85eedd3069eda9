// The daily maintenance's work apart from its pauses (a clock that keeps
// real time but takes no pause) over 10,000 and 100,000 accounts, in a process of its own with the
// home directory in capitals as the door gets it, beside a cp of
// Tolvane.Dat; its system calls an account as strace counts them; and the
// two packs over 100,000 records.
//   scripts/bench maintenance
//   build-bench/bin/bench_maintenance --runs 1     one run of each size
//   build-bench/bin/bench_maintenance --pass HOME  one pass
//   build-bench/bin/bench_maintenance --board N    a board of N accounts
//                                                  to look at by hand

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "door/daily_maintenance.h"
#include "door/door.h"
#include "door/rules/random.h"
#include "doorkit/door_io.h"
#include "host/clock.h"
#include "host/file.h"
#include "records/configuration.h"
#include "records/configuration_file.h"
#include "records/limits.h"
#include "records/limits_file.h"
#include "records/message_file.h"
#include "records/user_account.h"
#include "support/program_runner.h"

namespace {

// This fixed date feeds both the fake clock and the default configurations, so a pass does not
// depend on the day it is run.
host::DateTime Today() {
  host::DateTime t;
  t.year = 2026;
  t.month = 1;
  t.day = 6;
  return t;
}

// The trailing slash lets callers join file names directly. mkdtemp writes the chosen name into
// pattern, which is why that is a writable array and not a string literal.
std::string MakeBoard() {
  char pattern[] = "/tmp/tolvane-bench-XXXXXX";
  const char* dir = mkdtemp(pattern);
  if (!dir) std::abort();
  return std::string(dir) + "/";
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  host::BinaryFile f = host::BinaryFile::Create(path);
  f.WriteAt(0, bytes);
  f.Close();
}

// Builds n encoded accounts in memory. Levels alternate between 100 and 10, the two that
// BenchLimits lists, and balances stay under its maxima: account 5001 gets level 10, 1 minute and
// 1 kbyte, and the highest values are 499 and 4999 against 600 and 6000.
std::vector<uint8_t> Accounts(int n) {
  std::vector<uint8_t> bytes;
  bytes.reserve(static_cast<size_t>(n) * records::UserAccount::kSize);
  for (int i = 0; i < n; ++i) {
    records::UserAccount a = records::NewDoorAccount("Caller Number " + std::to_string(i), i % 2 ? 10 : 100, true);
    a.TimeBalance = static_cast<uint16_t>(i % 500);
    a.KbyteBalance = static_cast<uint16_t>(i % 5000);
    a.TimeDepositedToday = 3;
    auto r = a.Encode();
    bytes.insert(bytes.end(), r.begin(), r.end());
  }
  return bytes;
}

// Records: every second one done, so the pack moves half of them.
std::vector<uint8_t> Records(size_t size, int n, size_t flag_at, size_t flag_size) {
  // The fill leaves 0x20 in the flag bytes too, so the loops below must set the flag of odd and
  // even records alike. With size 370 and flag_at 81, record 2 has its flag at byte 2 * 370 + 81 =
  // 821.
  std::vector<uint8_t> bytes(size * static_cast<size_t>(n), 0x20);
  for (int i = 0; i < n; i += 2)
    for (size_t k = 0; k < flag_size; ++k) bytes[static_cast<size_t>(i) * size + flag_at + k] = flag_size == 1 ? 1 : 0xFF;
  for (int i = 1; i < n; i += 2)
    for (size_t k = 0; k < flag_size; ++k) bytes[static_cast<size_t>(i) * size + flag_at + k] = 0;
  return bytes;
}

// ---- the pass at scale, in its own process as the door runs it ----------

// A run longer than this is stuck, not slow.
constexpr int kRunLimitMs = 30 * 60 * 1000;

// Capitals: the home directory as the door has it from TOLVN.
std::string Capitals(std::string text) {
  // Only ASCII a to z change ('a', 97, becomes 65); digits, slashes and dashes stay. The directory
  // on disk keeps its own case, so the pass has to find its files through a name that differs from
  // the real one.
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return text;
}

records::LimitsTable BenchLimits() {
  records::LimitsTable table{};
  table[0].SecurityLevel = 100;
  table[0].MaxTimeBalance = 600;
  table[0].MaxKbyteBalance = 6000;
  table[1].SecurityLevel = 10;
  table[1].MaxTimeBalance = 600;
  table[1].MaxKbyteBalance = 6000;
  return table;
}

// NoPauseClock: the date of Today(), the real steady time, and no pause:
// the pass as it runs with its pauses removed, its progress lines spaced by
// the time its work really takes.
class NoPauseClock final : public host::Clock {
 public:
  host::DateTime Now() override { return Today(); }
  uint64_t MonotonicMs() override { return steady_.MonotonicMs(); }
  int64_t WallMs() override { return steady_.WallMs(); }
  void PauseMs(unsigned) override {}

 private:
  host::SystemClock steady_;
};

// PassOnce: one maintenance with the pauses removed, its progress on
// standard error as at the door's start-up.
void PassOnce(const std::string& home) {
  NoPauseClock clock;
  doorkit::DoorIo io(clock);
  door::UniformRandom random(1);
  door::Door door(io, io.OutputClock(), random);
  door.state.HomeDirectory = home;
  door.configuration = records::DefaultConfiguration(Today());
  door.configuration.DailyTimeInterest = 10;
  door.configuration.DailyByteInterest = -5;
  door::DailyMaintenance(door);
}

// Spawn: runs a program with its output thrown away; seconds it took, or
// -1 when it did not end well.
double Spawn(const std::vector<std::string>& args) {
  const auto start = std::chrono::steady_clock::now();
  const testing_support::ProgramResult run = testing_support::RunProgram(
      {.argv = args, .streams = testing_support::Streams::Discard, .timeout_ms = kRunLimitMs});
  const auto end = std::chrono::steady_clock::now();
  if (run.code != 0) return -1;
  return std::chrono::duration<double>(end - start).count();
}

// Takes its own copy to sort. v must not be empty; with an even count the upper of the two middle
// values is returned, so two runs give the slower one.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// SystemCalls: every call of one pass and its children, as strace counts.
long SystemCalls(const std::string& self, const std::string& home) {
  const std::string summary = home + "strace.txt";
  // -f counts child processes as well, and -o keeps the summary out of the discarded standard
  // error. The summary lies in the board directory and is removed once read.
  if (Spawn({"strace", "-f", "-c", "-o", summary, self, "--pass", Capitals(home)}) < 0) return -1;
  std::ifstream in(summary);
  std::string line, total;
  while (std::getline(in, line))
    if (line.find(" total") != std::string::npos) total = line;
  std::remove(summary.c_str());
  // "100.00  seconds  usecs/call  calls  [errors]  total"
  std::istringstream fields(total);
  std::string percent, seconds, per_call;
  // The count is the fourth column, ahead of the errors column that may be blank, so it reads the
  // same either way. Without a total line the first extraction fails and calls stays -1, which the
  // caller takes as no result.
  long calls = -1;
  fields >> percent >> seconds >> per_call >> calls;
  return calls;
}

struct PassFigure {
  double pass_ms = 0;
  double cp_ms = 0;
};

// Times runs passes and as many copies over the same number of accounts, and returns the two
// medians in milliseconds.
PassFigure MeasurePass(const std::string& self, const std::string& home, int accounts, int runs) {
  const std::vector<uint8_t> bytes = Accounts(accounts);
  std::vector<double> pass, cp;
  for (int i = 0; i < runs; ++i) {
    // The file is written anew before each pass, so every run starts from the same accounts and
    // not from what the previous pass left. The cp then copies the file as the pass left it, so
    // both work on the same board.
    WriteFile(home + "Tolvane.Dat", bytes);
    pass.push_back(Spawn({self, "--pass", Capitals(home)}));
    cp.push_back(Spawn({"cp", home + "Tolvane.Dat", home + "Copy.Dat"}));
  }
  return PassFigure{1000 * Median(pass), 1000 * Median(cp)};
}

void MaintenanceFigures(const std::string& self, int runs) {
  const std::string home = MakeBoard();
  records::WriteLimitsTable(home + "Limits.Cfg", BenchLimits());
  records::CreateConfiguration(home + "Tolvane.Cfg", records::DefaultConfiguration(Today()));
  const PassFigure small = MeasurePass(self, home, 10000, runs);
  const PassFigure big = MeasurePass(self, home, 100000, std::max(1, runs / 2));
  std::printf("maintenance, 10,000 accounts, home in capitals: %.1f ms; cp of Tolvane.Dat %.1f ms; %.1fx (target <= 10)\n",
              small.pass_ms, small.cp_ms, small.pass_ms / small.cp_ms);
  std::printf("maintenance, 100,000 accounts, home in capitals: %.1f ms; cp of Tolvane.Dat %.1f ms; %.1fx (target <= 10)\n",
              big.pass_ms, big.cp_ms, big.pass_ms / big.cp_ms);
  std::printf("  growth from 10,000 to 100,000 accounts: %.1fx (target <= 11)\n", big.pass_ms / small.pass_ms);

  WriteFile(home + "Tolvane.Dat", {});
  const long none = SystemCalls(self, home);
  for (int accounts : {10000, 100000}) {
    WriteFile(home + "Tolvane.Dat", Accounts(accounts));
    const long many = SystemCalls(self, home);
    if (none < 0 || many < 0) {
      std::printf("  system calls: strace could not be run\n");
      break;
    }
    std::printf("  system calls an account (strace -f -c, %d accounts less none): %.3f (target <= 0.2)\n", accounts,
                static_cast<double>(many - none) / accounts);
  }
  std::error_code ignored;
  std::filesystem::remove_all(home, ignored);
}

void BM_PackMessages100000(benchmark::State& state) {
  const std::string home = MakeBoard();
  const std::vector<uint8_t> bytes = Records(370, 100000, 81, 1);
  for (auto _ : state) {
    state.PauseTiming();
    WriteFile(home + "BankMsg.Dat", bytes);
    host::RecordFile file = host::RecordFile::Open(home + "BankMsg.Dat", 370, host::Access::ReadWrite);
    state.ResumeTiming();
    benchmark::DoNotOptimize(records::PackMessages(file));
  }
  state.SetItemsProcessed(state.iterations() * 100000);
  std::error_code ignored;
  std::filesystem::remove_all(home, ignored);
}
BENCHMARK(BM_PackMessages100000)->Unit(benchmark::kMillisecond);

void BM_PackPendingTransactions100000(benchmark::State& state) {
  const std::string home = MakeBoard();
  const std::vector<uint8_t> bytes = Records(678, 100000, 674, 4);
  for (auto _ : state) {
    state.PauseTiming();
    WriteFile(home + "Farlink.Dat", bytes);
    host::RecordFile file = host::RecordFile::Open(home + "Farlink.Dat", 678, host::Access::ReadWrite);
    state.ResumeTiming();
    benchmark::DoNotOptimize(door::PackPendingTransactions(file));
  }
  state.SetItemsProcessed(state.iterations() * 100000);
  std::error_code ignored;
  std::filesystem::remove_all(home, ignored);
}
BENCHMARK(BM_PackPendingTransactions100000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // This comes first because MaintenanceFigures starts this same program with --pass; the child
  // must do one pass and leave without measuring anything itself.
  if (argc == 3 && std::string(argv[1]) == "--pass") {
    PassOnce(argv[2]);
    return 0;
  }
  if (argc == 3 && std::string(argv[1]) == "--board") {
    const std::string home = MakeBoard();
    records::WriteLimitsTable(home + "Limits.Cfg", BenchLimits());
    records::CreateConfiguration(home + "Tolvane.Cfg", records::DefaultConfiguration(Today()));
    // A negative or non-numeric N gives a board without accounts. The directory is kept, and its
    // name is printed in capitals, the form --pass and the door take.
    WriteFile(home + "Tolvane.Dat", Accounts(std::max(0, std::atoi(argv[2]))));
    std::printf("%s\n", Capitals(home).c_str());
    return 0;
  }
  int runs = 5;
  if (argc == 3 && std::string(argv[1]) == "--runs") runs = std::max(1, std::atoi(argv[2]));
  // The link names the running binary whatever the current directory or argv[0]. readlink adds no
  // terminator, so one byte is held back for the zero written below.
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return 1;
  self[n] = 0;
  MaintenanceFigures(self, runs);
  // With --runs N only the maintenance figures are printed; the two pack benchmarks need a
  // different number of arguments, such as none.
  if (argc == 3) return 0;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
