// Packs a 100,000-record messages file (one in three unread, spread through
// the file) as the daily maintenance does. Each iteration rebuilds the file
// outside the timing.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "host/file.h"
#include "records/message_file.h"
#include "records/message_record.h"

namespace {

// Each message is unread with a chance of one in unread_in, which must not be 0 because it is the
// divisor. The generator's fixed seed gives the same spread of flags on every run.
std::vector<uint8_t> MessagesFile(size_t count, unsigned unread_in) {
  std::mt19937 random(42);
  std::vector<uint8_t> bytes;
  bytes.reserve(count * records::MessageRecord::kSize);
  for (size_t i = 0; i < count; ++i) {
    records::MessageRecord m = records::NewMessage("Message " + std::to_string(i), "second line", "",
                                                   "Tolvane Computer", "User " + std::to_string(i % 500));
    m.ReadFlag = (random() % unread_in == 0) ? 0 : 1;
    auto b = m.Encode();
    bytes.insert(bytes.end(), b.begin(), b.end());
  }
  return bytes;
}

// The first argument is the record count, the second the unread_in for MessagesFile. The content
// is built once and reused for every iteration.
void PackMessagesFile(benchmark::State& state) {
  const size_t count = static_cast<size_t>(state.range(0));
  const unsigned unread_in = static_cast<unsigned>(state.range(1));
  const std::vector<uint8_t> bytes = MessagesFile(count, unread_in);
  char dir[] = "/tmp/tolvane-bench-XXXXXX";
  if (!mkdtemp(dir)) {
    state.SkipWithError("mkdtemp failed");
    return;
  }
  const std::string path = std::string(dir) + "/BankMsg.Dat";
  uint64_t removed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    {
      // The inner block ends the writer's life before the same path is opened again for the pack.
      host::BinaryFile f = host::BinaryFile::Create(path);
      f.WriteAt(0, bytes);
    }
    host::RecordFile file = host::RecordFile::Open(path, records::MessageRecord::kSize, host::Access::ReadWrite);
    state.ResumeTiming();
    // Every iteration packs identical bytes, so the last count stands for them all when it is
    // reported below.
    removed = records::PackMessages(file);
  }
  state.counters["records"] = static_cast<double>(count);
  state.counters["removed"] = static_cast<double>(removed);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(count));
  // rmdir removes only an empty directory, so the file has to go first.
  unlink(path.c_str());
  rmdir(dir);
}

}  // namespace

// 100,000 records: one in three unread, then one in fifty.
BENCHMARK(PackMessagesFile)->Args({100000, 3})->Args({100000, 50})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
