// The daily maintenance's work apart from its pauses (a fake clock takes
// them), over 10,000 accounts; and the two packs over 100,000 records.
//   scripts/bench maintenance

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "door/daily_maintenance.h"
#include "door/door.h"
#include "door/random.h"
#include "doorkit/door_io.h"
#include "host/clock.h"
#include "host/file.h"
#include "records/configuration.h"
#include "records/configuration_file.h"
#include "records/limits.h"
#include "records/limits_file.h"
#include "records/message_file.h"
#include "records/user_account.h"

namespace {

host::DateTime Today() {
  host::DateTime t;
  t.year = 2026;
  t.month = 1;
  t.day = 6;
  return t;
}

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
  std::vector<uint8_t> bytes(size * static_cast<size_t>(n), 0x20);
  for (int i = 0; i < n; i += 2)
    for (size_t k = 0; k < flag_size; ++k) bytes[static_cast<size_t>(i) * size + flag_at + k] = flag_size == 1 ? 1 : 0xFF;
  for (int i = 1; i < n; i += 2)
    for (size_t k = 0; k < flag_size; ++k) bytes[static_cast<size_t>(i) * size + flag_at + k] = 0;
  return bytes;
}

void BM_MaintenanceOf10000Accounts(benchmark::State& state) {
  const std::string home = MakeBoard();
  records::LimitsTable table{};
  table[0].SecurityLevel = 100;
  table[0].MaxTimeBalance = 600;
  table[0].MaxKbyteBalance = 6000;
  table[1].SecurityLevel = 10;
  table[1].MaxTimeBalance = 600;
  table[1].MaxKbyteBalance = 6000;
  records::WriteLimitsTable(home + "Limits.Cfg", table);
  const std::vector<uint8_t> accounts = Accounts(10000);
  for (auto _ : state) {
    state.PauseTiming();
    WriteFile(home + "Tolvane.Dat", accounts);
    host::FakeClock clock(Today());
    doorkit::DoorIo io(clock);
    io.SetEarlyOutput([](std::string_view) {});
    door::UniformRandom random(1);
    door::Door door(io, clock, random);
    door.state.HomeDirectory = home;
    door.configuration = records::DefaultConfiguration(Today());
    door.configuration.DailyTimeInterest = 10;
    door.configuration.DailyByteInterest = -5;
    state.ResumeTiming();
    door::DailyMaintenance(door);
  }
  state.SetItemsProcessed(state.iterations() * 10000);
  std::system(("rm -rf '" + home + "'").c_str());
}
BENCHMARK(BM_MaintenanceOf10000Accounts)->Unit(benchmark::kMillisecond);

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
  std::system(("rm -rf '" + home + "'").c_str());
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
  std::system(("rm -rf '" + home + "'").c_str());
}
BENCHMARK(BM_PackPendingTransactions100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
